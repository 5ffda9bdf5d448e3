/*
 * Fills a DataGrid with a calculator table from two JSON replies and recomputes its results.
 * LoadCountTable builds the columns from the title reply and records in ColumnRoles which columns
 * hold names, results and formulas. It then adds data rows from the row reply, bounded by
 * MaxColumns and MaxCells, with row 0 and column 0 kept as header cells. Recalculate chooses by
 * calc type: SheetMode reads rows top to bottom as variables and formulas, while RowMode feeds one
 * row's named columns to that row's formula.
 */
#include "modules/VelkCalcSheet.h"

#include "calc/CalcClass.h"
#include "platform/DataGrid.h"
#include "platform/NumberText.h"
#include "service/JsonReply.h"

#include <QApplication>
#include <QPalette>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace VelkCalcSheet {

namespace {

const QString FormulaMarker = QStringLiteral("*");
const QString ExcludedMarker = QStringLiteral("#");
const QString ReplyOk = QStringLiteral("500");

// The value array holds eleven values; a table with more names makes it grow.
constexpr std::size_t ValueCapacity = 11;

Qt::Alignment TitleAlignment(int titleAlign, bool &known)
{
    known = true;
    switch (titleAlign) {
    case 0: return Qt::AlignLeft;
    case 1: return Qt::AlignHCenter;
    case 2: return Qt::AlignRight;
    default: known = false; return Qt::AlignLeft;
    }
}

void AddColumn(DataGrid &grid, int calcType, const nlohmann::json &entry, ColumnRoles &roles)
{
    grid.SetColCount(grid.ColCount() + 1);
    const int c = grid.ColCount() - 1;
    grid.SetCellText(c, 0, JsonReply::MemberText(entry, "TitleName"));
    grid.SetColWidth(c, JsonReply::MemberInt(entry, "TitleWidth"));
    grid.SetColNote(c, JsonReply::MemberText(entry, "IsNoEdit"));
    if (JsonReply::MemberInt(entry, "IsColVisible") == 0)
        grid.SetColVisible(c, false);
    bool known = false;
    const Qt::Alignment alignment = TitleAlignment(JsonReply::MemberInt(entry, "TitleAlign"), known);
    if (known)
        grid.SetColAlignment(c, alignment);

    const int colType = JsonReply::MemberInt(entry, "ColType");
    // Roles depend on the calc type: in SheetMode, ColType 1 marks the name column; in RowMode, a
    // non-empty Remark becomes the column's variable name. Any other calc type records no roles,
    // and ColType 2 and 3 mark the result and formula columns in both modes.
    if (calcType == SheetMode) {
        if (colType == 1)
            roles.FNameCol = c;
    } else if (calcType == RowMode) {
        const QString remark = JsonReply::MemberText(entry, "Remark");
        if (!remark.isEmpty())
            grid.SetColName(c, remark);
    } else {
        return;
    }
    if (colType == 2)
        roles.FResultCol = c;
    else if (colType == 3)
        roles.FFormulaCol = c;
}

void FillRow(DataGrid &grid, int r, const nlohmann::json &entry)
{
    if (!entry.is_array())
        return;
    // Texts beyond the last column have no cell to go to.
    const int count = std::min(static_cast<int>(entry.size()), grid.ColCount() - 1);
    // Example: five texts with ColCount 4 give count 3, which fills columns 1 to 3; column 0 stays
    // the row header.
    for (int k = 0; k < count; ++k)
        grid.SetCellText(k + 1, r, JsonReply::Text(entry[static_cast<std::size_t>(k)]));
}

// Evaluates one formula with the names and values gathered so far.
long double Evaluate(TCalcClass &calc, const QString &formula, const QStringList &names,
                     const std::vector<long double> &values)
{
    calc.SetFormula(formula);
    calc.SetVariables(names);
    return calc.Calc(values);
}

} // namespace

bool LoadCountTable(DataGrid &grid, int calcType, const QString &titleReply,
                    const std::function<QString()> &rowReply, ColumnRoles &roles)
{
    if (titleReply.isEmpty())
        return false;

    grid.BeginUpdate();
    // The destructor closes the grid's update bracket on every exit, normal or by exception.
    struct EndUpdate
    {
        DataGrid &grid;
        ~EndUpdate() { grid.EndUpdate(); }
    } endUpdate{grid};

    grid.Clear();
    grid.SetRowCount(1);
    grid.SetColCount(1);
    grid.SetColWidth(0, RowHeaderWidth);
    // The roles are reset so that columns of a previous table are not reused.
    roles = ColumnRoles();

    const nlohmann::json titles = JsonReply::Parse(titleReply);
    if (JsonReply::MemberText(titles, "code") == ReplyOk)
        for (const nlohmann::json &entry : JsonReply::MemberArray(titles, "VelkCountTitleList")) {
            // Loading stops once MaxColumns data columns exist; column 0 does not count.
            if (grid.ColCount() - 1 >= MaxColumns)
                break;
            AddColumn(grid, calcType, entry, roles);
        }

    const nlohmann::json rows = JsonReply::Parse(rowReply ? rowReply() : QString());
    if (JsonReply::MemberText(rows, "code") == ReplyOk) {
        const nlohmann::json &list = JsonReply::MemberArray(rows, "VelkCountList");
        // A table without data columns still pays for each row.
        const qint64 rowCells = std::max(grid.ColCount() - 1, 1);
        // Example: with 10 data columns at most MaxCells / 10 rows are kept; with no data columns,
        // at most MaxCells.
        const int count = static_cast<int>(std::min(static_cast<qint64>(list.size()), MaxCells / rowCells));
        // Every row in one step, then the texts: the view hears of the rows once.
        grid.SetRowCount(count + 1);
        for (int r = 1; r <= count; ++r)
            FillRow(grid, r, list[static_cast<std::size_t>(r - 1)]);
    }

    const QColor tint = ResultTint();
    for (int c = 1; c < grid.ColCount(); ++c) {
        // All data cells of a column whose note (IsNoEdit) is "0" are locked, and the result
        // column's cells get the tint; header row 0 is untouched.
        const bool locked = grid.ColNote(c) == QStringLiteral("0");
        const bool tinted = c == roles.FResultCol;
        if (!locked && !tinted)
            continue;
        for (int r = 1; r < grid.RowCount(); ++r) {
            if (locked)
                grid.SetCellLocked(c, r, true);
            if (tinted)
                grid.SetCellBgColor(c, r, tint);
        }
    }
    return true;
}

QColor ResultTint()
{
    return QApplication::palette().color(QPalette::ToolTipBase);
}

void MarkerColor(const DataGrid &grid, int col, int row, QColor &color)
{
    // Column 0 keeps its colour, and the marker is always read from column 1, whichever column
    // holds the names.
    if (col <= 0)
        return;
    const QString marker = grid.CellText(1, row);
    if (marker == FormulaMarker)
        color = QColor::fromRgb(FormulaRowColor);
    else if (marker == ExcludedMarker)
        color = QColor::fromRgb(ExcludedRowColor);
}

bool ComputesOnEdit(int calcType, const ColumnRoles &roles)
{
    switch (calcType) {
    case SheetMode:
        return roles.FNameCol != -1 && roles.FResultCol != -1 && roles.FFormulaCol != -1;
    case RowMode:
        return roles.FFormulaCol != -1 && roles.FResultCol != -1;
    default:
        return false;
    }
}

void Recalculate(DataGrid &grid, int calcType, const ColumnRoles &roles, int row)
{
    if (!ComputesOnEdit(calcType, roles))
        return;
    if (calcType == SheetMode)
        RecalculateSheet(grid, roles);
    else
        RecalculateRow(grid, roles, row);
}

void RecalculateSheet(DataGrid &grid, const ColumnRoles &roles)
{
    const QString mask = QStringLiteral("0.###");
    TCalcClass calc;
    std::vector<long double> values(ValueCapacity, 0.0L);
    std::size_t i = 0;
    // Rows are read in order, so a formula row sees only the names above it, with the i-th name
    // paired with values[i]. Example: rows a with result 2, b with result 3, then a row marked *
    // with formula a+b, write 5 into that row's result column.
    for (int r = 1; r < grid.RowCount(); ++r) {
        const QString marker = grid.CellText(roles.FNameCol, r);
        if (marker == ExcludedMarker || marker.isEmpty())
            continue;
        if (marker == FormulaMarker) {
            // The evaluator keeps the names gathered so far; each is added once.
            calc.SetFormula(grid.CellText(roles.FFormulaCol, r));
            const long double result = calc.Calc(values);
            grid.SetCellText(roles.FResultCol, r, FormatFloat(mask, result));
            continue;
        }
        calc.AddVariable(marker);
        if (i == values.size())
            values.push_back(0.0L);
        values[i++] = ReadNumber(grid.CellText(roles.FResultCol, r));
    }
}

void RecalculateRow(DataGrid &grid, const ColumnRoles &roles, int row)
{
    // A row marked # in column 1 is left uncomputed.
    if (grid.CellText(1, row) == ExcludedMarker)
        return;
    QStringList names;
    std::vector<long double> values(ValueCapacity, 0.0L);
    std::size_t i = 0;
    // Every column with a name adds a variable, in column order, read from this row's cell.
    for (int c = 1; c < grid.ColCount(); ++c) {
        const QString name = grid.ColName(c);
        if (name.isEmpty())
            continue;
        names.append(name);
        if (i == values.size())
            values.push_back(0.0L);
        values[i++] = ReadNumber(grid.CellText(c, row));
    }
    const QString formula = grid.CellText(roles.FFormulaCol, row);
    if (formula.isEmpty())
        return;
    TCalcClass calc;
    const long double result = Evaluate(calc, formula, names, values);
    // Row results keep at most two decimals, while sheet results keep three.
    grid.SetCellText(roles.FResultCol, row, FormatFloat(QStringLiteral("0.##"), result));
}

QString PicturePath(const QString &imgUrl)
{
    QString path = imgUrl;
    // Doubled backslashes become one slash first, then single ones, and the first character is
    // dropped; for example, \img\a.jpg becomes /img/a.jpg and then img/a.jpg.
    path.replace(QStringLiteral("\\\\"), QStringLiteral("/"));
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path.mid(1);
}

} // namespace VelkCalcSheet
