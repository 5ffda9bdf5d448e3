/*
 * Drives the insulation and painting window (TFrmHeat) through real mouse, key, clipboard and
 * input-method events, then reads back the grids, the result edit and the caption label. The
 * fixture opens a fresh window for each test, finds every control by its object name, and collects
 * every message the window raises through SkinMessageBox::SetRecorder, so tests count and inspect
 * messages without a modal box. HeatWorkedCases supplies the reference inputs and results. The two
 * launch tests go through ShowHeatForm and the global FrmHeat. They run in declaration order: the
 * second asserts that FrmHeat is null, which holds only because the first closes its window with
 * Escape.
 */
#include "HeatCases.h"

#include "platform/DataGrid.h"
#include "platform/SkinMessageBox.h"
#include "tools/Heat.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Indexed by page number: entry p is the grid on tab p. Grid(p) and the tab-text check in
// OpensWithItsTablesAndControls both rely on this order.
const char *const GridNames[] = {"EGridH", "EGridW", "EGridG", "EGridP", "EGridZ"};
const char *const ModeButtons[] = {"RdBtnfront", "RdBtnafter", "RdBtnbulk"};
// Background expected on the read-only reference diameters of every page except the seamless one,
// which keeps the default QColor().
const QColor InfoBk(255, 255, 225);

QString U(const char *utf8)
{
    // Almost every expected text is Chinese, so literals are kept as UTF-8 and converted here.
    return QString::fromUtf8(utf8);
}

// Types each character as a key press carrying it, whatever its script.
void TypeText(QWidget *widget, const QString &text)
{
    // Qt::Key_unknown with the character as the event text means the widget sees only the text.
    // Full-width and CJK characters therefore arrive exactly as typed.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

class HeatWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before Open so that messages raised while the window is built are recorded
        // too.
        SkinMessageBox::SetRecorder([this](const SkinMessage &message) { messages.push_back(message); });
        Open();
    }

    void TearDown() override
    {
        // window is a QPointer: if the window already deleted itself, this deletes nullptr, which
        // does nothing.
        delete window;
        SkinMessageBox::SetRecorder({});
    }

    // A fresh window for every case.
    void Open()
    {
        // Tests that loop over cases call Open again, so any earlier window is dropped and every
        // control starts at its defaults.
        delete window;
        window = new TFrmHeat;
        window->show();
        // A fatal assertion in a void helper returns from Open only; the calling test keeps
        // running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    template <class T>
    T *Child(const char *name) const
    {
        T *child = window->findChild<T *>(U(name));
        // Non-fatal: a wrong name logs the name and returns nullptr, and the caller then
        // dereferences it.
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    DataGrid *Grid(int page) const { return Child<DataGrid>(GridNames[page]); }
    QComboBox *Thickness() const { return Child<QComboBox>("CmBoxDeep"); }
    QString Result() const { return Child<QLineEdit>("TxtAreaNew")->text(); }
    QString Caption() const { return Child<QLabel>("LblSumName")->text(); }

    void ShowPage(int page)
    {
        QTabBar *bar = Child<QTabWidget>("PageControl1")->tabBar();
        // Switches tabs with a click at the tab's centre, the way a user would, rather than
        // setting the index. The assertion confirms the click landed.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
        ASSERT_EQ(Child<QTabWidget>("PageControl1")->currentIndex(), page);
    }

    void SelectMode(HeatMode mode) { QTest::mouseClick(Child<QRadioButton>(ModeButtons[static_cast<int>(mode)]), Qt::LeftButton); }

    void Press() { QTest::mouseClick(Child<QPushButton>("BtnSum"), Qt::LeftButton); }

    // Types into a data cell through the grid's own editor.
    void TypeIntoCell(DataGrid *grid, int col, int row, const QString &text)
    {
        // col and row are DataGrid cell coordinates, where row 0 is the header and column 0 the
        // fixed column. The model index is one less in each, so (col 1, row 3) is model (2, 0).
        grid->setCurrentCell(row - 1, col - 1);
        grid->edit(grid->model()->index(row - 1, col - 1));
        auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(grid->model()->index(row - 1, col - 1)));
        // Fails when the cell opened no line editor, for example because it is not editable.
        ASSERT_NE(editor, nullptr);
        // Selecting first makes the typed text replace what the cell held, so repeated calls on
        // one cell keep only the last text.
        editor->selectAll();
        TypeText(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The committed text can reach the cell after the key press returns, so the check waits.
        // Text is stored as typed, garbage included.
        EXPECT_TRUE(QTest::qWaitFor([&] { return grid->CellText(col, row) == text; }));
    }

    // Runs one worked case on the open window: mode, page, thickness, lengths, button.
    void RunCase(const HeatCase &c)
    {
        // The mode is chosen before the page because page 4 disables the mode buttons, and a click
        // on a disabled button would be lost.
        SelectMode(c.Mode);
        ShowPage(c.Page);
        Thickness()->setEditText(U(c.Thickness));
        DataGrid *grid = Grid(c.Page);
        for (const HeatEntry &entry : c.Entries) {
            TypeIntoCell(grid, 1, entry.Row, U(entry.Length));
            // Reference diameters accept no editor except on the seamless page, so they are set
            // directly rather than typed.
            if (entry.Diameter)
                grid->SetCellText(2, entry.Row, U(entry.Diameter));
        }
        Press();
    }

    // A QPointer nulls itself when the window is destroyed, so TearDown and Open never delete it
    // twice.
    QPointer<TFrmHeat> window;
    std::vector<SkinMessage> messages;
};

TEST_F(HeatWindowTest, OpensWithItsTablesAndControls)
{
    // The skinned frame of the other calculators: not resizable, minimize and close only.
    EXPECT_EQ(window->caption(), U("保温、刷油计算"));
    EXPECT_EQ(window->windowTitle(), U("保温、刷油计算"));
    // Together with min == max, this fixes the client area at 488 by 385.
    EXPECT_EQ(window->clientArea()->size(), QSize(488, 385));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->captionButtons(), SkinForm::MinimizeButton | SkinForm::CloseButton);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);

    EXPECT_EQ(Child<QTabWidget>("PageControl1")->currentIndex(), 0);
    EXPECT_TRUE(Child<QRadioButton>("RdBtnfront")->isChecked());
    EXPECT_FALSE(Child<QRadioButton>("RdBtnafter")->isChecked());
    EXPECT_FALSE(Child<QRadioButton>("RdBtnbulk")->isChecked());
    EXPECT_FALSE(Child<QLabel>("Lblbw")->isEnabled());
    EXPECT_FALSE(Thickness()->isEnabled());
    EXPECT_EQ(Thickness()->currentText(), U("20"));
    // The default "20" is item 1 of the list checked below, after "0".
    EXPECT_EQ(Thickness()->currentIndex(), 1);
    QStringList items;
    for (int i = 0; i < Thickness()->count(); ++i)
        items << Thickness()->itemText(i);
    EXPECT_EQ(items.join(QLatin1Char(' ')), U("0 20 25 30 35 40 45 50 55 60 65 70 75 80 85 90 95 100 110"));
    EXPECT_TRUE(Result().isEmpty());
    EXPECT_EQ(Caption(), U("钢管刷油除锈面积(m2)："));
    const QLabel *caption = Child<QLabel>("LblSumName");
    // The label's right edge sits at x = 177. WorkedCases checks the same edge after the caption
    // text changes, so longer captions grow to the left.
    EXPECT_EQ(caption->x() + caption->width(), 177);
    EXPECT_EQ(Child<QPushButton>("BtnSum")->text(), U("计算(&S)"));

    struct Page
    {
        const char *tab;
        int rows;
        const char *headers[3];
        // Width of column 0, the fixed column.
        int fixedWidth;
    };
    const Page pages[] = {
        {"焊接钢管", 13, {"管径", "长度(m)", "外径(mm)"}, 60},
        {"无缝钢管", 11, {"序号", "长度(m)", "外径(mm)"}, 40},
        {"给水铸铁管", 15, {"管径", "长度(m)", "外径(mm)"}, 60},
        {"排水铸铁管", 7, {"管径", "长度(m)", "外径(mm)"}, 60},
        {"铸铁散热片", 11, {"型号", "片数", "散热面积(m2/片)"}, 200},
    };
    for (int p = 0; p < 5; ++p) {
        SCOPED_TRACE(p);
        DataGrid *grid = Grid(p);
        EXPECT_EQ(Child<QTabWidget>("PageControl1")->tabText(p), U(pages[p].tab));
        EXPECT_EQ(grid->RowCount(), pages[p].rows);
        EXPECT_EQ(grid->ColCount(), 3);
        for (int col = 0; col < 3; ++col)
            EXPECT_EQ(grid->CellText(col, 0), U(pages[p].headers[col]));
        EXPECT_EQ(grid->ColWidth(0), pages[p].fixedWidth);
        EXPECT_EQ(grid->ColWidth(1), 100);
        EXPECT_EQ(grid->ColWidth(2), 100);
        EXPECT_EQ(grid->ColAlignment(1), Qt::AlignHCenter);
        EXPECT_EQ(grid->ColAlignment(2), Qt::AlignHCenter);
        EXPECT_EQ(grid->currentRow(), 0);
        EXPECT_EQ(grid->currentColumn(), 0);
        // Data rows start empty in the length column. Every page except the seamless one comes
        // with names and reference diameters on the info background.
        for (int row = 1; row < grid->RowCount(); ++row) {
            EXPECT_TRUE(grid->CellText(1, row).isEmpty());
            EXPECT_EQ(grid->CellText(0, row).isEmpty(), p == 1);
            EXPECT_EQ(grid->CellText(2, row).isEmpty(), p == 1);
            EXPECT_EQ(grid->CellColor(2, row), p == 1 ? QColor() : InfoBk);
        }
    }
    // The seamless table shows running numbers in its fixed column.
    EXPECT_EQ(Grid(1)->model()->headerData(9, Qt::Vertical).toString(), U("10"));

    struct Cell
    {
        int page, col, row;
        const char *text;
    };
    // Each entry is page, CellText column, row and expected text: a sample of the built-in
    // reference values.
    const Cell cells[] = {
        {0, 0, 1, "DN10"},  {0, 2, 1, "17.0"},   {0, 2, 6, "48.0"},   {0, 0, 10, "DN100"},
        {0, 2, 10, "114.0"}, {0, 0, 12, "DN150"}, {0, 2, 12, "165.0"}, {2, 0, 1, "DN50"},
        {2, 2, 1, "68"},    {2, 2, 7, "271.6"},  {2, 0, 14, "DN700"}, {2, 2, 14, "733"},
        {3, 0, 3, "DN100"}, {3, 2, 3, "110"},    {3, 0, 6, "DN200"},  {3, 2, 6, "214"},
        {4, 0, 1, "TZY2-6-5(8)(柱翼700)"},       {4, 2, 1, "0.412"},  {4, 0, 4, "四柱813型"},
        {4, 2, 3, "0.18"},  {4, 0, 9, "TC0.28/5-4(6)长翼型(大60型)"}, {4, 2, 9, "1.17"},
        {4, 0, 10, "TC0.28/5-4(6)长翼型(小60型)"}, {4, 2, 10, "0.8"},
    };
    for (const Cell &cell : cells)
        EXPECT_EQ(Grid(cell.page)->CellText(cell.col, cell.row), U(cell.text)) << cell.page << " " << cell.row;
}

TEST_F(HeatWindowTest, ModeRowCaptionsShowWholeAndApart)
{
    // Left to right: the four captions, measured in the font they are drawn with, and the
    // thickness box. Each caption shows whole and ends some pixels before the next control.
    const QWidget *const row[] = {Child<QRadioButton>("RdBtnfront"), Child<QRadioButton>("RdBtnafter"),
                                  Child<QRadioButton>("RdBtnbulk"), Child<QLabel>("Lblbw"), Thickness()};
    for (std::size_t i = 0; i + 1 < std::size(row); ++i) {
        const std::string name = row[i]->objectName().toStdString();
        const QSize need = row[i]->sizeHint();
        EXPECT_GE(row[i]->width(), need.width()) << name;
        EXPECT_GE(row[i]->height(), need.height()) << name;
        // The gap is measured from where the caption's needed width ends, not from its widget
        // edge, to the next control's x, and must be at least 3 pixels.
        EXPECT_GE(row[i + 1]->x() - (row[i]->x() + need.width()), 3) << name;
    }
    for (const QWidget *control : row)
        EXPECT_TRUE(window->clientArea()->rect().contains(control->geometry())) << control->objectName().toStdString();
}

TEST_F(HeatWindowTest, OnlyTheSeamlessDiametersCanBeEdited)
{
    for (int p = 0; p < 5; ++p) {
        SCOPED_TRACE(p);
        ShowPage(p);
        DataGrid *grid = Grid(p);
        for (int row = 1; row < grid->RowCount(); ++row) {
            // Lengths are editable on every data row. Diameters are editable only on page 1; the
            // fixed column and the header row never are.
            EXPECT_TRUE(grid->CanEditCell(1, row));
            EXPECT_EQ(grid->CanEditCell(2, row), p == 1);
            EXPECT_FALSE(grid->CanEditCell(0, row));
        }
        EXPECT_FALSE(grid->CanEditCell(1, 0));
        EXPECT_FALSE(grid->CanEditCell(2, 0));
        // Model (2, 1) is the diameter in row 3; an editor opens there only on the seamless page.
        grid->edit(grid->model()->index(2, 1));
        EXPECT_EQ(grid->indexWidget(grid->model()->index(2, 1)) != nullptr, p == 1);
        // Neither does a paste reach a reference value.
        const QString before = grid->CellText(2, 4);
        // Model (3, 0) is the length in row 4. "5\tabc" pastes 5 there and offers "abc" to the
        // diameter beside it.
        grid->setCurrentCell(3, 0);
        QApplication::clipboard()->setText(U("5\tabc"));
        QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(grid->CellText(1, 4), U("5"));
        EXPECT_EQ(grid->CellText(2, 4), p == 1 ? U("abc") : before);
    }
}

TEST_F(HeatWindowTest, ModesAndPagesEnableTheirControls)
{
    enum Action { Front, After, Bulk, Page0, Page1, Page2, Page4 };
    struct Step
    {
        Action action;
        // Enabled: the three radio buttons, the thickness label, the thickness box.
        std::array<bool, 5> enabled;
    };
    // Read from the table: page 4 disables all five. Selecting Front disables the label and the
    // box. A later change to page 0 or 1 in Front mode enables the label again, while the box
    // stays off until After or Bulk is chosen.
    const Step steps[] = {
        {After, {true, true, true, true, true}},   {Front, {true, true, true, false, false}},
        {Page4, {false, false, false, false, false}}, {Page1, {true, true, true, true, false}},
        {Bulk, {true, true, true, true, true}},    {Page4, {false, false, false, false, false}},
        {Page2, {true, true, true, true, true}},   {After, {true, true, true, true, true}},
        {Front, {true, true, true, false, false}}, {Page0, {true, true, true, true, false}},
    };
    // Starts at Front, the mode checked when the window opens.
    HeatMode selected = HeatMode::Front;
    for (const Step &step : steps) {
        // The step's index, from pointer arithmetic, labels failures.
        SCOPED_TRACE(static_cast<int>(&step - steps));
        switch (step.action) {
        case Front:
        case After:
        case Bulk:
            selected = static_cast<HeatMode>(step.action);
            SelectMode(selected);
            break;
        case Page0:
            ShowPage(0);
            break;
        case Page1:
            ShowPage(1);
            break;
        case Page2:
            ShowPage(2);
            break;
        case Page4:
            ShowPage(4);
            break;
        }
        const std::array<bool, 5> enabled = {
            Child<QRadioButton>("RdBtnfront")->isEnabled(), Child<QRadioButton>("RdBtnafter")->isEnabled(),
            Child<QRadioButton>("RdBtnbulk")->isEnabled(),  Child<QLabel>("Lblbw")->isEnabled(),
            Thickness()->isEnabled(),
        };
        EXPECT_EQ(enabled, step.enabled);
        // A page change never changes the selection.
        EXPECT_TRUE(Child<QRadioButton>(ModeButtons[static_cast<int>(selected)])->isChecked());
    }
}

TEST_F(HeatWindowTest, ThicknessBoxTakesDigitsPointAndBackspace)
{
    SelectMode(HeatMode::After);
    QLineEdit *edit = Thickness()->lineEdit();
    edit->clear();
    edit->setFocus();
    // Only digits and the point survive: "a1-2,.x5 ，" leaves "12.5".
    TypeText(edit, U("a1-2,.x5 ，"));
    EXPECT_EQ(edit->text(), U("12.5"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), U("12."));
    TypeText(edit, U("5"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(Thickness()->currentText(), U("12.5"));
    EXPECT_EQ(Thickness()->count(), 19); // a typed thickness is not added to the list
    // Characters from an input method are filtered alike.
    QInputMethodEvent input(QString(), {});
    // Committed text is filtered too: "3ｍm0" adds only "30".
    input.setCommitString(U("3ｍm0"));
    QApplication::sendEvent(edit, &input);
    EXPECT_EQ(edit->text(), U("12.530"));

    // The keyboard and the input method deliver to the box itself, which hands them on to
    // its edit.
    edit->clear();
    // Sent to the combo box itself. The same filter applies: "b7-,.5 x" gives "7.5".
    TypeText(Thickness(), U("b7-,.5 x"));
    EXPECT_EQ(edit->text(), U("7.5"));
    QTest::keyClick(Thickness(), Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), U("7."));
    QInputMethodEvent boxInput(QString(), {});
    boxInput.setCommitString(U("m2"));
    QApplication::sendEvent(Thickness(), &boxInput);
    EXPECT_EQ(edit->text(), U("7.2"));

    // Digits and the point typed full-width pass, as do their ASCII forms; the minus does not.
    edit->clear();
    TypeText(edit, U("－３０．５ｍ"));
    // Full-width digits and point are kept in their full-width form, not converted; the full-width
    // minus and letter are dropped.
    EXPECT_EQ(edit->text(), U("３０．５"));
}

// Typed with a Chinese input method in its full-width mode, lengths and the thickness count
// as their ASCII forms; the caption shows the thickness as typed.
TEST_F(HeatWindowTest, FullWidthDigitsAndPointCountAsTheirAsciiForms)
{
    struct Case
    {
        HeatMode mode;
        const char *length; // in row DN10 (17.0)
        const char *thickness;
        const char *result;
        const char *caption;
    };
    const Case cases[] = {
        {HeatMode::Front, "１０", "", "0.534", "焊接钢管刷油(除锈)面积(m2)："},
        {HeatMode::After, "１０", "２０", "2.111", "焊接钢管保温厚２０mm保护层面积(m2)："},
        {HeatMode::Bulk, "５．０", "２０．０", "0.012", "焊接钢管保温厚２０．０mm保温层体积(m3)："},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        Open();
        SelectMode(c.mode);
        TypeIntoCell(Grid(0), 1, 1, U(c.length));
        // The front case leaves the thickness alone. The others clear the box first, because it
        // opens holding "20".
        if (*c.thickness) {
            QLineEdit *thickness = Thickness()->lineEdit();
            thickness->clear();
            TypeText(thickness, U(c.thickness));
        }
        Press();
        EXPECT_EQ(Result(), U(c.result));
        EXPECT_EQ(Caption(), U(c.caption));
    }
    // No case raised a message, full-width input included.
    EXPECT_TRUE(messages.empty());
}

TEST_F(HeatWindowTest, WorkedCases)
{
    for (const HeatCase &c : HeatWorkedCases()) {
        SCOPED_TRACE(c.Name);
        Open();
        RunCase(c);
        EXPECT_EQ(Result(), U(c.Text));
        EXPECT_EQ(Caption(), U(c.Caption));
        const QLabel *caption = Child<QLabel>("LblSumName");
        // The caption's right edge stays at 177 whatever the case's caption text.
        EXPECT_EQ(caption->x() + caption->width(), 177);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(HeatWindowTest, EmptyThicknessShowsOneMessageAndKeepsTheResult)
{
    // Worked case 0 computes a front-mode result for a later comparison.
    RunCase(HeatWorkedCases()[0]);
    ASSERT_EQ(Result(), U("0.534"));
    for (HeatMode mode : {HeatMode::After, HeatMode::Bulk}) {
        messages.clear();
        SelectMode(mode);
        Thickness()->setEditText(QString());
        Press();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].caption, U("提示"));
        EXPECT_EQ(messages[0].text, U("保温厚度为能为空或非数值型"));
        EXPECT_EQ(messages[0].icon, SkinMessageIcon::Information);
        // A rejected press leaves both the previous result and its caption untouched.
        EXPECT_EQ(Result(), U("0.534"));
        EXPECT_EQ(Caption(), U("焊接钢管刷油(除锈)面积(m2)："));
    }
}

TEST_F(HeatWindowTest, GarbageInLengthsAndDiametersCountsAsZero)
{
    // Typed into the welded-pipe lengths beside a real one.
    DataGrid *welded = Grid(0);
    TypeIntoCell(welded, 1, 1, U("10"));
    for (const char *text : {"abc", "1e", "１０", "--3", "2;5", " "})
        TypeIntoCell(welded, 1, 3, U(text));
    Press();
    // Only row 1's 10 m counts: π × 0.017 × 10 ≈ 0.534.
    EXPECT_EQ(Result(), U("0.534"));

    // Pasted into the seamless table: lengths and diameters, more columns and rows than fit.
    ShowPage(1);
    DataGrid *seamless = Grid(1);
    seamless->setCurrentCell(0, 0);
    // Row 1 gets 10 and "xyz", with "spill" beyond the last column. Rows 2 to 4 get unreadable
    // lengths: a NUL, "7m", and 20000 nines followed by "x". Row 5 gets 3. The twelve "1\t2" lines
    // fill rows 6 to 10, more than the table holds.
    QApplication::clipboard()->setText(U("10\txyz\tspill\n") + QChar(0) + U("\t1e5000\n7m\t57\r\n")
                                       + QString(20000, QLatin1Char('9')) + U("x\t\t\n3\t\n")
                                       + U("1\t2\n").repeated(12));
    QTest::keyClick(seamless, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(seamless->CellText(2, 1), U("xyz"));
    // Row 10 is the last data row of the eleven-row seamless table.
    EXPECT_EQ(seamless->CellText(1, 10), U("1"));
    SelectMode(HeatMode::After);
    Thickness()->setEditText(U("20"));
    Press();
    // Rows 1 to 5 all count with diameter 0 (row 1: 10 m, row 5: 3 m, the rest 0 m); rows
    // 6 to 10 hold 1 m of diameter 2.
    // pi * (0.042 + 0.0082) * 13 + pi * (0.042 + 0.002 + 0.0082) * 5
    EXPECT_EQ(Result(), U("2.870"));

    // A length the total cannot hold is an error, and the last result stays.
    messages.clear();
    // A number this large cannot be held as a double, so it reaches the total as an overflow
    // rather than as zero.
    TypeIntoCell(seamless, 1, 2, U("1e4000"));
    Press();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, U("浮点溢出"));
    EXPECT_EQ(messages[0].icon, SkinMessageIcon::Warning);
    EXPECT_EQ(Result(), U("2.870"));
}

TEST_F(HeatWindowTest, ResultStaysUntilTheNextPress)
{
    RunCase(HeatWorkedCases()[1]);
    ASSERT_EQ(Result(), U("2.111"));
    TypeIntoCell(Grid(0), 1, 2, U("50"));
    SelectMode(HeatMode::Bulk);
    ShowPage(4);
    TypeIntoCell(Grid(4), 1, 1, U("3"));
    // Neither edits, a mode change nor a page change recompute; only the button does.
    EXPECT_EQ(Result(), U("2.111"));
    EXPECT_EQ(Caption(), U("焊接钢管保温厚20mm保护层面积(m2)："));
    Press();
    // Page 4 row 1 holds 0.412 m2 per piece, and 3 pieces × 0.412 = 1.236.
    EXPECT_EQ(Result(), U("1.236"));
    // Lengths typed on one page stay while another is on top.
    ShowPage(0);
    // Row 1's 10 m from worked case 1 is still in the welded grid.
    EXPECT_EQ(Grid(0)->CellText(1, 1), U("10"));
}

TEST_F(HeatWindowTest, AltSCountsTheCellStillBeingEdited)
{
    window->activateWindow();
    // Alt mnemonics and key focus need the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    DataGrid *grid = Grid(0);
    grid->setFocus();
    grid->edit(grid->model()->index(0, 0));
    auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(grid->model()->index(0, 0)));
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    TypeText(editor, U("10"));
    // Alt+S is the button's "&S" mnemonic. The editor has not committed "10" yet, and the result
    // proves it was counted anyway.
    QTest::keyClick(editor, Qt::Key_S, Qt::AltModifier);
    // The mnemonic presses the button with a short animation.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Result().isEmpty(); }));
    EXPECT_EQ(Result(), U("0.534"));
    // The pending edit is also committed to the cell.
    EXPECT_EQ(grid->CellText(1, 1), U("10"));
}

TEST_F(HeatWindowTest, TabAndShiftTabFollowTheKeyboardOrder)
{
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QWidget *const sum = Child<QPushButton>("BtnSum");
    QWidget *const tabs = Child<QTabWidget>("PageControl1")->tabBar();
    QWidget *const result = Child<QLineEdit>("TxtAreaNew");
    QWidget *const front = Child<QRadioButton>("RdBtnfront");
    QWidget *const after = Child<QRadioButton>("RdBtnafter");
    QWidget *const bulk = Child<QRadioButton>("RdBtnbulk");
    struct OrderCase
    {
        HeatMode mode;
        int page;
        // From the button round to it again. The mode buttons are one stop, the selected one;
        // disabled controls are passed over.
        std::vector<QWidget *> order;
    };
    // The thickness box is a stop only where it is enabled: not in Front mode and not on page 4.
    // On page 4 no mode button is a stop.
    const OrderCase cases[] = {
        {HeatMode::After, 0, {sum, Thickness(), after, tabs, Grid(0), result}},
        {HeatMode::Front, 0, {sum, front, tabs, Grid(0), result}},
        {HeatMode::Bulk, 1, {sum, Thickness(), bulk, tabs, Grid(1), result}},
        {HeatMode::Front, 4, {sum, tabs, Grid(4), result}},
    };
    for (const OrderCase &c : cases) {
        SCOPED_TRACE(c.page);
        SelectMode(c.mode);
        ShowPage(c.page);
        const std::size_t n = c.order.size();
        for (bool forward : {true, false}) {
            // Each direction starts from the button, so both walks return to it after n keys.
            sum->setFocus();
            for (std::size_t step = 1; step <= n; ++step) {
                // The key goes to whichever widget holds the focus now, exactly as a real key
                // would.
                QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab);
                // Forward, step % n ends at index 0, the button. Backward, n − step walks the list
                // in reverse and also ends at index 0.
                const QWidget *expected = c.order[forward ? step % n : n - step];
                const QWidget *focus = QApplication::focusWidget();
                EXPECT_EQ(focus, expected) << (forward ? "Tab " : "Shift+Tab ") << step << ": "
                                           << (focus ? focus->objectName().toStdString() : "none") << ", not "
                                           << expected->objectName().toStdString();
            }
        }
    }

    // Within the stop the arrows go through the modes in their order.
    ShowPage(0);
    front->setFocus();
    QTest::keyClick(front, Qt::Key_Right);
    // The first Right moved both focus and check to the After button, so the second key is sent
    // there.
    QTest::keyClick(after, Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), bulk);
    EXPECT_TRUE(Child<QRadioButton>("RdBtnbulk")->isChecked());
}

// Typing starts in the first length cell, whose frame shows it; Escape closes the window.
TEST(HeatLaunchTest, OpensWithTheFocusInTheFirstLengthAndEscapeCloses)
{
    ShowHeatForm();
    ASSERT_FALSE(FrmHeat.isNull());
    const QPointer<TFrmHeat> window = FrmHeat;
    // ShowHeatForm shows and activates the window itself; the test only waits for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto *grid = window->findChild<DataGrid *>(U("EGridH"));
    ASSERT_EQ(QApplication::focusWidget(), grid);
    const QRect cell = grid->visualRect(grid->model()->index(0, 0));
    // The pixel at the first length cell's left edge, halfway down, must be the grid's focus-frame
    // colour.
    EXPECT_EQ(grid->viewport()->grab().toImage().pixelColor(cell.left(), cell.center().y()), DataGrid::FocusFrameColor);

    for (const char *key : {"1", "0"})
        QTest::keyClicks(QApplication::focusWidget(), U(key));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid->CellText(1, 1) == U("10"); }));

    // Escape first leaves an open cell editor, then closes the window.
    QTest::keyClicks(QApplication::focusWidget(), U("7"));
    // The first Escape leaves the open editor and discards the "7"; the window stays.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == grid; }));
    EXPECT_FALSE(FrmHeat.isNull());
    EXPECT_EQ(grid->CellText(1, 2), QString());
    QTest::keyClick(grid, Qt::Key_Escape);
    // FrmHeat is null as soon as the window closes, but the object goes only once deferred
    // deletions are processed.
    EXPECT_TRUE(FrmHeat.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST(HeatLaunchTest, OneWindowFreedOnCloseAndFreshWhenOpenedAgain)
{
    // Holds only if the previous test closed its window.
    ASSERT_TRUE(FrmHeat.isNull());
    ShowHeatForm();
    ASSERT_FALSE(FrmHeat.isNull());
    TFrmHeat *first = FrmHeat;
    EXPECT_TRUE(first->isVisible());
    // The window is top-level.
    EXPECT_EQ(first->parentWidget(), nullptr);
    first->findChild<DataGrid *>(U("EGridW"))->SetCellText(2, 1, U("57"));
    first->findChild<DataGrid *>(U("EGridH"))->SetCellText(1, 1, U("10"));

    first->showMinimized();
    ShowHeatForm();
    // A second call reuses the minimized window and restores it instead of opening another.
    EXPECT_EQ(FrmHeat.data(), first);
    EXPECT_FALSE(first->isMinimized());

    QPointer<TFrmHeat> watch(first);
    EXPECT_TRUE(first->close());
    EXPECT_TRUE(FrmHeat.isNull());
    // Closing frees the window; the wait allows for a deferred deletion.
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }));

    ShowHeatForm();
    ASSERT_FALSE(FrmHeat.isNull());
    // The reopened window shows none of the first window's entries.
    EXPECT_TRUE(FrmHeat->findChild<DataGrid *>(U("EGridH"))->CellText(1, 1).isEmpty());
    EXPECT_TRUE(FrmHeat->findChild<DataGrid *>(U("EGridW"))->CellText(2, 1).isEmpty());
    // Deleted here so that no window outlives this test.
    delete FrmHeat.data();
}

} // namespace
