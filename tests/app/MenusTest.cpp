/*
 * Tests the main window's menus, tray icon, dialogs and browser links against a FakeService, with
 * a fresh temporary settings folder for each test. The MenusTest fixture builds the window lazily
 * through window(), with its two load timers stopped, and records message boxes and browser
 * addresses instead of leaving them to the platform. A zero-interval timer, m_closer, runs only
 * while a test starts it; it closes whatever modal dialog is active and notes its object name, so
 * a command that opens a modal dialog returns rather than blocking. Table-driven cases list every
 * menu row and the effect of every command, while other tests drive the mouse and keyboard through
 * QTest. TearDown puts back the global state the tests change: the recorders, the PubModule
 * statics and the service-URL environment variable.
 */
#include "app/About.h"
#include "app/Main.h"
#include "app/SysSet.h"
#include "app/Update.h"
#include "game/Gobang.h"
#include "tools/Earthwork.h"
#include "tools/Heat.h"
#include "tools/Peg.h"
#include "tools/SteelDZ.h"

#include "platform/BrowserLink.h"
#include "platform/HttpClient.h"
#include "platform/SettingsStore.h"
#include "platform/SkinCaptionButton.h"
#include "platform/SkinMessageBox.h"
#include "platform/SkinToolBar.h"
#include "resources/Pictures.h"
#include "service/PubModule.h"

#include "AppTestState.h"
#include "FakeService.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The window's adapter-address seam returns this value. The feedback address carries
// PubModule::LogName as UserName: EachItemRunsItsCommand sets LogName to this same string and
// expects it in the address, while AddressesOpenedInTheBrowser leaves LogName empty and expects an
// empty UserName.
const QString AdapterId = QStringLiteral("00-1A-2B-3C-4D-5E");

// One main window against a fake service with its own settings folder; addresses meant
// for the browser and modal dialogs that open are recorded (the dialogs closed at once).
class MenusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp ends the test here if the temporary folder could not be made, before
        // any state is reset into it.
        ASSERT_TRUE(m_home.isValid());
        ResetAppState(m_service, m_home);
        PubModule::LogName.clear();
        // The sign-off endpoint answers 200 with "ok" so that exit paths get a reply; signOffs()
        // counts the requests made to it.
        m_service.setReply("/port/ExtqlSEnd", FakeReply{200, {}, "ok"});
        // Message boxes go to m_boxes. Every command case expects that list to stay empty, and the
        // dialog test removes the recorder so that a real box opens.
        SkinMessageBox::SetRecorder([this](const SkinMessage &m) { m_boxes.push_back(m); });
        SetBrowserOpener([this](const QUrl &url) { m_opened.push_back(url.toString()); });
        // With an interval of 0 the timer fires on every pass of whichever event loop is running.
        // That includes the nested loop of a modal dialog's exec(), so a dialog opened by a
        // triggered action is closed as soon as it becomes the active modal widget.
        m_closer.setInterval(0);
        QObject::connect(&m_closer, &QTimer::timeout, [this] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                m_modals.push_back(modal->objectName());
                // m_lastModal is a QPointer, so it turns null once the dialog is deleted.
                // EachItemRunsItsCommand uses this to check that the launcher freed the dialog
                // after it closed.
                m_lastModal = modal;
                modal->close();
            }
        });
    }

    void TearDown() override
    {
        // The closer is stopped first so that it cannot act on anything while the window is being
        // torn down.
        m_closer.stop();
        m_window.reset();
        // Objects queued with deleteLater are freed only when DeferredDelete events are delivered.
        // Flushing them here keeps windows and dialogs from one test out of the next test's
        // topLevelWidgets().
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetBrowserOpener({});
        SkinMessageBox::SetRecorder({});
        PubModule::ExitRequested = 0;
        PubModule::LogName.clear();
        // AddressesOpenedInTheBrowser points the service address at a file URL, and it must not
        // reach later tests.
        qunsetenv("VELKORIN_SERVICE_URL");
    }

    TFrmMain &window()
    {
        if (!m_window) {
            // The seams replace machine access: the adapter address is fixed, and ending the
            // message loop only bumps m_loopEnds, so exit paths can be counted without stopping
            // the test's event loop.
            MainWindowSeams seams = FakeMachineSeams();
            seams.AdapterAddress = [] { return AdapterId; };
            seams.EndMessageLoop = [this] { ++m_loopEnds; };
            m_window = std::make_unique<TFrmMain>(seams);
            m_window->show();
            // Both timers are stopped right after show(), so no loading or polling runs unless a
            // test calls it, such as LoadModuleBar in the keyboard test. processEvents then lets
            // the show finish.
            m_window->timerLoad()->stop();
            m_window->timerRealGet()->stop();
            QCoreApplication::processEvents();
        }
        return *m_window;
    }

    QAction *action(const char *name)
    {
        auto *found = window().findChild<QAction *>(QLatin1String(name));
        // EXPECT is used rather than ASSERT because gtest's ASSERT only works in functions
        // returning void. The name is streamed so that a failed lookup says which action was
        // missing.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QMenu *menu(const char *name) { return window().findChild<QMenu *>(QLatin1String(name)); }

    int signOffs() const
    {
        int n = 0;
        // rfind with position 0 is a prefix test, so a request is counted even when a query string
        // follows the path.
        for (const RecordedRequest &r : m_service.requests())
            n += r.target.rfind("/port/ExtqlSEnd", 0) == 0 ? 1 : 0;
        return n;
    }

    // The expected address is the fake service's base URL with the path appended; for example,
    // "/Index.html" is added straight after the base.
    QString url(const char *path) const { return QString::fromStdString(m_service.baseUrl()) + QLatin1String(path); }

    QTemporaryDir m_home;
    FakeService m_service;
    std::unique_ptr<TFrmMain> m_window;
    std::vector<SkinMessage> m_boxes;
    std::vector<QString> m_opened;
    std::vector<QString> m_modals;
    QPointer<QWidget> m_lastModal;
    QTimer m_closer;
    int m_loopEnds = 0;
};

// One expected row of a menu: depth 0 is a top-level item and 1 is an item of its submenu; icon
// indexes Pictures::MenuIcons().
struct MenuRowCase
{
    int depth;
    const char *name;
    const char *caption; // nullptr: separator
    int icon;            // -1: none
};

// Flattens each menu one level deep, with every top-level action followed by its submenu's
// actions, and compares the result row by row with the table. Order, object names, captions,
// separators and icons all have to match.
TEST_F(MenusTest, MenusHoldEveryItemInOrder)
{
    const std::vector<MenuRowCase> setMenu = {
        {0, "PMenSysSet", "设置(&S)", 0},     {0, "PMenTopShow", "前端显示(&T)", -1},
        {0, "N3", nullptr, -1},               {0, "N1", "计算工具", -1},
        {1, "PMenEarthwork", "土方计算", -1}, {1, "PMenPeg", "桩基计算", -1},
        {1, "N10", nullptr, -1},              {1, "PMenHeat", "保温刷油", -1},
        {1, "PMenSteelDZ", "型钢单重", -1},   {0, "G1", "澄峰乐园(&G)", -1},
        {1, "PMenGobang", "澄峰五子棋", -1},  {0, "N4", nullptr, -1},
        {0, "PMenUpdate", "检查更新(&U)", 4}, {0, "PMenFeedback", "意见反馈(&F)", 1},
        {0, "PMenSoftWeb", "软件主页(&W)", -1}, {0, "PMenAbout", "关于(&A)", 2},
        {0, "N2", nullptr, -1},               {0, "X1", "退出(&X)", 3},
    };
    const std::vector<MenuRowCase> trayMenu = {
        {0, "PMenShowUI", "显示主界面", -1}, {0, "N6", "意见反馈", -1}, {0, "N7", "检查更新", 4},
        {0, "N8", nullptr, -1},              {0, "PMenExit", "退出", 3},
    };
    const QStringList icons = Pictures::MenuIcons();
    // QIcon has no equality operator, so icons are compared by rendering both at 16×16 and
    // comparing the resulting images.
    const auto image = [](const QIcon &icon) { return icon.pixmap(16, 16).toImage(); };
    for (const auto &[menuName, rows] : {std::pair{"PopupMenuSysSet", setMenu}, std::pair{"PopupMenuTray", trayMenu}}) {
        SCOPED_TRACE(menuName);
        QMenu *root = menu(menuName);
        ASSERT_NE(root, nullptr);
        std::vector<std::pair<int, QAction *>> flat;
        for (QAction *a : root->actions()) {
            flat.emplace_back(0, a);
            if (a->menu())
                for (QAction *sub : a->menu()->actions())
                    flat.emplace_back(1, sub);
        }
        // The count is asserted first, so the loop below never indexes past either list.
        ASSERT_EQ(flat.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const MenuRowCase &row = rows[i];
            const auto &[depth, a] = flat[i];
            SCOPED_TRACE(row.name);
            EXPECT_EQ(a->objectName(), QLatin1String(row.name));
            EXPECT_EQ(depth, row.depth);
            // A null caption in the table marks a separator, so both directions are checked:
            // separators have no caption row, and captioned rows are not separators.
            EXPECT_EQ(a->isSeparator(), row.caption == nullptr);
            if (row.caption) {
                EXPECT_EQ(a->text(), QString::fromUtf8(row.caption));
            }
            // An icon index of -1 means the action must have no icon; any other index must render
            // like that entry of the icon list.
            EXPECT_EQ(a->icon().isNull(), row.icon < 0);
            if (row.icon >= 0) {
                EXPECT_EQ(image(a->icon()), image(QIcon(icons.at(row.icon))));
            }
        }
    }
    EXPECT_TRUE(action("PMenTopShow")->isCheckable());
    EXPECT_FALSE(action("PMenTopShow")->isChecked());
    // The tray icon has to show the same QMenu object that the table checked as PopupMenuTray.
    EXPECT_EQ(window().findChild<QSystemTrayIcon *>(QStringLiteral("MlTrayIconMain"))->contextMenu(),
              menu("PopupMenuTray"));
}

// Modal and Modeless open a dialog, Browser records one address, Exit signs off and hides the
// window, TopMost sets the stays-on-top flag, and Restore brings a minimized window back.
enum class Effect { Nothing, Modal, Modeless, Browser, Exit, TopMost, Restore };

struct CommandCase
{
    const char *item;
    Effect effect;
    const char *detail; // the modal dialog's object name or the address's path
};

TEST_F(MenusTest, EachItemRunsItsCommand)
{
    // Each case rebuilds the window, so top-most flags, exits and minimizing do not carry over
    // between cases.
    const CommandCase cases[] = {
        {"PMenSysSet", Effect::Modal, "FrmSysSet"},
        {"PMenTopShow", Effect::TopMost, nullptr},
        {"PMenEarthwork", Effect::Modal, "FrmEarthwork"},
        {"PMenPeg", Effect::Modal, "FrmPeg"},
        {"PMenHeat", Effect::Modeless, "FrmHeat"},
        {"PMenSteelDZ", Effect::Modal, "FrmSteelDZ"},
        {"PMenGobang", Effect::Modeless, "FrmGobang"},
        {"PMenUpdate", Effect::Modal, "FrmUPdate"},
        {"PMenFeedback", Effect::Browser, "/Reg/RegisterFeedback?UserName=00-1A-2B-3C-4D-5E"},
        {"PMenSoftWeb", Effect::Browser, "/Index.html"},
        {"PMenAbout", Effect::Modal, "FrmABOUT"},
        {"X1", Effect::Exit, nullptr},
        {"PMenShowUI", Effect::Restore, nullptr},
        {"N6", Effect::Browser, "/Reg/RegisterFeedback?UserName=00-1A-2B-3C-4D-5E"},
        {"N7", Effect::Modal, "FrmUPdate"},
        {"PMenExit", Effect::Exit, nullptr},
    };
    for (const CommandCase &c : cases) {
        SCOPED_TRACE(c.item);
        m_window.reset();
        m_opened.clear();
        m_modals.clear();
        m_loopEnds = 0;
        m_service.clearRequests();
        PubModule::ExitRequested = 0;
        PubModule::LogName = AdapterId;
        TFrmMain &w = window();
        if (c.effect == Effect::Restore)
            w.showMinimized();

        // The closer runs only around trigger and processEvents, so it catches a modal dialog
        // opened by this command and nothing else.
        m_closer.start();
        action(c.item)->trigger();
        QCoreApplication::processEvents();
        m_closer.stop();

        // Exactly one modal dialog for Modal cases and none for the rest; the name recorded by the
        // closer identifies which dialog it was.
        EXPECT_EQ(m_modals.size(), c.effect == Effect::Modal ? 1u : 0u);
        if (c.effect == Effect::Modal && !m_modals.empty()) {
            EXPECT_EQ(m_modals[0], QLatin1String(c.detail));
            EXPECT_TRUE(m_lastModal.isNull()) << "freed by its launcher";
        }
        QWidget *modeless = nullptr;
        // A modeless window shows up only as a visible top-level widget with the expected object
        // name. It is closed at once so the next case starts without it.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (c.effect == Effect::Modeless && top->objectName() == QLatin1String(c.detail) && top->isVisible())
                modeless = top;
        EXPECT_EQ(modeless != nullptr, c.effect == Effect::Modeless);
        if (modeless)
            modeless->close();
        // ASSERT guards the m_opened[0] access below: for a Browser case exactly one address must
        // have been recorded.
        ASSERT_EQ(m_opened.size(), c.effect == Effect::Browser ? 1u : 0u);
        if (c.effect == Effect::Browser) {
            EXPECT_EQ(m_opened[0], url(c.detail));
        }
        // Exit cases must sign off once, end the loop once, set ExitRequested to -1 and hide the
        // window. Every other case must leave all four untouched.
        EXPECT_EQ(signOffs(), c.effect == Effect::Exit ? 1 : 0);
        EXPECT_EQ(m_loopEnds, c.effect == Effect::Exit ? 1 : 0);
        EXPECT_EQ(PubModule::ExitRequested, c.effect == Effect::Exit ? -1 : 0);
        EXPECT_EQ(w.isVisible(), c.effect != Effect::Exit);
        EXPECT_EQ(bool(w.windowFlags() & Qt::WindowStaysOnTopHint), c.effect == Effect::TopMost);
        // No case may leave the window minimized; for the Restore case this is the effect under
        // test.
        EXPECT_FALSE(w.isMinimized());
        EXPECT_TRUE(m_boxes.empty());
    }
}

TEST_F(MenusTest, SettingsMenuOpensUnderTheCaptionButton)
{
    TFrmMain &w = window();
    w.setGeometry(30, 40, 600, 400);
    QCoreApplication::processEvents();
    // The menu point is derived from the geometry: x = 30 + 600 - 125 = 505 and y = 40 + 1 + 25 =
    // 66.
    EXPECT_EQ(w.SetMenuPoint(), QPoint(30 + 600 - 125, 40 + 1 + 25));

    QTest::mouseClick(w.settingsButton(), Qt::LeftButton);
    QMenu *popup = menu("PopupMenuSysSet");
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->pos(), w.SetMenuPoint());
    popup->close();
}

TEST_F(MenusTest, TopMostToggleTwiceReturnsToNormalStacking)
{
    TFrmMain &w = window();
    const QRect geometry = w.geometry();
    QAction *item = action("PMenTopShow");
    // Calling setWindowFlags on a shown QWidget hides it. The toggle must therefore show the
    // window again in the same place and carry the flag through to the native window handle, both
    // on and off.
    for (const bool expected : {true, false}) {
        item->trigger();
        EXPECT_EQ(item->isChecked(), expected);
        EXPECT_EQ(bool(w.windowFlags() & Qt::WindowStaysOnTopHint), expected);
        ASSERT_NE(w.windowHandle(), nullptr);
        EXPECT_EQ(bool(w.windowHandle()->flags() & Qt::WindowStaysOnTopHint), expected);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.geometry(), geometry);
    }
}

TEST_F(MenusTest, ExitByTheAcceleratorSignsOffOnceAndLeavesTheSettingsAlone)
{
    {
        // Writes the settings with both values at 0 and saves them, so the file bytes can be
        // compared after the exit.
        SettingsStore store;
        ASSERT_TRUE(store.openKey(QStringLiteral("SOFTWARE\\Velkorin")));
        store.writeInteger(QStringLiteral("EnabledProxy"), 0);
        store.writeInteger(QStringLiteral("CloseStatus"), 0);
        ASSERT_TRUE(store.save());
    }
    QFile file(SettingsStore::defaultFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    TFrmMain &w = window();
    // Closing alone only minimizes with these settings.
    w.close();
    EXPECT_TRUE(w.isMinimized());
    EXPECT_EQ(signOffs(), 0);
    w.showNormal();

    QTest::mouseClick(w.settingsButton(), Qt::LeftButton);
    QMenu *popup = menu("PopupMenuSysSet");
    ASSERT_TRUE(popup->isVisible());
    // X is the accelerator of the X1 item, so this key press exits through the menu the way a user
    // would.
    QTest::keyClick(popup, Qt::Key_X);
    QCoreApplication::processEvents();

    EXPECT_EQ(signOffs(), 1);
    EXPECT_EQ(m_loopEnds, 1);
    EXPECT_FALSE(w.isVisible());
    // A second close after the exit must not sign off again, and the settings file must keep the
    // exact bytes it had before.
    w.close();
    EXPECT_EQ(signOffs(), 1) << "signs off once";
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST_F(MenusTest, AddressesOpenedInTheBrowser)
{
    TFrmMain &w = window();
    // Before the log-in the user name is still empty.
    action("PMenFeedback")->trigger();
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0], url("/Reg/RegisterFeedback?UserName="));

    m_opened.clear();
    // The label and the no-network button each open one fixed page of the service, and they are
    // recorded in the order they were clicked.
    QTest::mouseClick(w.findChild<QLabel *>(QStringLiteral("MlSkinLabel2")), Qt::LeftButton);
    QTest::mouseClick(w.findChild<QWidget *>(QStringLiteral("MlSkinBtnNoNetWeb")), Qt::LeftButton);
    EXPECT_EQ(m_opened, (std::vector<QString>{url("/Index.html"), url("/description.html")}));

    struct HintCase
    {
        const char *hint;
        bool opened;
    };
    // The advert's address comes from its tooltip. Only the http and https cases are opened, and
    // they are opened unchanged; the empty, javascript, file and plain-path hints open nothing.
    const HintCase hints[] = {{"", false},
                              {"http://ad.example/offer?id=3", true},
                              {"https://ad.example/", true},
                              {"javascript:alert(1)", false},
                              {"file:///etc/passwd", false},
                              {"/usr/bin/xterm", false}};
    auto *ad = w.findChild<QLabel *>(QStringLiteral("NxLinkLblTextAD"));
    for (const HintCase &h : hints) {
        SCOPED_TRACE(h.hint);
        m_opened.clear();
        ad->setToolTip(QString::fromUtf8(h.hint));
        QTest::mouseClick(ad, Qt::LeftButton);
        ASSERT_EQ(m_opened.size(), h.opened ? 1u : 0u);
        if (h.opened) {
            EXPECT_EQ(m_opened[0], QString::fromUtf8(h.hint));
        }
    }

    // A base address that is not http opens nothing.
    qputenv("VELKORIN_SERVICE_URL", "file:///tmp");
    m_opened.clear();
    action("PMenSoftWeb")->trigger();
    EXPECT_TRUE(m_opened.empty());
}

TEST_F(MenusTest, TrayDoubleClickRestoresTheWindow)
{
    TFrmMain &w = window();
    w.showMinimized();
    ASSERT_TRUE(w.isMinimized());
    auto *tray = w.findChild<QSystemTrayIcon *>(QStringLiteral("MlTrayIconMain"));
    // A context activation must leave the window minimized; only a double click restores it.
    Q_EMIT tray->activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(w.isMinimized());
    Q_EMIT tray->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(w.isMinimized());
    EXPECT_TRUE(w.isVisible());
}

TEST_F(MenusTest, AboutBoxContents)
{
    TFrmABOUT about;
    // The box is as large as its client area plus the caption bar of the skinned form.
    EXPECT_EQ(about.size(), QSize(TFrmABOUT::ClientWidth, TFrmABOUT::ClientHeight + SkinForm::CaptionHeight));
    EXPECT_EQ(about.caption(), QStringLiteral("关于"));
    EXPECT_EQ(about.findChild<QLabel *>(QStringLiteral("MlSkinLblSysVer"))->text(), QStringLiteral("版本：V4.2"));
    EXPECT_EQ(about.findChild<QPlainTextEdit *>(QStringLiteral("MlSkinMemo1"))->toPlainText().split(QLatin1Char('\n')),
              (QStringList{QStringLiteral("免责条款：我们在任何情况下不对任何结果的、间接、附带的损"),
                           QStringLiteral("失或利润损失承担责任,任何通过本软件服务取得的信息资料的可"),
                           QStringLiteral("靠性取决于用户自己，用户自己承担所有风险和责任。")}));
    about.show();
    // Clicking the maker label opens TFrmABOUT::MakerSite through the recorded browser opener.
    QTest::mouseClick(about.findChild<QLabel *>(QStringLiteral("MlSkinLabel3")), Qt::LeftButton);
    EXPECT_EQ(m_opened, std::vector<QString>{TFrmABOUT::MakerSite});
    auto *ok = about.findChild<QAbstractButton *>(QStringLiteral("BtnOK"));
    EXPECT_EQ(ok->text(), QStringLiteral("确定(&O)"));
    ok->click();
    EXPECT_FALSE(about.isVisible());
}

// What task bars and window lists show is the caption alone, and the caption bar shows it
// white on the skin's bar.
TEST_F(MenusTest, EveryWindowIsTitledByItsCaptionAlone)
{
    // captionHeight is 32 for most skinned forms and 30 for the settings form, while the message
    // box is not a SkinForm at all.
    struct Case
    {
        const char *title;
        std::function<std::unique_ptr<QWidget>()> make;
        int captionHeight; // 0: not a skinned window
    };
    const Case cases[] = {
        {"关于", [] { return std::make_unique<TFrmABOUT>(); }, 32},
        {"系统设置", [] { return std::make_unique<TFrmSysSet>(); }, 30},
        {"在线升级", [] { return std::make_unique<TFrmUPdate>(); }, 32},
        {"土方计算", [] { return std::make_unique<TFrmEarthwork>(); }, 32},
        {"桩", [] { return std::make_unique<TFrmPeg>(); }, 32},
        {"型钢单重计算", [] { return std::make_unique<TFrmSteelDZ>(); }, 32},
        {"澄峰五子棋", [] { return std::make_unique<TFrmGobang>(); }, 32},
        {"保温、刷油计算", [] { return std::make_unique<TFrmHeat>(); }, 32},
        {"提示", [] { return std::make_unique<SkinMessageBox>(nullptr, QStringLiteral("提示"), QStringLiteral("x"),
                                                           SkinMessageIcon::Information); }, 0},
    };
    const auto check = [](QWidget &w, const QString &title, const QString &caption, int captionHeight) {
        EXPECT_EQ(w.windowTitle(), title);
        auto *skinned = qobject_cast<SkinForm *>(&w);
        // An ASSERT inside the lambda returns only from the lambda, so the loop goes on to the
        // next case.
        ASSERT_EQ(skinned != nullptr, captionHeight > 0);
        if (skinned == nullptr)
            return;
        // Polishing applies the style before the caption colour is read; without it the palette
        // can still hold its default text colour.
        w.ensurePolished();
        skinned->captionLabel()->ensurePolished();
        EXPECT_EQ(skinned->caption(), caption);
        EXPECT_EQ(skinned->captionLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));
        EXPECT_EQ(skinned->captionHeight(), captionHeight);
        // Activating the layout places the client area, which has to start directly below the
        // caption bar.
        skinned->layout()->activate();
        EXPECT_EQ(skinned->clientArea()->y(), captionHeight);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        const std::unique_ptr<QWidget> w = c.make();
        check(*w, QString::fromUtf8(c.title), QString::fromUtf8(c.title), c.captionHeight);
    }
    SCOPED_TRACE("main window");
    // Only for the main window do title and caption differ: the caption carries extra text after
    // the title.
    check(window(), QStringLiteral("澄峰五金手册"), QStringLiteral("澄峰五金手册 2026"), 32);
}

// Every dialog opens with the focus on a control, shown, and belongs to the main window for
// the window manager; Enter presses its default button and Escape closes it.
TEST_F(MenusTest, DialogsOpenWithTheirFocusAndAnswerEnterAndEscape)
{
    struct Case
    {
        const char *label;
        std::function<void()> launch;
        const char *focus;         // nullptr: no control takes the focus
        const char *defaultButton; // nullptr: none
        Qt::Key key;
        bool saves;                // the settings file is written
        // Message boxes are opened by SkinMessageBox::Show, not by a launcher, so their transient
        // parent is not checked.
        bool launched = true;      // by a launcher, not a message box
    };
    const auto messageBox = [] {
        SkinMessageBox::Show(nullptr, QStringLiteral("提示"), QStringLiteral("x"), SkinMessageIcon::Information);
    };
    const Case cases[] = {
        {"about, Enter", &ShowAboutForm, "BtnOK", "BtnOK", Qt::Key_Return, false},
        {"about, Escape", &ShowAboutForm, "BtnOK", "BtnOK", Qt::Key_Escape, false},
        {"settings, Enter", &ShowSysSetForm, "ChkBoxProxy", "BtnOK", Qt::Key_Return, true},
        {"settings, Escape", &ShowSysSetForm, "ChkBoxProxy", "BtnOK", Qt::Key_Escape, false},
        {"update, Escape", [] { ShowUpdateForm(0); }, nullptr, nullptr, Qt::Key_Escape, false},
        {"message box, Enter", messageBox, "MessageOkButton", nullptr, Qt::Key_Return, false, false},
        {"message box, Escape", messageBox, "MessageOkButton", nullptr, Qt::Key_Escape, false, false},
    };
    TFrmMain &w = window();
    // The main window must be exposed before any dialog opens, so that it has a native handle to
    // serve as the dialogs' transient parent.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Without a recorder the message box really opens modally, which is what these cases need.
    SkinMessageBox::SetRecorder({});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The settings file is removed before each case, so its existence afterwards shows whether
        // this case saved it. Only the settings dialog closed by Enter does.
        QFile::remove(SettingsStore::defaultFilePath());
        bool ran = false;
        QPointer<QWidget> dialog;
        // The single-shot timer is queued before launch() and fires inside the dialog's modal
        // loop. There it checks the dialog and then sends the key that ends the loop.
        QTimer::singleShot(0, [&] {
            dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            ran = true;
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
            // The dialog is a top-level window with no parent widget; for launched dialogs, the
            // link to the main window exists only as the native transient parent.
            EXPECT_EQ(dialog->parentWidget(), nullptr);
            if (c.launched) {
                EXPECT_EQ(dialog->windowHandle()->transientParent(), w.windowHandle());
            }
            // WA_KeyboardFocusChange makes the focus frame visible before the user has pressed any
            // key.
            EXPECT_TRUE(dialog->testAttribute(Qt::WA_KeyboardFocusChange)) << "the focus is shown from the start";
            if (c.focus != nullptr) {
                EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }));
            }
            QWidget *focus = QApplication::focusWidget();
            EXPECT_EQ(focus ? focus->objectName() : QString(), QLatin1String(c.focus));
            if (auto *form = qobject_cast<SkinForm *>(dialog.data())) {
                QAbstractButton *button = form->defaultButton();
                EXPECT_EQ(button ? button->objectName() : QString(), QLatin1String(c.defaultButton));
            }
            // The key goes to the focus widget when there is one, and otherwise to the dialog, as
            // with the update form.
            QTest::keyClick(focus ? focus : dialog.data(), c.key);
        });
        c.launch();
        EXPECT_TRUE(ran);
        // After launch() returns, the dialog must already be deleted, not just hidden.
        EXPECT_TRUE(dialog.isNull()) << "closed and freed";
        EXPECT_EQ(QFile::exists(SettingsStore::defaultFilePath()), c.saves);
    }
}

TEST_F(MenusTest, SettingsMenuAndToolbarByKeyboard)
{
    TFrmMain &w = window();
    // The module bar gets a reply with two entries before LoadModuleBar, so the bar has items for
    // the keyboard walk below.
    m_service.setReply("/port/GetLifeMen",
                       FakeReply{200, {}, R"({"code":"500","lifeNodeMen":[{"Name":"甲","Id":7},{"Name":"乙","Id":8}]})"});
    w.LoadModuleBar();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QMenu *popup = menu("PopupMenuSysSet");
    // Both F10 and Alt+S must open the settings menu with its first item active, so the arrow keys
    // start from the top.
    for (const QKeyCombination keys : {QKeyCombination(Qt::Key_F10), QKeyCombination(Qt::ALT, Qt::Key_S)}) {
        SCOPED_TRACE(QKeySequence(keys).toString().toStdString());
        QTest::keyClick(&w, keys.key(), keys.keyboardModifiers());
        ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }));
        EXPECT_EQ(popup->activeAction(), action("PMenSysSet")) << "the arrow keys go on from the first item";
        popup->close();
    }

    // Tab reaches the toolbar; the arrow keys move along it and Enter opens the item.
    QTest::keyClick(&w, Qt::Key_Tab);
    SkinToolBar *bar = w.moduleBar();
    EXPECT_EQ(QApplication::focusWidget(), bar->item(0));
    // Down moves the focus from the first bar item to the second, and Return records the second
    // item as pressed.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), bar->item(1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(bar->pressedIndex(), 1);
}

} // namespace
