/*
 * Tests the skinned widgets and their helpers: colour conversion, the picture set, the message
 * box, the tool bar with its scrolling and keys, popup notices, the framed form with its caption
 * bar and keys, and the splitter. Most tests build real widgets, show them and drive them with
 * QTest mouse and key events or direct sendEvent calls. They then check geometry, emitted signals
 * and grabbed pixels.
 */
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/PopupNotice.h"
#include "platform/SkinCaptionButton.h"
#include "platform/SkinColorButton.h"
#include "platform/SkinForm.h"
#include "platform/SkinMessageBox.h"
#include "platform/SkinSplitter.h"
#include "platform/SkinStyle.h"
#include "platform/SkinToolBar.h"
#include "resources/Pictures.h"

namespace {

// Stored colour numbers hold blue in the high byte and red in the low byte. 14779195 is 0xE1833B,
// giving blue 225, green 131 and red 59; 33023 is 0x0080FF, giving red 255, green 128 and blue 0.
TEST(SkinStyleTest, StoredColourNumbersAreBlueGreenRed)
{
    struct Case { int tcolor; QColor rgb; };
    const Case cases[] = {
        {14779195, QColor(59, 131, 225)},  // caption bar
        {16644854, QColor(246, 250, 253)}, // toolbar background
        {15854565, QColor(229, 235, 241)}, // toolbar border
        {33023, QColor(255, 128, 0)},      // link hover
    };
    for (const Case &c : cases)
        EXPECT_EQ(SkinStyle::FromTColor(c.tcolor), c.rgb) << c.tcolor;
}

// Collects every picture path the program names, including each caption glyph in all three button
// states and each tree icon set with its expected count, and requires QSvgRenderer to parse each
// one. The no-network picture must also keep its 209 by 257 default size.
TEST(PicturesTest, EveryNamedPictureIsAValidDrawing)
{
    QStringList paths = {QLatin1String(Pictures::StartPicture), QLatin1String(Pictures::NoNetworkPicture),
                         QLatin1String(Pictures::TrayIcon), QLatin1String(Pictures::AppIcon),
                         QLatin1String(Pictures::WarningIcon), QLatin1String(Pictures::InformationIcon)};
    for (auto glyph : {Pictures::CaptionGlyph::Settings, Pictures::CaptionGlyph::Minimize, Pictures::CaptionGlyph::Maximize,
                       Pictures::CaptionGlyph::Restore, Pictures::CaptionGlyph::Close})
        for (auto state : {Pictures::ButtonState::Normal, Pictures::ButtonState::Hot, Pictures::ButtonState::Pressed})
            paths << Pictures::CaptionButton(glyph, state);
    const QStringList toolbar = Pictures::ToolBarIcons();
    EXPECT_EQ(toolbar.size(), Pictures::ToolBarIconCount);
    paths << toolbar;
    const std::pair<Pictures::TreeIconSet, int> trees[] = {
        {Pictures::TreeIconSet::Weight, 8}, {Pictures::TreeIconSet::Price, 4}, {Pictures::TreeIconSet::Handbook, 2}};
    for (const auto &[set, count] : trees) {
        const QStringList icons = Pictures::TreeIcons(set);
        EXPECT_EQ(icons.size(), count);
        paths << icons;
    }
    for (const QString &path : paths)
        EXPECT_TRUE(QSvgRenderer(path).isValid()) << path.toStdString();
    EXPECT_EQ(QSvgRenderer(QLatin1String(Pictures::NoNetworkPicture)).defaultSize(), QSize(209, 257));
}

// Installs a recorder that collects every message passed to SkinMessageBox::Show and removes it
// again after each test.
class MessageBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The recorder is a static hook that captures this, so TearDown must clear it; otherwise
        // later Show calls would reach a destroyed fixture.
        SkinMessageBox::SetRecorder([this](const SkinMessage &m) { m_shown.push_back(m); });
    }
    void TearDown() override { SkinMessageBox::SetRecorder({}); }

    std::vector<SkinMessage> m_shown;
};

// Show passes caption, text and icon to the recorder untouched; the carriage returns in the text
// are not converted at this stage.
TEST_F(MessageBoxTest, RecorderKeepsCaptionTextAndIconAsGiven)
{
    const QString text = QStringLiteral("无法连接。\r\r               2：请重试。");
    SkinMessageBox::Show(nullptr, QStringLiteral("通知"), text, SkinMessageIcon::Warning);
    SkinMessageBox::Show(nullptr, QStringLiteral("提示"), QStringLiteral("x"), SkinMessageIcon::Information);
    ASSERT_EQ(m_shown.size(), 2u);
    EXPECT_EQ(m_shown[0].caption, QStringLiteral("通知"));
    EXPECT_EQ(m_shown[0].text, text);
    EXPECT_EQ(m_shown[0].icon, SkinMessageIcon::Warning);
    EXPECT_EQ(m_shown[1].icon, SkinMessageIcon::Information);
}

// DisplayText turns each lone \r into a line break and a \r\n pair into a single one, so two \r
// give an empty line, and leading spaces are kept. The constructed box's MessageText label must
// show the converted text.
TEST_F(MessageBoxTest, CarriageReturnsBecomeLineBreaks)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("a\rb"), QStringLiteral("a\nb")},
        {QStringLiteral("a\r\rb"), QStringLiteral("a\n\nb")},
        {QStringLiteral("a\r\nb"), QStringLiteral("a\nb")},
        {QStringLiteral("a\nb"), QStringLiteral("a\nb")},
        {QStringLiteral("   a\r   b"), QStringLiteral("   a\n   b")},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(SkinMessageBox::DisplayText(in), out) << in.toStdString();

    // The box is constructed but never shown; its MessageText label and MessageOkButton are found
    // by object name.
    SkinMessageBox box(nullptr, QStringLiteral("通知"), QStringLiteral("一\r\r二"), SkinMessageIcon::Warning);
    auto *label = box.findChild<QLabel *>(QStringLiteral("MessageText"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("一\n\n二"));
    EXPECT_NE(box.findChild<QAbstractButton *>(QStringLiteral("MessageOkButton")), nullptr);
}

// Return and keypad Enter must each close a shown box with the Accepted result.
TEST(MessageBox, EnterPressesOk)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SkinMessageBox box(nullptr, QStringLiteral("提示"), QStringLiteral("x"), SkinMessageIcon::Information);
        box.show();
        QTest::keyClick(&box, key);
        EXPECT_FALSE(box.isVisible());
        EXPECT_EQ(box.result(), QDialog::Accepted);
    }
}

// The icon numbers 0, 1 and 42, against a one-icon list, check that a missing icon is tolerated.
// Each click must leave only the clicked item pressed and emit itemClicked with the item's index
// and the tag given as addItem's second argument.
TEST(SkinToolBarTest, OneItemPressedAtATimeAndClicksReportIndexAndTag)
{
    SkinToolBar bar;
    bar.setImageList({QIcon(Pictures::ToolBarIcons().at(0))});
    bar.addItem(QStringLiteral("期货行情"), 2, 0);
    bar.addItem(QStringLiteral("理论重量"), 3, 1);
    bar.addItem(QStringLiteral("其他"), 7, 42); // icon number past the list: no icon, no fault
    bar.show();
    // The spy keeps every emission and takeFirst consumes one per click, so an extra or missing
    // emission shows up at a later step.
    QSignalSpy spy(&bar, &SkinToolBar::itemClicked);
    EXPECT_EQ(bar.pressedIndex(), -1);

    // Item 0 is clicked twice to check that clicking the pressed item keeps it pressed and still
    // emits.
    const std::pair<int, int> clicks[] = {{1, 3}, {2, 7}, {0, 2}, {0, 2}};
    for (const auto &[index, tag] : clicks) {
        // Items are found by the object names ToolBarItem0, ToolBarItem1 and so on, which follow
        // their positions.
        auto *button = bar.findChild<SkinToolBarButton *>(QStringLiteral("ToolBarItem%1").arg(index));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(bar.pressedIndex(), index);
        for (int i = 0; i < bar.count(); ++i)
            EXPECT_EQ(bar.item(i)->pressedLook(), i == index) << "item " << i << " after clicking " << index;
        ASSERT_FALSE(spy.isEmpty());
        const QList<QVariant> args = spy.takeFirst();
        EXPECT_EQ(args.at(0).toInt(), index);
        EXPECT_EQ(args.at(1).toInt(), tag);
    }
    EXPECT_EQ(bar.item(0)->size(), QSize(150, 45));

    // clear empties the bar and resets the pressed index, and naming restarts at ToolBarItem0 for
    // the next item added.
    bar.clear();
    EXPECT_EQ(bar.count(), 0);
    EXPECT_EQ(bar.pressedIndex(), -1);
    bar.addItem(QStringLiteral("手册"), 5, 3);
    EXPECT_EQ(bar.item(0)->objectName(), QStringLiteral("ToolBarItem0"));
    EXPECT_EQ(bar.pressedIndex(), -1);
}

// Counts the events of one type that reach a widget.
class EventCounter : public QObject
{
public:
    EventCounter(QWidget *widget, QEvent::Type type) : m_type(type) { widget->installEventFilter(this); }
    int count = 0;

protected:
    // Counts matching events and then passes each one on unchanged, so the watched widget behaves
    // as it would without the filter.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        count += event->type() == m_type ? 1 : 0;
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type m_type;
};

// Items added to a bar on screen are laid out together: shown one by one, every item
// would lay the whole bar (and the window around it) out again.
TEST(SkinToolBarTest, ItemsAddedInTheBracketAreLaidOutOnce)
{
    // After clear, forty items added between beginUpdate and endUpdate must give the shared
    // container exactly one resize. Each item must end up visible, stacked ButtonHeight apart from
    // y 0.
    constexpr int Items = 40;
    SkinToolBar bar;
    bar.addItem(QStringLiteral("old"), 1, 0);
    bar.show();
    // Settles the first layout before the counter is installed, so that resize is not counted.
    QCoreApplication::processEvents();
    // Every item's parent is the shared container whose resizes are counted.
    QWidget *items = bar.item(0)->parentWidget();
    const EventCounter resizes(items, QEvent::Resize);
    bar.clear();
    bar.beginUpdate();
    for (int i = 0; i < Items; ++i)
        bar.addItem(QString::number(i), i, 0);
    bar.endUpdate();
    QCoreApplication::processEvents();

    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(resizes.count, 1);
    EXPECT_EQ(items->height(), Items * SkinToolBar::ButtonHeight);
    for (int i = 0; i < Items; ++i) {
        EXPECT_TRUE(bar.item(i)->isVisible()) << i;
        EXPECT_EQ(bar.item(i)->y(), i * SkinToolBar::ButtonHeight) << i;
    }
}

// A window laid out as the main window's panel: the bar at the left, a page beside it.
struct BarInWindow
{
    // window is declared before bar, so it exists when bar is created as its child, and it deletes
    // the bar when it is destroyed.
    QWidget window;
    SkinToolBar *bar = new SkinToolBar(&window);

    explicit BarInWindow(int items)
    {
        auto *row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(bar);
        row->addWidget(new QWidget(&window), 1);
        bar->beginUpdate();
        for (int i = 0; i < items; ++i)
            bar->addItem(QString::number(i), 100 + i, 0);
        bar->endUpdate();
        // At 600 by 400 the bar gets 400 pixels of height, fewer than 300 items need, so the
        // long-list tests have to scroll.
        window.resize(600, 400);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The part of an item the bar shows, in the bar's coordinates.
    QRect shown(int index) const
    {
        const SkinToolBarButton *item = bar->item(index);
        // Mapping the item's origin into bar coordinates and clipping to the bar's rectangle gives
        // an empty rectangle for an item scrolled out of view, and a rectangle ButtonHeight high
        // for an item wholly shown.
        return QRect(item->mapTo(bar, QPoint(0, 0)), item->size()).intersected(bar->rect());
    }
};

// However long the list, the bar asks its window for no more room: the items it cannot
// show are scrolled into view by the wheel and the keys, and a short list looks as before.
TEST(SkinToolBarTest, ALongListScrollsInsteadOfRaisingTheWindowsHeight)
{
    // The minimum size hint must not grow with the number of items, so the window with 300 items
    // keeps its height of 400 and item 100 lies outside the bar.
    const BarInWindow empty(0);
    const BarInWindow few(5);
    BarInWindow many(300);
    EXPECT_EQ(few.window.minimumSizeHint(), empty.window.minimumSizeHint());
    EXPECT_EQ(many.window.minimumSizeHint(), empty.window.minimumSizeHint());
    EXPECT_EQ(many.window.height(), 400);
    EXPECT_EQ(many.bar->height(), 400);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(few.shown(i), QRect(0, i * SkinToolBar::ButtonHeight, SkinToolBar::BarWidth, SkinToolBar::ButtonHeight)) << i;
    EXPECT_TRUE(many.shown(100).isEmpty());
    // The two sampled points, one at the left edge inside the fourth row and one near the bottom
    // of the bar, must show the panel colour.
    const QImage picture = few.bar->grab().toImage();
    for (const QPoint at : {QPoint(2, 3 * SkinToolBar::ButtonHeight + 10), QPoint(75, 390)})
        EXPECT_EQ(picture.pixelColor(at), SkinStyle::PanelColor) << "the bar's own background, between and below the items";

    // The viewport is the parent of the items' container. Five wheel notches of 120 units down
    // must scroll item 0 out of view.
    QWidget *viewport = many.bar->item(0)->parentWidget()->parentWidget();
    const QPoint inside(75, 200);
    QWheelEvent down(inside, viewport->mapToGlobal(inside), QPoint(), QPoint(0, -120 * 5), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &down);
    EXPECT_TRUE(many.shown(0).isEmpty()) << "the wheel scrolls the list";
}

// Down, Up, Home and End move the focus among the items and bring the focused item wholly into
// view, and Up at the first item stays there. Return, Enter and Space click the focused item,
// which emits itemClicked with its index and makes it the pressed item; a move alone emits
// nothing.
TEST(SkinToolBarTest, KeysMoveAlongTheItemsAndPressThem)
{
    BarInWindow many(300);
    QSignalSpy clicks(many.bar, &SkinToolBar::itemClicked);
    SkinToolBarButton *first = many.bar->item(0);
    EXPECT_EQ(first->focusPolicy(), Qt::TabFocus) << "reached by Tab, but a click leaves the focus alone";
    first->setFocus(Qt::TabFocusReason);

    struct Step { Qt::Key key; int focused; int clicked; };
    const Step steps[] = {
        {Qt::Key_Down, 1, -1}, {Qt::Key_End, 299, -1}, {Qt::Key_Return, 299, 299}, {Qt::Key_Up, 298, -1},
        {Qt::Key_Space, 298, 298}, {Qt::Key_Home, 0, -1}, {Qt::Key_Up, 0, -1}, {Qt::Key_Enter, 0, 0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(testing::Message() << "key " << step.key << " to item " << step.focused);
        // Each key goes to whatever holds the focus, so every step also checks that the focus
        // moved to the expected item.
        QTest::keyClick(QApplication::focusWidget(), step.key);
        ASSERT_EQ(QApplication::focusWidget(), many.bar->item(step.focused));
        EXPECT_EQ(many.shown(step.focused).height(), SkinToolBar::ButtonHeight) << "wholly in view";
        if (step.clicked < 0) {
            EXPECT_TRUE(clicks.isEmpty());
        } else {
            ASSERT_EQ(clicks.size(), 1);
            EXPECT_EQ(clicks.takeFirst().at(0).toInt(), step.clicked);
            EXPECT_EQ(many.bar->pressedIndex(), step.clicked);
        }
    }
}

class PopupNoticeTest : public ::testing::Test
{
protected:
    // closeAll after each test keeps notices from taking places in the next test's stack.
    void TearDown() override { m_popup.closeAll(); }

    // Notices are placed against the primary screen's available area, which leaves out panels.
    static QRect Area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    PopupNotice m_popup;
};

// With a pause of 0 no close timer runs. The first notice sits at the area's bottom-right corner,
// and each later one sits above the previous with Gap pixels between them; QRect's bottom is
// inclusive, hence the extra 1. Closing the first notice must move the others down to fill its
// place.
TEST_F(PopupNoticeTest, NoticesStackUpwardsAndCloseLetsTheOthersMoveDown)
{
    m_popup.setClosePause(0);
    QPointer<PopupNoticeWindow> first = m_popup.showNotice(QStringLiteral("即时消息"), QStringLiteral("一"));
    QPointer<PopupNoticeWindow> second = m_popup.showNotice(QStringLiteral("即时消息"), QStringLiteral("二"));
    QPointer<PopupNoticeWindow> third = m_popup.showNotice(QStringLiteral("即时消息"), QStringLiteral("三"));
    const QRect area = Area();
    for (auto *w : {first.data(), second.data(), third.data()}) {
        EXPECT_EQ(w->width(), 260);
        EXPECT_EQ(w->geometry().right(), area.right());
        EXPECT_FALSE(w->closeTimer()->isActive()); // pause 0: stays until closed
    }
    EXPECT_EQ(first->geometry().bottom(), area.bottom());
    EXPECT_EQ(second->geometry().bottom(), first->geometry().top() - 1 - PopupNotice::Gap);
    EXPECT_EQ(third->geometry().bottom(), second->geometry().top() - 1 - PopupNotice::Gap);
    EXPECT_FALSE(first->geometry().intersects(second->geometry()));

    auto *closeButton = first->findChild<QAbstractButton *>(QStringLiteral("NoticeCloseButton"));
    ASSERT_NE(closeButton, nullptr);
    QTest::mouseClick(closeButton, Qt::LeftButton);
    // The closed window is deleted through the event loop, so qWaitFor spins the loop until the
    // QPointer becomes null.
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }));
    EXPECT_EQ(m_popup.openNotices().size(), 2);
    EXPECT_EQ(second->geometry().bottom(), area.bottom());
    EXPECT_EQ(third->geometry().bottom(), second->geometry().top() - 1 - PopupNotice::Gap);
}

// Of 10000 requests, only MaxOpen produce a window and the rest return null. Deleting an open
// window directly must free its place just as closing it would.
TEST_F(PopupNoticeTest, AFloodOfNoticesStandsAtMostMaxOpenAtOnce)
{
    int shown = 0;
    for (int i = 0; i < 10000; ++i)
        shown += m_popup.showNotice(QStringLiteral("即时消息"), QString::number(i)) != nullptr;
    EXPECT_EQ(shown, PopupNotice::MaxOpen);
    ASSERT_EQ(m_popup.openNotices().size(), PopupNotice::MaxOpen);
    // Closing one makes room for the next.
    delete m_popup.openNotices().first();
    EXPECT_NE(m_popup.showNotice(QStringLiteral("即时消息"), QStringLiteral("next")), nullptr);
}

// Each notice keeps the pause in force when it was shown. The first keeps its 30 ms although the
// pause is then set to 0, closes by itself, and the staying notice moves down into its place.
TEST_F(PopupNoticeTest, PauseAppliesToNoticesShownAfterItIsSet)
{
    m_popup.setClosePause(30);
    QPointer<PopupNoticeWindow> brief = m_popup.showNotice(QStringLiteral("澄峰公告"), QStringLiteral("公告"));
    m_popup.setClosePause(0);
    QPointer<PopupNoticeWindow> staying = m_popup.showNotice(QStringLiteral("即时消息"), QStringLiteral("消息"));
    EXPECT_EQ(brief->closeTimer()->interval(), 30);
    EXPECT_TRUE(QTest::qWaitFor([&] { return brief.isNull(); }));
    // Waits past the brief notice's close so that the staying notice has had time to move.
    QTest::qWait(60);
    ASSERT_FALSE(staying.isNull());
    EXPECT_EQ(staying->geometry().bottom(), Area().bottom()); // moved down into the freed place
    EXPECT_EQ(m_popup.openNotices(), QList<PopupNoticeWindow *>{staying.data()});
}

// A click below the notice's CaptionHeight caption, in its text, must run the action exactly once
// and then close the notice.
TEST_F(PopupNoticeTest, ClickOnTextRunsTheActionAndCloses)
{
    int runs = 0;
    QPointer<PopupNoticeWindow> notice = m_popup.showNotice(QStringLiteral("公告"), QStringLiteral("点此查看"), [&runs] { ++runs; });
    QTest::mouseClick(notice.data(), Qt::LeftButton, {}, QPoint(100, PopupNoticeWindow::CaptionHeight + 20));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice.isNull(); }));
}

// Records close requests and keeps the window open, as an owner that minimizes would.
class RefusingForm : public SkinForm
{
public:
    int closeRequests = 0;

protected:
    // Ignoring the event keeps the form open, so a test can tell that the close button only
    // requests closing.
    void closeEvent(QCloseEvent *event) override
    {
        ++closeRequests;
        event->ignore();
    }
};

// The caption buttons sit at fixed distances from the right edge, 30 pixels apart and one pixel
// below the top. The caption text starts at (15, 7) and the client area at y 32. Maximize and a
// double-click on the bar toggle the maximized state, and minimize minimizes.
TEST(SkinFormTest, CaptionButtonsSitAtTheirOffsetsAndDoTheirJob)
{
    RefusingForm form;
    form.resize(1042, 764);
    form.setCaption(QStringLiteral("澄峰五金手册 2026"));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    const std::pair<const char *, int> offsets[] = {{"CaptionSettingsButton", 125}, {"CaptionMinimizeButton", 95},
                                                    {"CaptionMaximizeButton", 65}, {"CaptionCloseButton", 35}};
    for (const auto &[name, offset] : offsets) {
        auto *button = form.findChild<SkinCaptionButton *>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->x(), form.width() - offset) << name;
        EXPECT_EQ(button->y(), 1) << name;
    }
    EXPECT_EQ(form.captionLabel()->pos(), QPoint(15, 7));
    EXPECT_EQ(form.clientArea()->y(), 32);

    QSignalSpy settings(&form, &SkinForm::settingsClicked);
    QTest::mouseClick(form.settingsButton(), Qt::LeftButton);
    EXPECT_EQ(settings.size(), 1);

    QTest::mouseClick(form.closeButton(), Qt::LeftButton);
    // The close button's click reaches closeEvent, which this form refuses, so exactly one request
    // is recorded and the form stays visible.
    EXPECT_EQ(form.closeRequests, 1);
    EXPECT_TRUE(form.isVisible());

    QTest::mouseClick(form.maximizeButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.isMaximized(); }));
    // (300, 16) lies in the caption bar, above the client area that starts at 32.
    QTest::mouseDClick(&form, Qt::LeftButton, {}, QPoint(300, 16));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isMaximized(); }));

    QTest::mouseClick(form.minimizeButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.isMinimized(); }));
}

// A dialog-like form: an edit, two buttons, OK the default and Cancel the cancel button.
struct KeyForm
{
    // form is declared first so that the widgets below can be created inside its client area, and
    // each spy follows the button it watches.
    SkinForm form;
    QLineEdit *edit = new QLineEdit(form.clientArea());
    SkinColorButton *ok = new SkinColorButton(QStringLiteral("确定(&O)"), form.clientArea());
    SkinColorButton *cancel = new SkinColorButton(QStringLiteral("取消(&C)"), form.clientArea());
    QSignalSpy okClicks{ok, &QAbstractButton::clicked};
    QSignalSpy cancelClicks{cancel, &QAbstractButton::clicked};

    KeyForm()
    {
        auto *row = new QHBoxLayout(form.clientArea());
        row->addWidget(edit);
        row->addWidget(ok);
        row->addWidget(cancel);
        form.setDefaultButton(ok);
        form.setCancelButton(cancel);
        form.show();
        form.activateWindow();
        // The key clicks below go to widgets of this window, so it must be active first.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }
};

// From the edit, Return and keypad Enter press the default button and Escape presses the cancel
// button. A focused button takes Return or Space itself, so Return on the focused cancel button
// presses cancel, not OK. Ctrl+Return and plain letters press nothing.
TEST(SkinFormTest, EnterPressesTheDefaultButtonAndEscapeTheCancelButton)
{
    enum class Pressed { Nothing, Ok, Cancel };
    struct Case
    {
        const char *label;
        const char *focus; // "edit", "ok" or "cancel"
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Pressed pressed;
    };
    const Case cases[] = {
        {"Enter in the edit", "edit", Qt::Key_Return, Qt::NoModifier, Pressed::Ok},
        {"keypad Enter in the edit", "edit", Qt::Key_Enter, Qt::KeypadModifier, Pressed::Ok},
        {"Escape in the edit", "edit", Qt::Key_Escape, Qt::NoModifier, Pressed::Cancel},
        {"Enter on the focused cancel button presses it", "cancel", Qt::Key_Return, Qt::NoModifier, Pressed::Cancel},
        {"Space on the focused OK button", "ok", Qt::Key_Space, Qt::NoModifier, Pressed::Ok},
        {"Ctrl+Enter is no Enter", "edit", Qt::Key_Return, Qt::ControlModifier, Pressed::Nothing},
        {"a letter", "edit", Qt::Key_A, Qt::NoModifier, Pressed::Nothing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        KeyForm f;
        QWidget *focus = QLatin1String(c.focus) == QLatin1String("ok") ? static_cast<QWidget *>(f.ok)
                         : QLatin1String(c.focus) == QLatin1String("cancel") ? static_cast<QWidget *>(f.cancel)
                                                                             : f.edit;
        focus->setFocus();
        QTest::keyClick(focus, c.key, c.modifiers);
        EXPECT_EQ(f.okClicks.size(), c.pressed == Pressed::Ok ? 1 : 0);
        EXPECT_EQ(f.cancelClicks.size(), c.pressed == Pressed::Cancel ? 1 : 0);
    }

    // A hidden or disabled default button is no default.
    KeyForm f;
    // A disabled default button and a hidden cancel button must both be passed over, so neither
    // key presses anything.
    f.ok->setEnabled(false);
    f.edit->setFocus();
    QTest::keyClick(f.edit, Qt::Key_Return);
    f.cancel->hide();
    QTest::keyClick(f.edit, Qt::Key_Escape);
    EXPECT_TRUE(f.okClicks.isEmpty());
    EXPECT_TRUE(f.cancelClicks.isEmpty());
}

// The calculators and the game have no cancel button: Escape closes them.
TEST(SkinFormTest, EscapeClosesAFormThatAsksForIt)
{
    // With no cancel button, Escape closes the form only after setClosesOnEscape(true), and
    // Shift+Escape closes it in neither case.
    for (const bool closes : {true, false}) {
        SCOPED_TRACE(closes);
        KeyForm f;
        f.form.setCancelButton(nullptr);
        f.form.setClosesOnEscape(closes);
        f.edit->setFocus();
        QTest::keyClick(f.edit, Qt::Key_Escape, Qt::ShiftModifier);
        EXPECT_TRUE(f.form.isVisible()) << "Shift+Escape is no Escape";
        QTest::keyClick(f.edit, Qt::Key_Escape);
        EXPECT_EQ(f.form.isVisible(), !closes);
    }
    // A cancel button still takes the key first.
    KeyForm f;
    // KeyForm sets a cancel button, so Escape clicks that button and the form stays open even with
    // closing on Escape turned on.
    f.form.setClosesOnEscape(true);
    f.edit->setFocus();
    QTest::keyClick(f.edit, Qt::Key_Escape);
    EXPECT_EQ(f.cancelClicks.size(), 1);
    EXPECT_TRUE(f.form.isVisible());
}

// CentredPosition centres the size in the work area but never moves the top-left corner out of it.
// For 497 by 487 in 1024 by 768, x = (1024 - 497) / 2 = 263 and y = (768 - 487) / 2 = 140, halves
// rounded down. A window larger than the area along one side is pinned to that side's start, so
// 1042 wide gives x 0 while 764 in 768 still centres to y 2.
TEST(SkinFormTest, CentredPositionKeepsTheCaptionBarInTheWorkArea)
{
    struct Case
    {
        const char *label;
        QSize size;
        QRect workArea;
        QPoint expected;
    };
    const Case cases[] = {
        {"fits: in the middle", {497, 487}, {0, 0, 1024, 768}, {263, 140}},
        {"fits, on a second screen", {420, 300}, {1024, 0, 800, 600}, {1214, 150}},
        {"the main window on a 1024 x 768 screen", {1042, 764}, {0, 0, 1024, 768}, {0, 2}},
        {"the same below a top panel", {1042, 764}, {0, 27, 1024, 741}, {0, 27}},
        {"the same above a bottom panel", {1042, 764}, {0, 0, 1024, 739}, {0, 0}},
        {"wider only: left edge, centred in height", {2000, 500}, {100, 50, 1280, 1000}, {100, 300}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QPoint at = SkinForm::CentredPosition(c.size, c.workArea);
        EXPECT_EQ(at, c.expected);
        EXPECT_TRUE(c.workArea.contains(at)) << "the caption bar's left end is reachable";
    }
}

// The caption bar's height is the form's own, and its text stays white whatever sheet the
// form's owner sets for its labels.
TEST(SkinFormTest, CaptionHeightAndWhiteCaptionText)
{
    // Runs once with the default caption height and once with 30. The client area must start right
    // below the bar, the close button must stay inside the bar, and the bound on top + bottom + 1
    // - height puts the label's centre within one pixel of the bar's centre.
    for (const int height : {SkinForm::CaptionHeight, 30}) {
        SCOPED_TRACE(height);
        SkinForm form;
        // The sheet colours every QLabel grey, yet the caption label must still report white text.
        form.setStyleSheet(QStringLiteral("QLabel { color: #333333; }"));
        form.setCaption(QStringLiteral("系统设置"));
        form.setCaptionButtons(SkinForm::CloseButton);
        if (height != SkinForm::CaptionHeight)
            form.setCaptionHeight(height);
        form.resize(482, 412 + height);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(form.captionHeight(), height);
        EXPECT_EQ(form.clientArea()->geometry(), QRect(0, height, 482, 412));
        const QRect button = form.closeButton()->geometry();
        EXPECT_LE(button.bottom(), height - 1) << "the close button stays in the bar";
        const QRect label = form.captionLabel()->geometry();
        EXPECT_LE(std::abs(label.top() + label.bottom() + 1 - height), 2) << "the text in the bar's middle";
        EXPECT_EQ(form.captionLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));
        const QImage picture = form.grab().toImage();
        // The bar's last row must be the caption colour and the row below it the client colour, so
        // the painted bar ends exactly at the height.
        EXPECT_EQ(picture.pixelColor(2, height - 1), SkinStyle::CaptionColor);
        EXPECT_EQ(picture.pixelColor(2, height), SkinStyle::ClientColor);
    }
}

// Sends a mouse event to the bar at a global x with the given buttons held.
void SendMouse(QWidget *bar, QEvent::Type type, int globalX, Qt::MouseButtons buttons)
{
    // The local point stays fixed and only the global x changes, so each drag distance is
    // expressed in global coordinates.
    const QPointF local(1, 10);
    const QPointF global(globalX, 10);
    // A move event carries no button of its own; the held buttons passed in tell whether a drag is
    // under way.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, global, button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &event);
}

// The left widget starts 100 wide in a 400-wide frame, with minimums of 40 for it and 60 for the
// right side. A drag sets its width to 100 plus the pointer's movement, clamped between 40 and 400
// - BarWidth - 60. So +50 gives 150, -30 gives 70 and -500 gives 40.
TEST(SkinSplitterTest, DragSizesTheLeftWidgetWithinBothMinimums)
{
    QWidget frame;
    frame.resize(400, 300);
    auto *left = new QWidget(&frame);
    left->setFixedWidth(100);
    auto *bar = new SkinSplitter(left, &frame);
    bar->setMinimumWidths(40, 60);
    auto *layout = new QHBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(left);
    layout->addWidget(bar);
    layout->addWidget(new QWidget(&frame), 1);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_EQ(bar->width(), SkinSplitter::BarWidth);

    // Every drag starts from a widget 100 wide.
    struct Case { int dx; int width; };
    const Case cases[] = {
        {50, 150},                                 // follows the pointer
        {-30, 70},
        {-500, 40},                                // the widget's minimum
        {1000, 400 - SkinSplitter::BarWidth - 60}, // room kept right of the bar
    };
    for (const Case &c : cases) {
        left->setFixedWidth(100);
        SendMouse(bar, QEvent::MouseButtonPress, 500, Qt::LeftButton);
        SendMouse(bar, QEvent::MouseMove, 500 + c.dx, Qt::LeftButton);
        SendMouse(bar, QEvent::MouseButtonRelease, 500 + c.dx, Qt::NoButton);
        EXPECT_EQ(left->width(), c.width) << c.dx;
    }

    // Moving without the button held sizes nothing.
    left->setFixedWidth(100);
    // A press followed by a move that reports no held button must leave the width at 100.
    SendMouse(bar, QEvent::MouseButtonPress, 500, Qt::LeftButton);
    SendMouse(bar, QEvent::MouseMove, 560, Qt::NoButton);
    EXPECT_EQ(left->width(), 100);
}

} // namespace
