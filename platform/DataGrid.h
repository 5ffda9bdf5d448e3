#pragma once

#include <QColor>
#include <QTableView>

#include <vector>

class DataGridModel;

// A text grid addressed as (column, row) from 0. Row 0 and column 0 are the fixed header
// row and column and count in RowCount() and ColCount(); data cells run from (1, 1). Fixed
// cells can be neither selected nor edited; a locked data cell can be selected but not
// edited. Use the (column, row) interface below rather than the view's own.
//
// The cells are plain records in the grid's own model, so a table of many rows costs its
// texts and little more. Inside the update bracket a cell write only stores; the view
// hears of all of them at once when the bracket closes.
//
// The signals that carry a reference must be connected directly (the default for a
// receiver on the grid's thread): the handler's answer is read back when it returns.
class DataGrid : public QTableView
{
    Q_OBJECT

public:
    // The frame around the current cell while the grid has the focus.
    static constexpr int FocusFrameWidth = 2;
    static inline const QColor FocusFrameColor{51, 51, 51};

    explicit DataGrid(QWidget *parent = nullptr);

    int RowCount() const;
    int ColCount() const;
    // One insertion or removal however many rows change: set the final count once rather
    // than growing a row at a time.
    void SetRowCount(int count);
    void SetColCount(int count);
    // Empties the grid: one row, one column, no texts, column settings and cell styles
    // gone, sizes back to the defaults.
    void Clear();

    // Inside the bracket nothing is repainted and no value change is reported. Nests.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return m_updateDepth > 0; }

    // Cell (0, 0), the corner above the fixed column, holds that column's header text.
    QString CellText(int col, int row) const;
    void SetCellText(int col, int row, const QString &text);

    QString ColName(int col) const;
    void SetColName(int col, const QString &name);
    QString ColNote(int col) const;
    void SetColNote(int col, const QString &note);
    bool ColVisible(int col) const;
    void SetColVisible(int col, bool visible);
    int ColWidth(int col) const;
    void SetColWidth(int col, int width);
    // Horizontal alignment of the column's cells (Qt::AlignLeft, AlignHCenter, AlignRight).
    Qt::Alignment ColAlignment(int col) const;
    void SetColAlignment(int col, Qt::Alignment alignment);

    bool CellLocked(int col, int row) const;
    void SetCellLocked(int col, int row, bool locked);
    // An invalid colour means the grid's own background.
    QColor CellBgColor(int col, int row) const;
    void SetCellBgColor(int col, int row, const QColor &color);
    // The colour a data cell is painted with: its own background, then CellGetColor.
    QColor CellColor(int col, int row) const;

    void SetDefaultColWidth(int width);
    void SetDefaultRowHeight(int height);

    // A data cell can be edited when it is not locked and CellCanEdit allows it.
    bool CanEditCell(int col, int row);
    // Copy and cut of the selection as tab-separated text; false when refused.
    bool CopySelection();
    bool CutSelection();
    // Pastes tab-separated text from the current cell on; locked cells keep their text.
    void PasteText(const QString &text);

    // The current cell in the view's own terms: data row and column counted from 0.
    void setCurrentCell(int row, int column);
    int currentRow() const;
    int currentColumn() const;
    using QTableView::edit;

    // A key typed on a cell that cannot be edited does nothing: no search for a cell
    // starting with it.
    void keyboardSearch(const QString &search) override;

Q_SIGNALS:
    void CellCanEdit(int col, int row, bool &allow);
    // A data cell's text changed. Not raised inside the update bracket, nor for any cell
    // written while a handler of this signal runs.
    void CellValueChanged(int col, int row);
    void CellGetColor(int col, int row, QColor &color);
    void CopyRequested(bool &allow);
    void CutRequested(bool &allow);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    // Enter moves the current cell down, in the editor (after committing) or outside it.
    // Tab and Shift+Tab leave the grid for the next or previous control, from the editor
    // too; the arrow keys move between cells.
    void keyPressEvent(QKeyEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    struct ColumnInfo
    {
        QString name;
        QString note;
        Qt::Alignment alignment = Qt::AlignLeft;
        int width = -1; // -1: the default width
    };

    bool IsDataCell(int col, int row) const;
    ColumnInfo *Column(int col);
    const ColumnInfo *Column(int col) const;
    void CellTextChanged(int col, int row);
    QString SelectionText() const;
    void MoveCurrentDown();

    DataGridModel *m_model = nullptr;
    std::vector<ColumnInfo> m_columns; // index 0 is the fixed column
    QString m_cornerText;
    QWidget *m_corner = nullptr;
    int m_updateDepth = 0;
    bool m_delivering = false;
    int m_defaultColWidth = 64;
    int m_defaultFixedColWidth = 64;
};
