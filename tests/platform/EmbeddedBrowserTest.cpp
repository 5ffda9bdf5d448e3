#include "platform/EmbeddedBrowser.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

TEST(EmbeddedBrowser, SwallowsPrintAndNewWindowKeys)
{
    const struct
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool swallowed;
    } cases[] = {
        {Qt::Key_P, Qt::ControlModifier, true},
        {Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier, true},
        {Qt::Key_P, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, true},
        {Qt::Key_P, Qt::NoModifier, false},
        {Qt::Key_P, Qt::ShiftModifier, false},
        {Qt::Key_N, Qt::ControlModifier, true},
        {Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier, false},
        {Qt::Key_N, Qt::NoModifier, false},
        {Qt::Key_C, Qt::ControlModifier, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EmbeddedBrowser::IsSwallowedKey(c.key, c.modifiers), c.swallowed)
            << c.key << " " << c.modifiers.toInt();
}

QVariant RunScript(QWebEngineView *view, const QString &script)
{
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, QWebEngineScript::MainWorld, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 20000))
        return QStringLiteral("<no answer>");
    return result;
}

// One engine start for all page checks: it is the slow part.
TEST(EmbeddedBrowser, LoadsPagesWithItsSettings)
{
    EmbeddedBrowser browser;
    EXPECT_FALSE(browser.HasView()); // nothing heavy before the first page
    browser.resize(400, 300);
    browser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    browser.SetSilent(true);
    browser.SetDontUseScrollBars(true);
    QSignalSpy finished(&browser, &EmbeddedBrowser::LoadFinished);

    // A tall page, a script dialog that must not block, text that must not be selectable.
    const QString page = QStringLiteral(
        "data:text/html,<html><body><p id='t'>text</p><div style='height:3000px'></div>"
        "<script>alert('hi');confirm('ok?');document.title='ready'</script></body></html>");
    browser.Navigate(page);
    EXPECT_EQ(browser.LastNavigatedUrl(), page);
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    QWebEngineView *view = browser.View();
    EXPECT_EQ(view->title(), QStringLiteral("ready"));
    EXPECT_EQ(view->contextMenuPolicy(), Qt::NoContextMenu);
    const QString scrollBarWidth = QStringLiteral("window.innerWidth - document.documentElement.clientWidth");
    EXPECT_EQ(RunScript(view, scrollBarWidth).toInt(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(
        RunScript(view, QStringLiteral("getComputedStyle(document.getElementById('t')).userSelect")).toString(),
        QStringLiteral("none"), 10000);

    // The next page shows its scroll bars.
    browser.SetDontUseScrollBars(false);
    browser.Navigate(page + QStringLiteral("<!-- detail -->"));
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_GT(RunScript(view, scrollBarWidth).toInt(), 0);
}

TEST(EmbeddedBrowser, TheWarmedViewServesTheFirstBrowserAndTheCursorIsBusyWhileItLoads)
{
    EmbeddedBrowser::WarmUp();
    ASSERT_TRUE(QTest::qWaitFor(&EmbeddedBrowser::WarmedUp, 60000));

    EmbeddedBrowser browser;
    browser.resize(400, 300);
    browser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    browser.SetSilent(true);
    QWebEngineView *view = browser.View();
    EXPECT_EQ(view->parentWidget(), &browser);
    EXPECT_FALSE(EmbeddedBrowser::WarmedUp()) << "the warmed view is taken once";

    QSignalSpy finished(&browser, &EmbeddedBrowser::LoadFinished);
    browser.ShowBusyUntilLoaded();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "nothing loading, nothing busy";
    browser.Navigate(QStringLiteral("data:text/html,<script>alert('hi');document.title='ready'</script>"));
    EXPECT_TRUE(browser.IsLoading());
    browser.ShowBusyUntilLoaded();
    browser.ShowBusyUntilLoaded();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_FALSE(browser.IsLoading());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "one busy cursor, restored once";
    // The page scripts and dialog rules apply to the warmed view too.
    QTRY_COMPARE_WITH_TIMEOUT(view->title(), QStringLiteral("ready"), 10000);
}

} // namespace
