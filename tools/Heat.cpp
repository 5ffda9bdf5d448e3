/*
 * Builds the insulation and painting calculator: five tabs, each with a three-column DataGrid
 * filled from HeatPages, a mode row of radio buttons and a thickness box, a Calculate button, and
 * a captioned result box. The open window is tracked in FrmHeat; closing clears that pointer and
 * deletes the window. eventFilter runs typed thickness characters through CmBoxDeepKeyPress. On
 * BtnSum, CalcQuantity collects columns 1 and 2 of the current page's rows and the chosen mode. It
 * passes them with the thickness text to the free CalcQuantity, then shows the caption and text it
 * returns, or a message when the thickness is missing.
 */
#include "tools/Heat.h"

#include "platform/DataGrid.h"
#include "platform/NumberText.h"
#include "platform/SkinMessageBox.h"
#include "platform/UncaughtError.h"
#include "platform/WindowLaunch.h"
#include "tools/HeatData.h"
#include "tools/HeatQuantity.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <vector>

// As a QPointer this becomes null by itself when the window is destroyed; FormClose also clears it
// as soon as the window closes.
QPointer<TFrmHeat> FrmHeat;

void ShowHeatForm()
{
    LaunchSingle(FrmHeat, true);
}

namespace {

// The caption's right edge stands 6 px left of the result box at x 183. Its middle is the box's
// vertical centre: 357 + 20 / 2 = 367.
constexpr int SumCaptionRight = 177;
constexpr int SumCaptionMiddle = 361 + 6;
// Least room between a radio button's caption and whatever stands right of it.
constexpr int RowGap = 8;

// Converts the UTF-8 texts of the HeatData tables.
QString Text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Gives both headers of a grid a fixed 9-point font and draws the grid lines light grey.
void StyleGrid(DataGrid *grid)
{
    QFont fixedFont(QStringLiteral("MS Sans Serif"));
    fixedFont.setPointSize(9);
    grid->horizontalHeader()->setFont(fixedFont);
    grid->verticalHeader()->setFont(fixedFont);
    grid->setStyleSheet(QStringLiteral("QTableView { gridline-color: #C0C0C0; }"));
}

} // namespace

TFrmHeat::TFrmHeat(QWidget *parent)
    : ToolDialog(QStringLiteral("保温、刷油计算"), {ClientWidth, ClientHeight}, MinimizeButton | CloseButton, parent)
{
    setObjectName(QStringLiteral("FrmHeat"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QWidget *const client = clientArea();

    BtnSum = new QPushButton(QStringLiteral("计算(&S)"), client);
    BtnSum->setObjectName(QStringLiteral("BtnSum"));
    BtnSum->setGeometry(402, 356, 70, 23);

    Lblbw = new QLabel(QStringLiteral("保温厚度："), client);
    Lblbw->setObjectName(QStringLiteral("Lblbw"));
    // The label and the thickness box start disabled because RdBtnfront is checked before its
    // toggled handler is connected. This matches what RdBtnfrontClick would set.
    Lblbw->setEnabled(false);

    CmBoxDeep = new QComboBox(client);
    CmBoxDeep->setObjectName(QStringLiteral("CmBoxDeep"));
    CmBoxDeep->setEditable(true);
    // What is typed is the thickness: no new list items, no completion from the list.
    CmBoxDeep->setInsertPolicy(QComboBox::NoInsert);
    CmBoxDeep->setCompleter(nullptr);
    for (const char *thickness : HeatThicknesses)
        CmBoxDeep->addItem(Text(thickness));
    // HeatDefaultThickness is 1, which selects "20".
    CmBoxDeep->setCurrentIndex(HeatDefaultThickness);
    CmBoxDeep->setEnabled(false);
    // Keys and input-method text reach the box itself while it has the focus; it hands them
    // to its edit directly, past any filter on the edit.
    CmBoxDeep->installEventFilter(this);
    CmBoxDeep->lineEdit()->installEventFilter(this);

    RdBtnfront = new QRadioButton(QStringLiteral("保温前面积"), client);
    RdBtnfront->setObjectName(QStringLiteral("RdBtnfront"));
    RdBtnfront->setChecked(true);
    RdBtnafter = new QRadioButton(QStringLiteral("保护层面积"), client);
    RdBtnafter->setObjectName(QStringLiteral("RdBtnafter"));
    RdBtnbulk = new QRadioButton(QStringLiteral("保温层体积"), client);
    RdBtnbulk->setObjectName(QStringLiteral("RdBtnbulk"));
    // PlaceModeRow needs the three radio buttons, Lblbw and CmBoxDeep to exist already. It sizes
    // them from their sizeHint and places CmBoxDeep after Lblbw's caption.
    PlaceModeRow();

    PageControl1 = new QTabWidget(client);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(10, 10, 468, 311);
    // These arrays point at the member fields, so one loop can create each sheet and grid and
    // store it into its own named field. Their order must match HeatPages and PageGrid's array.
    QWidget **sheets[HeatPageCount] = {&TabSheet1, &TabSheet2, &TabSheet3, &TabSheet4, &TabSheet6};
    DataGrid **grids[HeatPageCount] = {&EGridH, &EGridW, &EGridG, &EGridP, &EGridZ};
    for (int i = 0; i < HeatPageCount; ++i) {
        const HeatPageData &page = HeatPages[static_cast<std::size_t>(i)];
        auto *sheet = new QWidget;
        sheet->setObjectName(Text(page.SheetName));
        auto *grid = new DataGrid(sheet);
        grid->setObjectName(Text(page.GridName));
        grid->setGeometry(8, 8, 441, 266);
        StyleGrid(grid);
        PageControl1->addTab(sheet, Text(page.TabCaption));
        *sheets[i] = sheet;
        *grids[i] = grid;
    }

    LblSumName = new QLabel(client);
    LblSumName->setObjectName(QStringLiteral("LblSumName"));
    LblSumName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetSumCaption(QStringLiteral("钢管刷油除锈面积(m2)："));

    TxtAreaNew = new QLineEdit(client);
    TxtAreaNew->setObjectName(QStringLiteral("TxtAreaNew"));
    TxtAreaNew->setGeometry(183, 357, 211, 20);
    ToolStyle::SetEditColor(TxtAreaNew, ToolStyle::InfoBackground);

    // Keyboard order: the button, the thickness, the mode buttons (one stop, at the selected
    // one; the arrows choose among them), the pages and their grid, the result. The result
    // box, created after the pages, already follows all of them: tying it to the page control
    // would put it among the last grid's own parts, where Shift+Tab passes it over.
    setTabOrder(BtnSum, CmBoxDeep);
    setTabOrder(CmBoxDeep, RdBtnfront);
    setTabOrder(RdBtnfront, RdBtnafter);
    setTabOrder(RdBtnafter, RdBtnbulk);
    setTabOrder(RdBtnbulk, PageControl1);

    connect(BtnSum, &QPushButton::clicked, this, &TFrmHeat::BtnSumClick);
    connect(RdBtnfront, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RdBtnfrontClick();
    });
    connect(RdBtnafter, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RdBtnafterClick();
    });
    connect(RdBtnbulk, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RdBtnbulkClick();
    });
    connect(PageControl1, &QTabWidget::currentChanged, this, &TFrmHeat::PageControl1Change);
    // EGridW is left out: its page has no reference table, so its column 2 diameters are typed by
    // the user.
    for (DataGrid *grid : {EGridH, EGridG, EGridP, EGridZ})
        connect(grid, &DataGrid::CellCanEdit, this, &TFrmHeat::EGridRefCellCanEdit);

    // Fills the grids only after all of them exist and the tab signal is connected.
    FormCreate();
    // Typing starts in the first length cell.
    EGridH->setFocus();
}

// For each page: the row count includes the header, column 0 gets the table labels and column 2
// the table values. The welded-pipe page, for example, gets 13 rows: the header plus DN10 to
// DN150. The seamless page has no table, so it gets only its headers and empty rows.
void TFrmHeat::FormCreate()
{
    for (int i = 0; i < HeatPageCount; ++i) {
        const HeatPageData &page = HeatPages[static_cast<std::size_t>(i)];
        DataGrid *grid = PageGrid(i);
        grid->BeginUpdate();
        // The row count is set before any text is written, so every row written to already exists.
        grid->SetRowCount(page.RowCount);
        grid->SetColCount(3);
        for (int col = 0; col < 3; ++col)
            grid->SetCellText(col, 0, Text(page.Headers[static_cast<std::size_t>(col)]));
        for (std::size_t r = 0; r < page.Rows.size(); ++r)
            grid->SetCellText(0, static_cast<int>(r) + 1, Text(page.Rows[r].Label));
        grid->SetColWidth(0, page.FixedColWidth);
        grid->SetColWidth(1, HeatDataColWidth);
        grid->SetColWidth(2, HeatDataColWidth);
        for (std::size_t r = 0; r < page.Rows.size(); ++r)
            grid->SetCellText(2, static_cast<int>(r) + 1, Text(page.Rows[r].Value));
        grid->SetColAlignment(1, Qt::AlignHCenter);
        grid->SetColAlignment(2, Qt::AlignHCenter);
        // Only the four reference pages colour column 2, on every row below the header.
        if (page.ReferenceColumn)
            for (int row = 1; row < grid->RowCount(); ++row)
                grid->SetCellBgColor(2, row, ToolStyle::InfoBackground);
        grid->setCurrentCell(0, 0);
        grid->EndUpdate();
    }
}

void TFrmHeat::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}

// Closing frees the window and everything typed into it; the next opening starts afresh.
void TFrmHeat::FormClose()
{
    // The attribute is set during the close itself, so Qt deletes the window once this close is
    // accepted. FrmHeat is cleared only when it points at this window.
    setAttribute(Qt::WA_DeleteOnClose, true);
    if (FrmHeat == this)
        FrmHeat = nullptr;
}

// Maps a tab index to its grid in HeatPages order. An index outside 0 to 4, such as -1 from a tab
// widget with no current tab, gives nullptr, which CalcQuantity checks for.
DataGrid *TFrmHeat::PageGrid(int index) const
{
    const std::array<DataGrid *, HeatPageCount> grids = {EGridH, EGridW, EGridG, EGridP, EGridZ};
    return index >= 0 && index < HeatPageCount ? grids[static_cast<std::size_t>(index)] : nullptr;
}

// Backspace is tested on the key as typed, digits and the point on its half-width form. So a
// full-width "５" passes while "a" becomes 0.
void TFrmHeat::CmBoxDeepKeyPress(QChar &key)
{
    const QChar ascii = HalfWidthNumberChar(key);
    if (key != QChar(8) && ascii != QLatin1Char('.') && !(ascii >= QLatin1Char('0') && ascii <= QLatin1Char('9')))
        key = QChar(0);
}

// For printable keys, if filtering changes nothing the event goes on unchanged. Otherwise the kept
// characters are inserted directly and the event is swallowed: a key whose text is "５" inserts
// "5", and a rejected "a" inserts nothing. Input-method commits are filtered in place and passed
// on.
bool TFrmHeat::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != CmBoxDeep && watched != CmBoxDeep->lineEdit())
        return QWidget::eventFilter(watched, event);
    // Keeps, in order, each character that CmBoxDeepKeyPress does not turn into 0, in its mapped
    // form: "１２ab" gives "12".
    auto filtered = [](const QString &text) {
        QString kept;
        for (QChar ch : text) {
            CmBoxDeepKeyPress(ch);
            if (!ch.isNull())
                kept += ch;
        }
        return kept;
    };
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        // Editing keys and shortcuts (paste among them) are not typed characters.
        if (text.isEmpty() || text.front().unicode() < 0x20 || text.front().unicode() == 0x7F
            || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;
        const QString kept = filtered(text);
        if (kept == text)
            return false;
        if (!kept.isEmpty())
            CmBoxDeep->lineEdit()->insert(kept);
        return true;
    }
    if (event->type() == QEvent::InputMethod) {
        auto *input = static_cast<QInputMethodEvent *>(event);
        // Only the committed text changes; the replacement range and the preedit text pass through
        // as they came.
        input->setCommitString(filtered(input->commitString()), input->replacementStart(),
                               input->replacementLength());
    }
    return false;
}

// The front-area mode does not use the thickness (HeatQuantity uses 0 for it), so the box and its
// label are switched off.
void TFrmHeat::RdBtnfrontClick()
{
    CmBoxDeep->setEnabled(false);
    Lblbw->setEnabled(false);
}

void TFrmHeat::RdBtnafterClick()
{
    CmBoxDeep->setEnabled(true);
    Lblbw->setEnabled(true);
}

void TFrmHeat::RdBtnbulkClick()
{
    CmBoxDeep->setEnabled(true);
    Lblbw->setEnabled(true);
}

// The radiator total uses neither mode nor thickness, so that page greys the whole mode row. Any
// other page re-enables it, and the thickness box only when a mode other than front area is
// checked.
void TFrmHeat::PageControl1Change(int index)
{
    const bool pipes = index != HeatRadiatorPage;
    RdBtnafter->setEnabled(pipes);
    RdBtnbulk->setEnabled(pipes);
    RdBtnfront->setEnabled(pipes);
    Lblbw->setEnabled(pipes);
    CmBoxDeep->setEnabled(pipes && !RdBtnfront->isChecked());
}

// Refuses edits to column 2, the reference values. For any other column allow is left as the grid
// passed it.
void TFrmHeat::EGridRefCellCanEdit(int col, int row, bool &allow)
{
    Q_UNUSED(row);
    if (col == 2)
        allow = false;
}

// The mode row keeps its stored places where the captions fit in them; with a wider font each
// control moves right just enough to keep the captions apart from the next radio circle.
void TFrmHeat::PlaceModeRow()
{
    struct Place
    {
        QWidget *widget;
        int x, y, width, height;
    };
    const Place places[] = {{RdBtnfront, 14, 330, 81, 17}, {RdBtnafter, 101, 330, 81, 17},
                            {RdBtnbulk, 183, 330, 81, 17}, {Lblbw, 270, 332, 60, 12}};
    // next is where the previous caption ends plus RowGap. If RdBtnfront's hint width were 90,
    // next would be 14 + 90 + 8 = 112 and RdBtnafter would move from 101 to 112. Widths and
    // heights never drop below the stored ones, and each control stays centred on its stored row
    // middle.
    int next = 0;
    for (const Place &p : places) {
        const QSize hint = p.widget->sizeHint();
        const int x = qMax(p.x, next);
        const int width = qMax(p.width, hint.width());
        const int height = qMax(p.height, hint.height());
        p.widget->setGeometry(x, p.y + p.height / 2 - height / 2, width, height);
        next = x + hint.width() + RowGap;
    }
    // The box goes 3 px after Lblbw's caption, never left of x 333.
    CmBoxDeep->setGeometry(qMax(333, Lblbw->x() + Lblbw->sizeHint().width() + 3), 327, 61, 20);
}

// Example: a caption that adjustSize makes 150 by 14 is moved to (177 - 150, 367 - 7) = (27, 360).
void TFrmHeat::SetSumCaption(const QString &caption)
{
    LblSumName->setText(caption);
    LblSumName->adjustSize();
    LblSumName->move(SumCaptionRight - LblSumName->width(), SumCaptionMiddle - LblSumName->height() / 2);
}

// Errors thrown while totalling, such as those for a total that is not finite, go to RunGuarded
// instead of leaving the slot.
void TFrmHeat::BtnSumClick()
{
    RunGuarded([this] { CalcQuantity(); });
}

void TFrmHeat::CalcQuantity()
{
    const int page = PageControl1->currentIndex();
    DataGrid *grid = PageGrid(page);
    if (!grid)
        return;
    // Alt+S leaves the cell editor open; what it holds counts, as it would after a click.
    if (const QWidget *focus = QApplication::focusWidget(); focus && focus != grid && grid->isAncestorOf(focus))
        grid->setFocus();
    // Row 0 is the header. Every other row is passed, empty ones too; the calculation skips rows
    // whose length is empty.
    std::vector<HeatRowText> rows;
    for (int row = 1; row < grid->RowCount(); ++row)
        rows.push_back({grid->CellText(1, row), grid->CellText(2, row)});
    HeatMode mode = HeatMode::Front;
    if (RdBtnafter->isChecked())
        mode = HeatMode::After;
    else if (RdBtnbulk->isChecked())
        mode = HeatMode::Bulk;

    // The global qualifier calls the free function from HeatQuantity rather than this member of
    // the same name.
    const HeatQuantity quantity = ::CalcQuantity(page, mode, CmBoxDeep->currentText(), rows);
    // Set only for pipe pages in a mode other than front area with an empty thickness. The message
    // is shown and the caption and result keep their previous texts.
    if (quantity.ThicknessEmpty) {
        SkinMessageBox::Show(this, HeatMessageCaption, HeatThicknessEmptyText, SkinMessageIcon::Information);
        return;
    }
    SetSumCaption(quantity.Caption);
    TxtAreaNew->setText(quantity.Text);
}
