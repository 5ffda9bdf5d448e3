#pragma once

#include <QColor>
#include <QRgb>
#include <QString>

#include <functional>

class DataGrid;

// The table calculator's sheet: building the grid from the service's two table replies and
// recomputing its result cells. Plain code on a DataGrid, so the frame only wires it.
namespace VelkCalcSheet {

// Calculation kinds of a table.
inline constexpr int SheetMode = 1; // one worksheet, formula rows use the names above them
inline constexpr int RowMode = 2;   // every row a calculation of its own

// Columns that carry a role in the table shown; -1 when the table has none.
struct ColumnRoles
{
    int FNameCol = -1;
    int FResultCol = -1;
    int FFormulaCol = -1;
};

// Width of the row-header column of a built table.
inline constexpr int RowHeaderWidth = 26;

// Every cell is a record of its own, so columns times rows is what a table costs: a reply
// of a few kilobytes could otherwise ask for hundreds of millions of cells. Columns past
// MaxColumns, and rows that would take the data cells past MaxCells, are left out.
inline constexpr int MaxColumns = 256;
inline constexpr qint64 MaxCells = qint64(1) << 20;

// Builds the grid from the column reply and the row reply, inside one update bracket. An
// empty column reply leaves the grid and roles untouched and gives false (the rows are then
// not asked for). Otherwise the grid is cleared, the columns come from the reply (roles and,
// in row mode, variable names by calcType), rowReply() is asked for the rows whatever the
// column reply held, and columns whose note is exactly "0" are locked, the result column
// tinted. Gives true.
bool LoadCountTable(DataGrid &grid, int calcType, const QString &titleReply,
                    const std::function<QString()> &rowReply, ColumnRoles &roles);

// Background of the result column.
QColor ResultTint();
// Row markers in column 1: "*" formula rows and "#" excluded rows colour every data cell
// of their row; other cells keep color.
inline constexpr QRgb FormulaRowColor = qRgb(254, 225, 136);
inline constexpr QRgb ExcludedRowColor = qRgb(134, 181, 88);
void MarkerColor(const DataGrid &grid, int col, int row, QColor &color);

// Whether an edit recomputes: sheet mode needs all three roles, row mode the result and
// formula roles, other kinds never.
bool ComputesOnEdit(int calcType, const ColumnRoles &roles);

// One run after the cell (col, row) changed: the whole sheet in sheet mode, the row in row
// mode, nothing otherwise. Results written before an evaluator error stay; the error
// (ECalcError) propagates to the caller.
void Recalculate(DataGrid &grid, int calcType, const ColumnRoles &roles, int row);
void RecalculateSheet(DataGrid &grid, const ColumnRoles &roles);
void RecalculateRow(DataGrid &grid, const ColumnRoles &roles, int row);

// The service path of an illustration: doubled, then single backslashes become "/", then
// the first character is dropped, whatever it is.
QString PicturePath(const QString &imgUrl);

} // namespace VelkCalcSheet
