/*
 * Drives the game window through its board view, buttons and blink timer, with SkinMessageBox's
 * recorder swapped so each message is kept in messages instead of shown. Presses map to cells
 * through CentreOf. The computer's moves come from the random source given to the TFrmGobang
 * constructor, so an empty ScriptedRandom turns any unexpected computer move into a throw. The
 * tests cover the opening layout, which presses place stones, the win message and the blinking
 * five, computer-first openings, draws, painting, the single shared window in FrmGobang, Escape,
 * and 300 seeded random games.
 */
#include "GameTestSupport.h"

#include "game/Gobang.h"
#include "platform/SkinMessageBox.h"
#include "platform/SkinPanel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <random>

namespace {

// Pixel centre of a cell on the board view: cell (3, 5) is pressed at (112, 162).
QPoint CentreOf(BoardCell cell)
{
    return {25 * cell.x + 37, 25 * cell.y + 37};
}

class GobangWindow : public ::testing::Test
{
protected:
    // Every message the window raises during a test is appended here, so a test can count and
    // compare them.
    void SetUp() override
    {
        SkinMessageBox::SetRecorder([this](const SkinMessage &message) { messages.push_back(message); });
    }
    // Resetting the recorder keeps later code from calling a lambda that holds this fixture after
    // it is destroyed.
    void TearDown() override { SkinMessageBox::SetRecorder({}); }

    void Click(TFrmGobang &form, BoardCell cell, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(form.boardView(), button, {}, CentreOf(cell));
    }

    std::vector<SkinMessage> messages;
};

TEST_F(GobangWindow, OpensReadyToPlay)
{
    ScriptedRandom random({});
    TFrmGobang form(random.source());
    EXPECT_EQ(form.caption(), QStringLiteral("澄峰五子棋"));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form.captionButtons(), SkinForm::CloseButton);
    // The view's 591-pixel height holds the 25-pixel top panel, the grid, and the 60-pixel bottom
    // panel starting at y 531.
    EXPECT_EQ(form.boardView()->size(), QSize(539, 591));

    const auto *top = form.findChild<SkinPanel *>(QStringLiteral("Panel2"));
    const auto *bottom = form.findChild<SkinPanel *>(QStringLiteral("Panel1"));
    ASSERT_TRUE(top && bottom);
    EXPECT_EQ(top->geometry(), QRect(0, 0, 539, 25));
    EXPECT_EQ(bottom->geometry(), QRect(0, 531, 539, 60));
    const auto *user = form.findChild<QToolButton *>(QStringLiteral("BtnUser"));
    const auto *com = form.findChild<QToolButton *>(QStringLiteral("BtnCom"));
    ASSERT_TRUE(user && com);
    EXPECT_EQ(user->text(), QStringLiteral("用户先下"));
    EXPECT_EQ(user->geometry(), QRect(13, 2, 84, 22));
    EXPECT_EQ(com->text(), QStringLiteral("电脑先下"));
    EXPECT_EQ(com->geometry(), QRect(103, 2, 84, 22));
    EXPECT_FALSE(user->icon().isNull());
    EXPECT_FALSE(com->icon().isNull());
    const auto *banner = form.findChild<QLabel *>(QStringLiteral("Image1"));
    ASSERT_TRUE(banner);
    EXPECT_FALSE(banner->pixmap().isNull());

    EXPECT_EQ(form.shanShuoTimer()->interval(), 300);
    EXPECT_FALSE(form.shanShuoTimer()->isActive());
    EXPECT_FALSE(form.gameOver());
    // A new window starts with all 400 cells of the 20 by 20 board empty.
    EXPECT_EQ(form.board().CountOf(EmptyCell), 400);
}

// Each press lands in the cell under it: (100, 150) and (124, 174) both fall in (3, 5), (10, 110)
// falls in (0, 3), and (524, 524) falls in (19, 19). Every accepted press is answered by one
// computer stone.
TEST_F(GobangWindow, AnyButtonPlacesTheUserStoneUnderThePress)
{
    struct Case
    {
        Qt::MouseButton button;
        QPoint press;
        BoardCell cell;
    };
    const Case cases[] = {
        {Qt::LeftButton, {100, 150}, {3, 5}},
        {Qt::RightButton, {124, 174}, {3, 5}},
        {Qt::MiddleButton, {10, 110}, {0, 3}}, // left of the grid
        {Qt::LeftButton, {524, 524}, {19, 19}},
    };
    for (const Case &c : cases) {
        ScriptedRandom random({0, 0}); // the computer's reply goes to (5, 5)
        TFrmGobang form(random.source());
        QTest::mouseClick(form.boardView(), c.button, {}, c.press);
        EXPECT_EQ(form.board().at(c.cell.x, c.cell.y), UserStone) << c.press.x() << "," << c.press.y();
        EXPECT_EQ(form.board().CountOf(UserStone), 1);
        EXPECT_EQ(form.board().at(5, 5), ComputerStone);
        EXPECT_EQ(form.board().CountOf(ComputerStone), 1);
    }
    // No case wins or fills the board, so no message is raised.
    EXPECT_TRUE(messages.empty());
}

// These presses fall outside the cells: x 0, x 530, y 527 and (538, 529). The panels' own presses
// must not reach the board either.
TEST_F(GobangWindow, PressesOffTheCellsOrOnAStoneChangeNothing)
{
    ScriptedRandom random({}); // any computer move would throw and be reported
    TFrmGobang form(random.source());
    for (QPoint press : {QPoint(0, 100), QPoint(530, 100), QPoint(100, 527), QPoint(538, 529)})
        QTest::mouseClick(form.boardView(), Qt::LeftButton, {}, press);
    // The panels over the board's top and bottom edges take their own presses.
    for (const char *name : {"Panel2", "Panel1", "Image1"}) {
        auto *widget = form.findChild<QWidget *>(QLatin1String(name));
        ASSERT_TRUE(widget) << name;
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(300, 10));
    }
    EXPECT_EQ(form.board().CountOf(EmptyCell), 400);

    // A stone set directly on the board; pressing it must neither replace it nor start a computer
    // reply, which the zero draw count confirms.
    form.board().set(7, 7, ComputerStone);
    Click(form, {7, 7});
    EXPECT_EQ(form.board().at(7, 7), ComputerStone);
    EXPECT_EQ(form.board().CountOf(EmptyCell), 399);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(*random.drawn, 0u);
}

// After a win: message, game over, and the five alternates blank (first tick) and shown in the
// winner's colour until a button starts a new game.
TEST_F(GobangWindow, AWinShowsItsMessageThenBlinksTheFive)
{
    struct Case
    {
        const char *name;
        Stones stones;
        BoardCell click;
        std::vector<int> draws;
        QString caption, text;
        std::uint8_t winner;
        std::vector<BoardCell> five;
        int dir;
    };
    // In the third case the user's press at (0, 0) is not the win; the computer's reply at (10, 9)
    // completes the column above its four, so the recorded five starts at (10, 9). Its two draws
    // are the default candidate the move consumes.
    const Case cases[] = {
        {"user completes a row", {Line(5, 5, 1, 4), {}}, {9, 5}, {}, TFrmGobang::UserWinsCaption,
         TFrmGobang::UserWinsText, UserStone, Line(5, 5, 1, 5), 1},
        {"user completes a rising diagonal", {{{7, 3}, {6, 4}, {4, 6}, {3, 7}}, {}}, {5, 5}, {},
         TFrmGobang::UserWinsCaption, TFrmGobang::UserWinsText, UserStone, Line(7, 3, 4, 5), 4},
        {"computer completes a column", {{}, Line(10, 10, 3, 4)}, {0, 0}, {0, 0}, TFrmGobang::ComputerWinsCaption,
         TFrmGobang::ComputerWinsText, ComputerStone, Line(10, 9, 3, 5), 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        ScriptedRandom random(c.draws);
        TFrmGobang form(random.source());
        for (const BoardCell &cell : c.stones.user)
            form.board().set(cell.x, cell.y, UserStone);
        for (const BoardCell &cell : c.stones.computer)
            form.board().set(cell.x, cell.y, ComputerStone);
        Click(form, c.click);

        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].caption, c.caption);
        EXPECT_EQ(messages[0].text, c.text);
        EXPECT_EQ(messages[0].icon, SkinMessageIcon::Information);
        EXPECT_TRUE(form.gameOver());
        EXPECT_TRUE(form.shanShuoTimer()->isActive());
        // The recorded start is the five's first cell as Line gives it: for the rising diagonal,
        // (7, 3), the cell with the smallest y.
        EXPECT_EQ(BoardCell(form.board().FLineX, form.board().FLineY), c.five.front());
        EXPECT_EQ(form.board().FLineDir, c.dir);

        auto fiveHolds = [&](std::uint8_t value) {
            for (const BoardCell &cell : c.five)
                if (form.board().at(cell.x, cell.y) != value)
                    return false;
            return true;
        };
        // Stones on the board at the win; the blink steps below must not change this apart from
        // the five cells they blank.
        const int stones = 400 - form.board().CountOf(EmptyCell);
        // Odd ticks blank the five and even ticks restore it in the winner's colour; blinkHidden
        // follows as 1 and 0.
        for (int tick = 1; tick <= 4; ++tick) {
            form.ShanShuoTimerTimer();
            const bool hidden = tick % 2 == 1;
            EXPECT_EQ(form.blinkHidden(), hidden ? 1 : 0) << "tick " << tick;
            EXPECT_TRUE(fiveHolds(hidden ? EmptyCell : c.winner)) << "tick " << tick;
            // Clicks do nothing meanwhile, on the blanked five or elsewhere.
            Click(form, c.five[2]);
            Click(form, {18, 1});
            // Blanked, the five's cells count as empty, so the stone count drops by exactly 5. Any
            // press that placed a stone would show as an extra change.
            EXPECT_EQ(400 - form.board().CountOf(EmptyCell), stones - (hidden ? 5 : 0)) << "tick " << tick;
        }
        EXPECT_EQ(messages.size(), 1u);

        // A new game from BtnUser stops the timer, clears the blink state and empties the board.
        QTest::mouseClick(form.findChild<QToolButton *>(QStringLiteral("BtnUser")), Qt::LeftButton);
        EXPECT_FALSE(form.gameOver());
        EXPECT_FALSE(form.shanShuoTimer()->isActive());
        EXPECT_EQ(form.blinkHidden(), 0);
        EXPECT_EQ(form.board().CountOf(EmptyCell), 400);
    }
}

TEST_F(GobangWindow, ComputerFirstPutsOneWhiteStoneRowFromTheFirstDraw)
{
    struct Case
    {
        int first, second;
        BoardCell cell;
    };
    // The first draw gives the row and the second the column, each plus 5: draws 2 and 7 put the
    // stone at column 12, row 7.
    for (const Case &c : {Case{2, 7, {12, 7}}, Case{0, 0, {5, 5}}, Case{9, 0, {5, 14}}}) {
        ScriptedRandom random({c.first, c.second});
        TFrmGobang form(random.source());
        form.board().set(1, 1, UserStone); // a game under way is discarded
        QTest::mouseClick(form.findChild<QToolButton *>(QStringLiteral("BtnCom")), Qt::LeftButton);
        EXPECT_EQ(form.board().at(c.cell.x, c.cell.y), ComputerStone);
        EXPECT_EQ(form.board().CountOf(EmptyCell), 399);
        EXPECT_FALSE(form.gameOver());
    }
}

// The board fills without a five, on the user's stone or on the computer's reply.
TEST_F(GobangWindow, AFullBoardEndsInADraw)
{
    struct Case
    {
        const char *name;
        std::vector<BoardCell> holes; // the first is clicked; the computer fills the second
    };
    // Each hole is refilled with the colour NoFiveFill gave it: (0, 0) becomes a user stone and
    // (0, 1) a computer stone. The full board therefore still has no five, and the computer must
    // take its hole with no draws scripted.
    for (const Case &c : {Case{"user fills the board", {{0, 0}}}, Case{"computer fills the board", {{0, 0}, {0, 1}}}}) {
        SCOPED_TRACE(c.name);
        messages.clear();
        ScriptedRandom random({});
        TFrmGobang form(random.source());
        for (int x = 0; x < GobangBoard::Size; ++x)
            for (int y = 0; y < GobangBoard::Size; ++y)
                form.board().set(x, y, NoFiveFill(x, y));
        for (const BoardCell &hole : c.holes)
            form.board().set(hole.x, hole.y, EmptyCell);
        Click(form, c.holes.front());

        EXPECT_FALSE(form.board().HasEmptyCell());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].caption, QStringLiteral("提示"));
        EXPECT_EQ(messages[0].text, QStringLiteral("平局"));
        EXPECT_TRUE(form.gameOver());
        // A draw has no five to blink, so the timer stays off.
        EXPECT_FALSE(form.shanShuoTimer()->isActive());
    }
}

TEST_F(GobangWindow, PaintsStonesLinesAndBoardColour)
{
    ScriptedRandom random({});
    TFrmGobang form(random.source());
    form.board().set(3, 5, UserStone);
    form.board().set(4, 5, ComputerStone);
    const QImage image = form.boardView()->grab().toImage();
    // The board background colour, expected wherever no stone or grid line is painted.
    const QColor board(200, 200, 0);
    struct Probe
    {
        QPoint at;
        QColor colour;
    };
    const Probe probes[] = {
        {CentreOf({3, 5}), Qt::black},
        {CentreOf({3, 5}) + QPoint(10, 0), Qt::black}, // a disc about 23 pixels across
        {CentreOf({4, 5}), Qt::white},
        {CentreOf({4, 5}) - QPoint(0, 10), Qt::white},
        {CentreOf({5, 5}), board},
        {{25, 300}, Qt::black},  // first vertical line
        {{525, 300}, Qt::black}, // last vertical line
        {{300, 525}, Qt::black}, // last horizontal line
        {{300, 528}, board},     // strip below the grid
        {{10, 300}, board},
    };
    for (const Probe &p : probes)
        EXPECT_EQ(image.pixelColor(p.at), p.colour) << p.at.x() << "," << p.at.y();
}

TEST_F(GobangWindow, OneWindowAtATimeFreedWhenClosed)
{
    // ShowGobangForm keeps a single window in FrmGobang; a second call must return the same window
    // rather than open another.
    ShowGobangForm();
    ASSERT_TRUE(FrmGobang);
    const QPointer<TFrmGobang> first = FrmGobang;
    EXPECT_TRUE(first->isVisible());
    ShowGobangForm();
    EXPECT_EQ(FrmGobang, first);

    // Closing clears FrmGobang at once, while the window object itself goes only when the deferred
    // delete is delivered.
    FrmGobang->close();
    EXPECT_FALSE(FrmGobang);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);

    // A window opened after the old one is freed starts a fresh, empty game.
    ShowGobangForm();
    ASSERT_TRUE(FrmGobang);
    EXPECT_EQ(FrmGobang->board().CountOf(EmptyCell), 400);
    FrmGobang->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(FrmGobang);
}

TEST_F(GobangWindow, EscapeClosesTheWindow)
{
    ShowGobangForm();
    ASSERT_TRUE(FrmGobang);
    const QPointer<TFrmGobang> window = FrmGobang;
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The key goes to the focused child if there is one, as a real key press would.
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : window.data(), Qt::Key_Escape);
    EXPECT_FALSE(FrmGobang);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}

// Seeded games against a player that presses a random empty cell: each computer move takes one
// empty cell, and every game ends with one message, in a win or a draw.
TEST_F(GobangWindow, RandomGamesEndInAWinOrADraw)
{
    int userWins = 0;
    int computerWins = 0;
    int draws = 0;
    for (unsigned seed = 0; seed < 300; ++seed) {
        SCOPED_TRACE(seed);
        messages.clear();
        std::mt19937 engine(seed);
        // The engine is copied into a mutable lambda, so each game's computer draws come from its
        // own seeded stream.
        TFrmGobang form([engine](int range) mutable { return std::uniform_int_distribution<int>(0, range - 1)(engine); });
        // A separate engine with a shifted seed chooses the player's presses, independent of the
        // computer's draws.
        std::mt19937 player(seed + 7919);
        // On odd seeds the computer opens, and its first stone must lie in the central block,
        // columns and rows 5 to 14.
        if (seed % 2 == 1) {
            form.BtnComClick();
            ASSERT_EQ(form.board().CountOf(ComputerStone), 1);
            for (int x = 0; x < GobangBoard::Size; ++x)
                for (int y = 0; y < GobangBoard::Size; ++y)
                    if (form.board().at(x, y) == ComputerStone) {
                        EXPECT_TRUE(x >= 5 && x <= 14 && y >= 5 && y <= 14) << x << "," << y;
                    }
        }
        int presses = 0;
        while (!form.gameOver()) {
            // The board has 400 cells, so a game still running after 399 presses cannot be placing
            // a stone each turn.
            ASSERT_LT(++presses, 400);
            std::vector<BoardCell> empty;
            for (int x = 0; x < GobangBoard::Size; ++x)
                for (int y = 0; y < GobangBoard::Size; ++y)
                    if (form.board().at(x, y) == EmptyCell)
                        empty.push_back({x, y});
            ASSERT_FALSE(empty.empty());
            const BoardCell cell = empty[std::uniform_int_distribution<std::size_t>(0, empty.size() - 1)(player)];
            const GobangBoard before = form.board();
            const QPoint at = CentreOf(cell);
            form.FormMouseDown(at.x(), at.y());

            EXPECT_EQ(form.board().at(cell.x, cell.y), UserStone);
            // Counts the cells, other than the pressed one, that changed during this press; each
            // must go from empty to a computer stone.
            int placed = 0;
            for (int x = 0; x < GobangBoard::Size; ++x) {
                for (int y = 0; y < GobangBoard::Size; ++y) {
                    if (BoardCell{x, y} == cell || form.board().at(x, y) == before.at(x, y))
                        continue;
                    ++placed;
                    EXPECT_EQ(before.at(x, y), EmptyCell);
                    EXPECT_EQ(form.board().at(x, y), ComputerStone);
                }
            }
            // The computer answers every move that neither won nor filled the board.
            const bool endedOnUserMove = form.gameOver() && placed == 0;
            ASSERT_EQ(placed, endedOnUserMove ? 0 : 1);
        }
        ASSERT_EQ(messages.size(), 1u);
        GobangBoard probe = form.board();
        // A draw message needs a full board without a five; any other message must name the winner
        // that CheckWin finds and start the blink timer.
        if (messages[0].text == TFrmGobang::DrawText) {
            EXPECT_FALSE(probe.HasEmptyCell());
            EXPECT_FALSE(probe.CheckWin());
            ++draws;
        } else {
            ASSERT_TRUE(probe.CheckWin());
            EXPECT_EQ(messages[0].text, probe.FWinner == UserStone ? TFrmGobang::UserWinsText : TFrmGobang::ComputerWinsText);
            ++(probe.FWinner == UserStone ? userWins : computerWins);
            EXPECT_TRUE(form.shanShuoTimer()->isActive());
        }
    }
    EXPECT_EQ(userWins + computerWins + draws, 300);
    // Every game must end in a counted result, and the computer must win at least one of the 300.
    EXPECT_GT(computerWins, 0);
}

} // namespace
