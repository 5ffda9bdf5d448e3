/*
 * Tests DataGrid, a Qt table widget addressed as (col, row), where row 0 and column 0 are fixed
 * header cells and data cell (c, r) sits at model index (r - 1, c - 1). Two fixtures drive it. One
 * is a bare 4 by 4 grid that records every CellValueChanged notice in order and can forward it to
 * a per-test hook. The other places a grid between two line edits of one window and types into
 * whatever widget has the focus. The cases check which writes report a change, how
 * BeginUpdate/EndUpdate brackets hold back reports and merge view updates, how resizing keeps
 * cells in place, and how locks and the CellCanEdit veto decide editing. They also cover keyboard
 * movement, focus framing, clipboard copy, cut and paste, column settings and Clear.
 */
#include "platform/DataGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using Cell = std::pair<int, int>;

class DataGridTest : public ::testing::Test
{
protected:
    // Counts include the fixed column and row, so the model sees 3 by 3. Each notice is appended
    // to changes before onChange runs, so a hook that writes cells or throws still leaves the
    // first report recorded.
    void SetUp() override
    {
        grid.SetColCount(4);
        grid.SetRowCount(4);
        QObject::connect(&grid, &DataGrid::CellValueChanged, [this](int col, int row) {
            changes.emplace_back(col, row);
            if (onChange)
                onChange(col, row);
        });
    }

    DataGrid grid;
    // Every reported (col, row) in delivery order; tests compare it whole to prove both which
    // writes reported and which did not.
    std::vector<Cell> changes;
    // Optional hook run inside delivery; null means nothing beyond recording.
    std::function<void(int, int)> onChange;
};

TEST_F(DataGridTest, FixedRowAndColumnCountAndAddressing)
{
    EXPECT_EQ(grid.ColCount(), 4);
    EXPECT_EQ(grid.RowCount(), 4);
    // Column 0 becomes the vertical header, so 4 grid columns give 3 model columns.
    EXPECT_EQ(grid.model()->columnCount(), 3);
    grid.SetCellText(0, 0, QStringLiteral("corner"));
    grid.SetCellText(2, 0, QStringLiteral("title"));
    grid.SetCellText(0, 3, QStringLiteral("7"));
    grid.SetCellText(3, 1, QStringLiteral("data"));
    EXPECT_EQ(grid.CellText(2, 0), QStringLiteral("title"));
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("title"));
    EXPECT_EQ(grid.CellText(0, 3), QStringLiteral("7"));
    EXPECT_EQ(grid.model()->index(0, 2).data().toString(), QStringLiteral("data"));
    EXPECT_EQ(grid.CellText(3, 1), QStringLiteral("data"));
    // Column 4 is past the last column and reads back empty rather than failing.
    EXPECT_TRUE(grid.CellText(4, 1).isEmpty());
    // Header cells are not data cells: writing them reports nothing.
    EXPECT_EQ(changes, (std::vector<Cell>{{3, 1}}));
    // Fixed column and fixed row cells are never editable.
    EXPECT_FALSE(grid.CanEditCell(0, 1));
    EXPECT_FALSE(grid.CanEditCell(1, 0));
}

// Brackets nest: the inner EndUpdate leaves the outer one open, so (2, 3) is still unreported.
// Writes made inside a bracket are never reported, not even when it closes; only (1, 1) and (3, 3)
// show up.
TEST_F(DataGridTest, ValueChangedOnlyForRealChangesOutsideTheBracket)
{
    grid.SetCellText(1, 1, QStringLiteral("a"));
    grid.SetCellText(1, 1, QStringLiteral("a")); // same text: no change
    grid.SetCellBgColor(1, 1, Qt::yellow);       // style only: no change
    grid.SetCellLocked(1, 1, true);
    grid.BeginUpdate();
    grid.BeginUpdate();
    grid.SetCellText(2, 2, QStringLiteral("b"));
    grid.EndUpdate();
    grid.SetCellText(2, 3, QStringLiteral("c")); // still inside the outer bracket
    grid.EndUpdate();
    grid.SetCellText(3, 3, QStringLiteral("d"));
    EXPECT_EQ(changes, (std::vector<Cell>{{1, 1}, {3, 3}}));
    EXPECT_EQ(grid.CellText(2, 3), QStringLiteral("c"));
}

// Cells written inside the bracket reach the view in one notice when it closes, not one each.
TEST_F(DataGridTest, TheViewHearsOfTheBracketsWritesOnceAtTheEnd)
{
    QSignalSpy spy(grid.model(), &QAbstractItemModel::dataChanged);
    grid.BeginUpdate();
    // 1001 rows give data rows 1 to 1000, which are view rows 0 to 999.
    grid.SetRowCount(1001);
    for (int row = 1; row < grid.RowCount(); ++row) {
        grid.SetCellText(1, row, QString::number(row));
        grid.SetCellBgColor(2, row, Qt::yellow);
        grid.SetCellLocked(3, row, true);
    }
    EXPECT_EQ(spy.count(), 0);
    grid.EndUpdate();
    // Text, colour and lock writes across the whole loop merge into a single dataChanged.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toModelIndex(), grid.model()->index(0, 0));
    // The notice spans the written area: data columns 1 to 3 and rows 1 to 1000 map to view (0, 0)
    // through (999, 2).
    EXPECT_EQ(spy[0][1].toModelIndex(), grid.model()->index(999, 2));
    EXPECT_EQ(grid.model()->index(999, 0).data().toString(), QStringLiteral("1000"));
    // Locking inside the bracket already takes effect on the item flags when it closes.
    EXPECT_FALSE(grid.model()->flags(grid.model()->index(999, 2)) & Qt::ItemIsEditable);
    EXPECT_TRUE(changes.empty());

    // Outside the bracket each write is its own notice; a bracket without writes sends none.
    grid.SetCellText(2, 5, QStringLiteral("x"));
    grid.BeginUpdate();
    grid.EndUpdate();
    ASSERT_EQ(spy.count(), 2);
    // Cell (2, 5) is view index (4, 1), and the empty bracket added no second range.
    EXPECT_EQ(spy[1][0].toModelIndex(), grid.model()->index(4, 1));
    EXPECT_EQ(spy[1][1].toModelIndex(), grid.model()->index(4, 1));
}

// Columns and rows added or dropped around existing cells leave every other cell, with its
// style, where it was; cells that come back start empty.
TEST_F(DataGridTest, ResizingKeepsTheOtherCellsInPlace)
{
    grid.SetCellText(1, 1, QStringLiteral("a"));
    grid.SetCellText(3, 3, QStringLiteral("z"));
    grid.SetCellLocked(3, 3, true);
    grid.SetCellBgColor(2, 3, Qt::yellow);
    grid.SetCellText(2, 0, QStringLiteral("title"));
    grid.SetCellText(0, 2, QStringLiteral("label"));
    changes.clear();

    // Widening keeps every cell, header text and style; the new columns 4 and 5 start empty,
    // unlocked and with an invalid colour.
    grid.SetColCount(6);
    EXPECT_EQ(grid.CellText(1, 1), QStringLiteral("a"));
    EXPECT_EQ(grid.CellText(3, 3), QStringLiteral("z"));
    EXPECT_TRUE(grid.CellLocked(3, 3));
    EXPECT_EQ(grid.CellBgColor(2, 3), QColor(Qt::yellow));
    EXPECT_EQ(grid.CellText(2, 0), QStringLiteral("title"));
    EXPECT_EQ(grid.CellText(0, 2), QStringLiteral("label"));
    EXPECT_TRUE(grid.CellText(5, 3).isEmpty());
    EXPECT_FALSE(grid.CellLocked(5, 3));
    EXPECT_FALSE(grid.CellBgColor(4, 3).isValid());

    grid.SetColCount(3);
    // Shrinking to 3 dropped column 3, so growing back to 4 brings (3, 3) back without its text or
    // lock, while column 2 keeps its colour.
    grid.SetColCount(4);
    EXPECT_EQ(grid.CellText(1, 1), QStringLiteral("a"));
    EXPECT_EQ(grid.CellBgColor(2, 3), QColor(Qt::yellow));
    EXPECT_TRUE(grid.CellText(3, 3).isEmpty());
    EXPECT_FALSE(grid.CellLocked(3, 3));
    EXPECT_TRUE(grid.CellText(3, 0).isEmpty());

    grid.SetRowCount(2);
    // Rows 2 and 3 are dropped and return empty. This removes the colour at (2, 3) and the
    // fixed-column label at (0, 2).
    grid.SetRowCount(4);
    EXPECT_EQ(grid.CellText(1, 1), QStringLiteral("a"));
    EXPECT_FALSE(grid.CellBgColor(2, 3).isValid());
    EXPECT_TRUE(grid.CellText(0, 2).isEmpty());
    // With its label gone, the header of view row 1 shows the row number 2.
    EXPECT_EQ(grid.model()->headerData(1, Qt::Vertical).toString(), QStringLiteral("2"));
    // Neither resizing nor dropping cells reports a change.
    EXPECT_TRUE(changes.empty());
}

TEST_F(DataGridTest, CellsWrittenWhileHandlingAChangeReportNothing)
{
    // The hook writes two more cells while the first notice is still being delivered; only (1, 1)
    // is recorded.
    onChange = [this](int, int row) {
        grid.SetCellText(3, row, QStringLiteral("result"));
        grid.SetCellText(3, row + 1, QStringLiteral("other"));
    };
    grid.SetCellText(1, 1, QStringLiteral("x"));
    EXPECT_EQ(changes, (std::vector<Cell>{{1, 1}}));
    EXPECT_EQ(grid.CellText(3, 1), QStringLiteral("result"));
    EXPECT_EQ(grid.CellText(3, 2), QStringLiteral("other"));

    // Delivery ends with the handler, even when it throws.
    onChange = [](int, int) { throw std::runtime_error("division by zero"); };
    // The handler's exception propagates out of SetCellText to the caller.
    EXPECT_THROW(grid.SetCellText(1, 2, QStringLiteral("y")), std::runtime_error);
    onChange = nullptr;
    grid.SetCellText(1, 3, QStringLiteral("z"));
    // The write after the throw is reported again, so the in-delivery state was reset when the
    // handler threw.
    EXPECT_EQ(changes, (std::vector<Cell>{{1, 1}, {1, 2}, {1, 3}}));
}

TEST_F(DataGridTest, UserEditReportsTheStoredValueAndLockedCellsRefuseEditors)
{
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QString seen;
    // Reads the text during the notice, proving the committed value is stored before the report
    // goes out.
    onChange = [&](int col, int row) { seen = grid.CellText(col, row); };

    grid.setCurrentCell(0, 1); // cell (2, 1)
    grid.setFocus();
    // Typing a character opens the editor seeded with that character, so adding "2" gives "42".
    QTest::keyClick(&grid, Qt::Key_4);
    auto *editor = grid.findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("2"));
    QTest::keyClick(editor, Qt::Key_Return); // commits through the event queue
    // The commit arrives through queued events, so the test waits instead of checking at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !changes.empty(); }));
    EXPECT_EQ(changes, (std::vector<Cell>{{2, 1}}));
    EXPECT_EQ(seen, QStringLiteral("42"));

    grid.SetCellLocked(2, 2, true);
    EXPECT_TRUE(grid.CellLocked(2, 2));
    EXPECT_FALSE(grid.CellLocked(2, 3));
    EXPECT_FALSE(grid.CanEditCell(2, 2));
    // A locked cell can still become current, but edit() opens no editor on it.
    grid.setCurrentCell(1, 1); // locked cell (2, 2): selectable
    EXPECT_EQ(grid.currentRow(), 1);
    grid.edit(grid.model()->index(1, 1));
    EXPECT_EQ(grid.indexWidget(grid.model()->index(1, 1)), nullptr);

    // The can-edit event vetoes unlocked cells too.
    QObject::connect(&grid, &DataGrid::CellCanEdit, [](int col, int, bool &allow) { allow = col != 3; });
    EXPECT_TRUE(grid.CanEditCell(1, 3));
    EXPECT_FALSE(grid.CanEditCell(3, 3));
    grid.edit(grid.model()->index(2, 2));
    EXPECT_EQ(grid.indexWidget(grid.model()->index(2, 2)), nullptr);
    // View (2, 0) is cell (1, 3), which is neither locked nor vetoed, so an editor opens.
    grid.edit(grid.model()->index(2, 0));
    EXPECT_NE(grid.indexWidget(grid.model()->index(2, 0)), nullptr);
    // Opening or refusing editors reports nothing; only the earlier commit counts.
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(DataGridTest, EnterMovesDownAndTheEditorKeepsTheColumnsAlignment)
{
    // Grid column 2 is view column 1, the column the editor later opens in.
    grid.SetColAlignment(2, Qt::AlignRight);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.setFocus();

    // Outside the editor: down one row per Enter, keypad Enter too, and no further than the last.
    grid.setCurrentCell(0, 1);
    QTest::keyClick(&grid, Qt::Key_Return);
    EXPECT_EQ(std::pair(grid.currentRow(), grid.currentColumn()), std::pair(1, 1));
    QTest::keyClick(&grid, Qt::Key_Enter, Qt::KeypadModifier);
    // Rows 1 to 3 are view rows 0 to 2, so the second Enter stays on the last row.
    QTest::keyClick(&grid, Qt::Key_Return);
    EXPECT_EQ(grid.currentRow(), 2);
    EXPECT_TRUE(changes.empty());

    // In the editor: the text stands right as the column does, Enter commits it and moves down.
    grid.setCurrentCell(0, 1);
    QTest::keyClick(&grid, Qt::Key_7);
    auto *editor = grid.findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    // The editor copies the column's horizontal alignment.
    EXPECT_EQ(editor->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QTest::keyClick(editor, Qt::Key_Return);
    // The commit and the move down happen through queued events, so the test waits for the row to
    // change.
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid.currentRow() == 1; }));
    EXPECT_EQ(grid.CellText(2, 1), QStringLiteral("7"));
    EXPECT_EQ(grid.currentColumn(), 1);

    // Escape throws the text away and stays.
    QTest::keyClick(&grid, Qt::Key_8);
    editor = grid.findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    // Escape discards the typed "8": cell (2, 2) stays empty and the current row does not change.
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.currentRow(), 1);
    EXPECT_EQ(grid.CellText(2, 2), QString());
}

// A grid between two edits of one window, its cell (1, 1) current.
class DataGridKeyboardTest : public ::testing::Test
{
protected:
    // The grid is 3 by 4, so the view is 2 columns by 3 rows. View (0, 1) is the locked cell (2,
    // 1) and view (1, 1) is cell (2, 2), which the veto refuses. Current view (0, 0) is cell (1,
    // 1).
    void SetUp() override
    {
        before = new QLineEdit(&window);
        grid = new DataGrid(&window);
        after = new QLineEdit(&window);
        // Separate positions keep the three widgets from overlapping on screen.
        grid->setGeometry(0, 30, 300, 120);
        after->move(0, 160);
        grid->SetColCount(3);
        grid->SetRowCount(4);
        grid->SetCellText(2, 1, QStringLiteral("17.0"));
        grid->SetCellText(2, 2, QStringLiteral("114.0"));
        grid->SetCellText(2, 3, QStringLiteral("21.3"));
        grid->SetCellLocked(2, 1, true);
        QObject::connect(grid, &DataGrid::CellCanEdit, [](int, int row, bool &allow) { allow = row != 2; });
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        grid->setFocus();
        grid->setCurrentCell(0, 0);
    }

    // Sends to the focused widget, so once an editor opens later keys go to it rather than the
    // grid.
    static void Key(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

    QWidget window;
    QLineEdit *before = nullptr;
    DataGrid *grid = nullptr;
    QLineEdit *after = nullptr;
};

TEST_F(DataGridKeyboardTest, TabLeavesTheGridFromACellAndFromTheEditor)
{
    struct TabCase
    {
        const char *typed; // opens the editor with this text first; empty: none
        Qt::Key key;
        bool forward;
    };
    const TabCase cases[] = {{"", Qt::Key_Tab, true}, {"", Qt::Key_Backtab, false},
                             {"5", Qt::Key_Tab, true}, {"6", Qt::Key_Backtab, false}};
    for (const TabCase &c : cases) {
        SCOPED_TRACE(c.typed);
        grid->setFocus();
        grid->setCurrentCell(0, 0);
        const QString typed = QString::fromLatin1(c.typed);
        // With nothing typed the cell must keep its text; otherwise the typed text must have been
        // committed before focus left.
        const QString kept = typed.isEmpty() ? grid->CellText(1, 1) : typed;
        for (const QChar ch : typed)
            QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
        Key(c.key);
        // Tab moves to the following edit and Backtab to the preceding one, from the cell and from
        // an open editor.
        EXPECT_EQ(QApplication::focusWidget(), c.forward ? static_cast<QWidget *>(after) : before);
        EXPECT_EQ(grid->CellText(1, 1), kept);
        // No editor may be left open on the cell after focus leaves.
        EXPECT_EQ(grid->indexWidget(grid->model()->index(0, 0)), nullptr);
        EXPECT_EQ(std::pair(grid->currentRow(), grid->currentColumn()), std::pair(0, 0));
    }
}

TEST_F(DataGridKeyboardTest, ArrowsMoveBetweenCellsAndKeysOnUneditableCellsDoNothing)
{
    struct Step
    {
        Qt::Key key;
        int row, column; // current cell afterwards, in the view's terms
    };
    // The locked "17.0" and the refused "114.0" lie where typing "1" would search.
    const Step steps[] = {{Qt::Key_Right, 0, 1}, {Qt::Key_1, 0, 1}, {Qt::Key_Down, 1, 1},
                          {Qt::Key_1, 1, 1},     {Qt::Key_2, 1, 1}, {Qt::Key_Left, 1, 0},
                          {Qt::Key_Left, 1, 0},  {Qt::Key_Up, 0, 0}};
    for (const Step &step : steps) {
        SCOPED_TRACE(static_cast<int>(&step - steps));
        Key(step.key);
        EXPECT_EQ(std::pair(grid->currentRow(), grid->currentColumn()), std::pair(step.row, step.column));
        // Focus never leaves the grid, so no editor opened on the uneditable cells.
        EXPECT_EQ(QApplication::focusWidget(), grid);
    }
    EXPECT_EQ(grid->CellText(2, 1), QStringLiteral("17.0"));
    EXPECT_EQ(grid->CellText(2, 2), QStringLiteral("114.0"));
}

// The keyboard user sees which cell typing goes to: the current cell wears a frame while
// the grid has the focus, and only then.
TEST_F(DataGridKeyboardTest, TheFocusedGridFramesItsCurrentCell)
{
    // Samples the midpoints of all four edges of the cell's rectangle in a grab of the viewport;
    // all four must have the frame colour.
    const auto framed = [this](int row, int column) {
        const QRect cell = grid->visualRect(grid->model()->index(row, column));
        const QImage shot = grid->viewport()->grab().toImage();
        const QPoint edges[] = {{cell.left(), cell.center().y()}, {cell.right(), cell.center().y()},
                                {cell.center().x(), cell.top()}, {cell.center().x(), cell.bottom()}};
        return std::all_of(std::begin(edges), std::end(edges), [&](QPoint p) {
            return shot.pixelColor(p) == DataGrid::FocusFrameColor;
        });
    };
    ASSERT_TRUE(grid->hasFocus());
    EXPECT_TRUE(framed(0, 0));
    Key(Qt::Key_Down);
    EXPECT_TRUE(framed(1, 0));
    EXPECT_FALSE(framed(0, 0));
    // Tab gives focus to the following edit, and the frame disappears from the current cell.
    Key(Qt::Key_Tab);
    ASSERT_FALSE(grid->hasFocus());
    EXPECT_FALSE(framed(1, 0));
}

TEST_F(DataGridTest, CopyAndCutCanBeRefused)
{
    grid.SetCellText(1, 1, QStringLiteral("a"));
    grid.SetCellText(2, 1, QStringLiteral("b"));
    grid.SetCellText(1, 2, QStringLiteral("c"));
    grid.SetCellText(2, 2, QStringLiteral("d"));
    grid.SetCellLocked(2, 2, true);
    // View (0, 0)-(1, 1) selects cells (1, 1) through (2, 2).
    grid.selectionModel()->select(QItemSelection(grid.model()->index(0, 0), grid.model()->index(1, 1)),
                                  QItemSelectionModel::Select);
    changes.clear();
    QApplication::clipboard()->setText(QStringLiteral("before"));

    EXPECT_TRUE(grid.CopySelection());
    // Tabs separate columns and a newline separates rows, with no trailing newline.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a\tb\nc\td"));
    EXPECT_TRUE(grid.CutSelection());
    EXPECT_EQ(grid.CellText(1, 1), QString());
    EXPECT_EQ(grid.CellText(2, 2), QStringLiteral("d")); // locked cells stay
    // Cut clears and reports the three unlocked cells; the locked (2, 2) keeps "d" and is not
    // reported.
    EXPECT_EQ(changes.size(), 3u);

    bool copyAsked = false;
    QObject::connect(&grid, &DataGrid::CopyRequested, [&](bool &allow) {
        copyAsked = true;
        allow = false;
    });
    QObject::connect(&grid, &DataGrid::CutRequested, [](bool &allow) { allow = false; });
    grid.SetCellText(1, 1, QStringLiteral("kept"));
    QApplication::clipboard()->setText(QStringLiteral("before"));
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&grid, Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(copyAsked);
    // Ctrl+C and Ctrl+X go through the request signals, and a refusal leaves both the clipboard
    // and the cells untouched.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_EQ(grid.CellText(1, 1), QStringLiteral("kept"));
}

TEST_F(DataGridTest, PasteWritesEditableCellsFromTheCurrentOne)
{
    grid.SetCellLocked(2, 2, true);
    // View (1, 0) is cell (1, 2), where the paste starts.
    grid.setCurrentCell(1, 0); // cell (1, 2)
    // Lines split on CRLF or LF, and the trailing newline adds no row. The locked (2, 2) is
    // skipped in place, so "3" still lands in column 3. That leaves four written cells and four
    // reports.
    grid.PasteText(QStringLiteral("1\t2\t3\r\n4\t5\n"));
    EXPECT_EQ(grid.CellText(1, 2), QStringLiteral("1"));
    EXPECT_EQ(grid.CellText(2, 2), QString());   // locked
    EXPECT_EQ(grid.CellText(3, 2), QStringLiteral("3"));
    EXPECT_EQ(grid.CellText(1, 3), QStringLiteral("4"));
    EXPECT_EQ(grid.CellText(2, 3), QStringLiteral("5"));
    EXPECT_EQ(changes.size(), 4u);
}

TEST_F(DataGridTest, ColumnSettingsAndClear)
{
    grid.SetColName(1, QStringLiteral("a"));
    grid.SetColNote(2, QStringLiteral("0"));
    grid.SetColWidth(0, 26);
    // Width 0 does not hide the column; ColVisible stays true.
    grid.SetColWidth(2, 0);
    grid.SetColWidth(3, 120);
    grid.SetColVisible(3, false);
    grid.SetColAlignment(1, Qt::AlignRight);
    EXPECT_EQ(grid.ColName(1), QStringLiteral("a"));
    EXPECT_EQ(grid.ColNote(2), QStringLiteral("0"));
    EXPECT_EQ(grid.ColWidth(0), 26);
    EXPECT_EQ(grid.ColWidth(2), 0);
    EXPECT_EQ(grid.ColWidth(3), 120); // hidden columns keep their width
    EXPECT_FALSE(grid.ColVisible(3));
    EXPECT_TRUE(grid.ColVisible(2));
    EXPECT_EQ(grid.ColAlignment(1), Qt::AlignRight);
    EXPECT_EQ(grid.ColAlignment(2), Qt::AlignLeft);
    grid.SetCellText(1, 1, QStringLiteral("x"));
    grid.SetCellBgColor(1, 1, Qt::yellow);
    grid.SetCellLocked(1, 1, true);

    grid.Clear();
    // Clear leaves only the corner cell.
    EXPECT_EQ(grid.ColCount(), 1);
    EXPECT_EQ(grid.RowCount(), 1);
    grid.SetColCount(4);
    grid.SetRowCount(3);
    EXPECT_TRUE(grid.ColName(1).isEmpty());
    EXPECT_TRUE(grid.ColNote(2).isEmpty());
    EXPECT_TRUE(grid.ColVisible(3));
    // After Clear, columns return to a common default width and left alignment.
    EXPECT_EQ(grid.ColWidth(2), grid.ColWidth(1));
    EXPECT_EQ(grid.ColAlignment(1), Qt::AlignLeft);
    EXPECT_TRUE(grid.CellText(1, 1).isEmpty());
    EXPECT_FALSE(grid.CellLocked(1, 1));
    EXPECT_FALSE(grid.CellBgColor(1, 1).isValid());
}

TEST_F(DataGridTest, GetColorStartsFromTheCellBackground)
{
    grid.SetCellBgColor(3, 1, QColor(255, 255, 225));
    grid.SetCellText(1, 2, QStringLiteral("*"));
    // The handler receives the cell's background colour and may replace it; here it recolours rows
    // whose column 1 holds "*".
    QObject::connect(&grid, &DataGrid::CellGetColor, [this](int col, int row, QColor &color) {
        if (col > 0 && grid.CellText(1, row) == QStringLiteral("*"))
            color = QColor(254, 225, 136);
    });
    EXPECT_EQ(grid.CellColor(3, 1), QColor(255, 255, 225));
    // A cell with no background set starts from an invalid colour.
    EXPECT_FALSE(grid.CellColor(2, 1).isValid());
    EXPECT_EQ(grid.CellColor(3, 2), QColor(254, 225, 136));
    EXPECT_FALSE(grid.CellColor(0, 2).isValid()); // fixed cells are not asked
}

TEST_F(DataGridTest, CornerCellHoldsTheFixedColumnsHeader)
{
    grid.SetColWidth(0, 60);
    grid.resize(300, 150);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // The corner covers the fixed column's width and the horizontal header's height.
    const QRect corner(0, 0, 60, grid.horizontalHeader()->height());
    const QImage blank = grid.grab(corner).toImage();
    grid.SetCellText(0, 0, QStringLiteral("No."));
    EXPECT_EQ(grid.CellText(0, 0), QStringLiteral("No."));
    EXPECT_TRUE(changes.empty());
    // Writing the corner reports nothing but changes what is drawn there.
    EXPECT_NE(grid.grab(corner).toImage(), blank); // the text is drawn over the corner

    grid.Clear();
    EXPECT_TRUE(grid.CellText(0, 0).isEmpty());
}

} // namespace
