// The main window's command surface: the settings menu, the tray icon and its menu, the
// addresses opened in the user's browser, the top-most toggle, exit and restore.
#include "app/Main.h"

#include "app/About.h"
#include "app/SysSet.h"
#include "app/Update.h"
#include "platform/BrowserLink.h"
#include "platform/ClickRelay.h"
#include "platform/SkinCaptionButton.h"
#include "platform/SkinLinkLabel.h"
#include "platform/SkinMenu.h"
#include "platform/UncaughtError.h"
#include "platform/WindowActivation.h"
#include "resources/Pictures.h"
#include "service/PubModule.h"
#include "service/WebClass.h"
#include "game/Gobang.h"
#include "tools/Earthwork.h"
#include "tools/Heat.h"
#include "tools/Peg.h"
#include "tools/SteelDZ.h"

#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QWindow>

namespace {

using Handler = void (TFrmMain::*)();

// One row of a menu: depth 1 rows go into the submenu opened by the last depth 0 row
// that has no handler and a caption; a row without a caption is a separator.
struct MenuRow
{
    int depth;
    const char *name;
    const char16_t *caption;
    int icon; // index into the menus' image list, -1 for none
    Handler handler;
    bool submenu = false;
};

constexpr int NoIcon = -1;

const MenuRow SetMenuRows[] = {
    {0, "PMenSysSet", u"设置(&S)", 0, &TFrmMain::PMenSysSetClick},
    {0, "PMenTopShow", u"前端显示(&T)", NoIcon, &TFrmMain::PMenTopShowClick},
    {0, "N3", nullptr, NoIcon, nullptr},
    {0, "N1", u"计算工具", NoIcon, nullptr, true},
    {1, "PMenEarthwork", u"土方计算", NoIcon, &TFrmMain::PMenEarthworkClick},
    {1, "PMenPeg", u"桩基计算", NoIcon, &TFrmMain::PMenPegClick},
    {1, "N10", nullptr, NoIcon, nullptr},
    {1, "PMenHeat", u"保温刷油", NoIcon, &TFrmMain::PMenHeatClick},
    {1, "PMenSteelDZ", u"型钢单重", NoIcon, &TFrmMain::PMenSteelDZClick},
    {0, "G1", u"澄峰乐园(&G)", NoIcon, nullptr, true},
    {1, "PMenGobang", u"澄峰五子棋", NoIcon, &TFrmMain::PMenGobangClick},
    {0, "N4", nullptr, NoIcon, nullptr},
    {0, "PMenUpdate", u"检查更新(&U)", 4, &TFrmMain::PMenUpdateClick},
    {0, "PMenFeedback", u"意见反馈(&F)", 1, &TFrmMain::PMenFeedbackClick},
    {0, "PMenSoftWeb", u"软件主页(&W)", NoIcon, &TFrmMain::PMenSoftWebClick},
    {0, "PMenAbout", u"关于(&A)", 2, &TFrmMain::PMenAboutClick},
    {0, "N2", nullptr, NoIcon, nullptr},
    {0, "X1", u"退出(&X)", 3, &TFrmMain::PMenExitClick},
};

const MenuRow TrayMenuRows[] = {
    {0, "PMenShowUI", u"显示主界面", NoIcon, &TFrmMain::PMenShowUIClick},
    {0, "N6", u"意见反馈", NoIcon, &TFrmMain::PMenFeedbackClick},
    {0, "N7", u"检查更新", 4, &TFrmMain::PMenUpdateClick},
    {0, "N8", nullptr, NoIcon, nullptr},
    {0, "PMenExit", u"退出", 3, &TFrmMain::PMenExitClick},
};

// Stacking changes in place: re-creating the native window (what setWindowFlags does)
// would hide it and could move it.
void SetTopMost(QWidget &window, bool on)
{
    Qt::WindowFlags flags = window.windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    if (QWindow *handle = window.windowHandle()) {
        window.overrideWindowFlags(flags);
        handle->setFlags(flags);
    } else {
        window.setWindowFlags(flags);
    }
}

} // namespace

void TFrmMain::BuildMenus()
{
    QList<QIcon> icons;
    for (const QString &path : Pictures::MenuIcons())
        icons.append(QIcon(path));

    const auto build = [this, &icons](SkinMenu *menu, const auto &rows) {
        SkinMenu *submenu = nullptr;
        for (const MenuRow &row : rows) {
            SkinMenu *into = row.depth == 0 ? menu : submenu;
            QAction *action = nullptr;
            if (row.caption == nullptr) {
                action = into->addSeparator();
            } else if (row.submenu) {
                submenu = into->addSkinMenu(QString::fromUtf16(row.caption));
                submenu->setObjectName(QLatin1String(row.name));
                action = submenu->menuAction();
            } else {
                action = into->addAction(QString::fromUtf16(row.caption));
                const Handler handler = row.handler;
                connect(action, &QAction::triggered, this, [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); });
            }
            action->setObjectName(QLatin1String(row.name));
            if (row.icon != NoIcon)
                action->setIcon(icons.value(row.icon));
        }
    };

    PopupMenuSysSet = new SkinMenu(this);
    PopupMenuSysSet->setObjectName(QStringLiteral("PopupMenuSysSet"));
    build(PopupMenuSysSet, SetMenuRows);
    PopupMenuTray = new SkinMenu(this);
    PopupMenuTray->setObjectName(QStringLiteral("PopupMenuTray"));
    build(PopupMenuTray, TrayMenuRows);

    PMenTopShow = PopupMenuSysSet->findChild<QAction *>(QStringLiteral("PMenTopShow"));
    PMenTopShow->setCheckable(true);
    // The handler decides the new state itself: undo the toggle the menu has just made first.
    disconnect(PMenTopShow, &QAction::triggered, this, nullptr);
    connect(PMenTopShow, &QAction::triggered, this, [this](bool checked) {
        PMenTopShow->setChecked(!checked);
        RunGuarded([this] { PMenTopShowClick(); });
    });

    connect(this, &SkinForm::settingsClicked, this, [this] { RunGuarded([this] { MlSkinNCBtnSetMenuClick(); }); });
    // The settings menu by keyboard: F10 as for a menu bar, Alt+S after its first item.
    // Its first item is chosen, so that the arrow keys and Enter go on from there.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_F10), QKeySequence(Qt::ALT | Qt::Key_S)}) {
        auto *shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this] {
            RunGuarded([this] {
                MlSkinNCBtnSetMenuClick();
                PopupMenuSysSet->setActiveAction(PopupMenuSysSet->actions().value(0));
            });
        });
    }
    new ClickRelay(MlSkinLabel2, [this] { RunGuarded([this] { MlSkinLabel2Click(); }); });
    connect(NxLinkLblTextAD, &SkinLinkLabel::clicked, this, [this] { RunGuarded([this] { NxLinkLblTextADClick(); }); });

    MlTrayIconMain->setContextMenu(PopupMenuTray);
    connect(MlTrayIconMain, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            RunGuarded([this] { PMenShowUIClick(); });
    });
}

QPoint TFrmMain::SetMenuPoint() const
{
    const QWidget *button = settingsButton();
    const QRect frame = frameGeometry();
    return {frame.left() + button->x(), frame.top() + button->y() + 25};
}

void TFrmMain::MlSkinNCBtnSetMenuClick()
{
    PopupMenuSysSet->popup(SetMenuPoint());
}

void TFrmMain::PMenSysSetClick()
{
    ShowSysSetForm();
}

void TFrmMain::PMenTopShowClick()
{
    const bool on = !PMenTopShow->isChecked();
    PMenTopShow->setChecked(on);
    SetTopMost(*this, on);
}

void TFrmMain::PMenEarthworkClick()
{
    ShowEarthworkForm();
}

void TFrmMain::PMenPegClick()
{
    ShowPegForm();
}

void TFrmMain::PMenHeatClick()
{
    ShowHeatForm();
}

void TFrmMain::PMenSteelDZClick()
{
    ShowSteelDZForm();
}

void TFrmMain::PMenGobangClick()
{
    ShowGobangForm();
}

void TFrmMain::PMenUpdateClick()
{
    ShowUpdateForm(0);
}

void TFrmMain::PMenFeedbackClick()
{
    // LogName is empty before the log-in; the address then ends with "UserName=".
    OpenInBrowser(WebClass::ServiceUrl(QStringLiteral("Reg/RegisterFeedback?UserName=") + PubModule::LogName));
}

void TFrmMain::PMenSoftWebClick()
{
    OpenInBrowser(WebClass::ServiceUrl(QStringLiteral("Index.html")));
}

void TFrmMain::MlSkinLabel2Click()
{
    PMenSoftWebClick();
}

void TFrmMain::MlSkinBtnNoNetWebClick()
{
    OpenInBrowser(WebClass::ServiceUrl(QStringLiteral("description.html")));
}

void TFrmMain::NxLinkLblTextADClick()
{
    const QString address = NxLinkLblTextAD->toolTip();
    if (!address.isEmpty())
        OpenInBrowser(address);
}

void TFrmMain::PMenAboutClick()
{
    ShowAboutForm();
}

void TFrmMain::PMenExitClick()
{
    PubModule::ExitRequested = -1;
    close();
}

void TFrmMain::PMenShowUIClick()
{
    BringProgramForward(*this);
}
