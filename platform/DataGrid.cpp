/*
 * Builds a spreadsheet-like table view whose public calls count columns and rows from 1. Column 0
 * and row 0 stand for the row headers, the column headers and the corner, while the model beneath
 * uses 0-based data indexes. DataGridModel keeps text, background and lock per cell in one
 * row-major array. GridDelegate paints through the grid's colour hook and column alignments, and
 * the grid keeps per-column settings beside the model. A text change raises CellValueChanged once
 * unless an update bracket is open; inside a bracket the model reports everything together when
 * the bracket closes. Editing, copy and cut first ask the grid's veto signals.
 */
#include "platform/DataGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <utility>

namespace {

// Paints and edits cells with the grid's colours and alignments, turning the view's 0-based
// indexes into the grid's 1-based ones.
class GridDelegate : public QStyledItemDelegate
{
public:
    explicit GridDelegate(DataGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // View index (0, 0) is grid cell (1, 1), since the grid keeps 0 for headers.
        const int col = index.column() + 1;
        const int row = index.row() + 1;
        const QColor color = m_grid->CellColor(col, row);
        // An invalid colour, the default of an unmarked cell, leaves the style's own background.
        if (color.isValid())
            option->backgroundBrush = color;
        // Columns store only horizontal alignment; every cell is centred vertically.
        option->displayAlignment = m_grid->ColAlignment(col) | Qt::AlignVCenter;
    }

    // The current cell of the grid that has the focus wears a frame: the keyboard user sees
    // where typing and Enter act, also on a cell that shows as selected anyway.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (!(option.state & QStyle::State_HasFocus))
            return;
        const QRect r = option.rect;
        const int w = DataGrid::FocusFrameWidth;
        const QColor &c = DataGrid::FocusFrameColor;
        // Four strips of the frame width inside the edges; with width 2 and a rect whose bottom is
        // 31, the bottom strip starts at 31 - 2 + 1 = 30.
        painter->fillRect(r.left(), r.top(), r.width(), w, c);
        painter->fillRect(r.left(), r.bottom() - w + 1, r.width(), w, c);
        painter->fillRect(r.left(), r.top(), w, r.height(), c);
        painter->fillRect(r.right() - w + 1, r.top(), w, r.height(), c);
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        // The text being typed stands where the column shows its values.
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->setAlignment(m_grid->ColAlignment(index.column() + 1) | Qt::AlignVCenter);
        return editor;
    }

private:
    DataGrid *m_grid;
};

} // namespace

// The cells of a grid: row-major records in one array, the header texts beside them.
// Indexes are the view's (data row and column from 0). Writes while the grid's update
// bracket is open only store; Flush() then tells the view once.
class DataGridModel : public QAbstractTableModel
{
public:
    struct Cell
    {
        QString text;
        QColor background; // invalid: the grid's own background
        // Locked cells lose Qt::ItemIsEditable in flags().
        bool locked = false;
    };

    explicit DataGridModel(DataGrid *grid) : QAbstractTableModel(grid), m_grid(grid) {}

    // A flat table: any valid parent has no children.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_cols; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!Contains(index) || (role != Qt::DisplayRole && role != Qt::EditRole))
            return QVariant();
        return At(index.row(), index.column()).text;
    }

    // The editor's way in; it goes through the grid so that the change is reported.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (!Contains(index) || (role != Qt::DisplayRole && role != Qt::EditRole))
            return false;
        // The grid's calls are 1-based, hence the +1 on both indexes.
        m_grid->SetCellText(index.column() + 1, index.row() + 1, value.toString());
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!Contains(index))
            return Qt::NoItemFlags;
        const Qt::ItemFlags locked = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        // Locked cells stay selectable and enabled, so they can still be copied, but the view
        // opens no editor on them.
        return At(index.row(), index.column()).locked ? locked : locked | Qt::ItemIsEditable;
    }

    // Column titles are empty until set; a row without a title of its own shows its number.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole || section < 0)
            return QVariant();
        if (orientation == Qt::Horizontal)
            return section < m_cols ? QVariant(m_colTitles[static_cast<std::size_t>(section)]) : QVariant();
        if (section >= m_rows)
            return QVariant();
        // Rows without a title of their own hold an empty optional and show their 1-based number,
        // e.g. section 4 shows 5.
        if (static_cast<std::size_t>(section) < m_rowTitles.size() && m_rowTitles[static_cast<std::size_t>(section)])
            return *m_rowTitles[static_cast<std::size_t>(section)];
        return section + 1;
    }

    // Row-major offset without bounds check: with 4 columns, row 2 column 1 is element 2 * 4 + 1 =
    // 9.
    Cell &At(int row, int col) { return m_cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_cols) + static_cast<std::size_t>(col)]; }
    const Cell &At(int row, int col) const
    {
        return m_cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_cols) + static_cast<std::size_t>(col)];
    }

    void SetRows(int rows)
    {
        if (rows == m_rows)
            return;
        if (rows > m_rows)
            beginInsertRows(QModelIndex(), m_rows, rows - 1);
        else
            beginRemoveRows(QModelIndex(), rows, m_rows - 1);
        // Row-major storage lets rows be added or dropped at the end with one resize; dropped rows
        // also lose their titles.
        m_cells.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(m_cols));
        if (m_rowTitles.size() > static_cast<std::size_t>(rows))
            m_rowTitles.resize(static_cast<std::size_t>(rows));
        const bool added = rows > m_rows;
        m_rows = rows;
        if (added)
            endInsertRows();
        else
            endRemoveRows();
    }

    void SetColumns(int cols)
    {
        if (cols == m_cols)
            return;
        const bool added = cols > m_cols;
        if (added)
            beginInsertColumns(QModelIndex(), m_cols, cols - 1);
        else
            beginRemoveColumns(QModelIndex(), cols, m_cols - 1);
        // A new column count changes every row's stride, so cells move into a new array; with 3
        // columns becoming 2, cell (1, 1) moves from index 4 to 3 and column 2 is dropped.
        if (m_rows > 0) {
            std::vector<Cell> cells(static_cast<std::size_t>(m_rows) * static_cast<std::size_t>(cols));
            const int kept = std::min(cols, m_cols);
            for (int r = 0; r < m_rows; ++r)
                for (int c = 0; c < kept; ++c)
                    cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c)] =
                        std::move(At(r, c));
            m_cells.swap(cells);
        }
        m_colTitles.resize(static_cast<std::size_t>(cols));
        m_cols = cols;
        if (added)
            endInsertColumns();
        else
            endRemoveColumns();
    }

    void Reset()
    {
        beginResetModel();
        // Swapping with an empty vector frees the storage; the pending flag is dropped because the
        // reset already tells the view everything.
        std::vector<Cell>().swap(m_cells);
        m_colTitles.clear();
        m_rowTitles.clear();
        m_rows = 0;
        m_cols = 0;
        m_pending = false;
        endResetModel();
    }

    const QString &ColTitle(int col) const { return m_colTitles[static_cast<std::size_t>(col)]; }
    void SetColTitle(int col, const QString &text)
    {
        m_colTitles[static_cast<std::size_t>(col)] = text;
        Q_EMIT headerDataChanged(Qt::Horizontal, col, col);
    }

    QString RowTitle(int row) const
    {
        const std::size_t r = static_cast<std::size_t>(row);
        return r < m_rowTitles.size() && m_rowTitles[r] ? *m_rowTitles[r] : QString();
    }
    void SetRowTitle(int row, const QString &text)
    {
        // The first title set sizes the list to the current row count.
        if (m_rowTitles.size() < static_cast<std::size_t>(m_rows))
            m_rowTitles.resize(static_cast<std::size_t>(m_rows));
        m_rowTitles[static_cast<std::size_t>(row)] = text;
        Q_EMIT headerDataChanged(Qt::Vertical, row, row);
    }

    // A cell was written: the view hears of it now, or at Flush() inside the bracket.
    void Changed(int row, int col, std::initializer_list<int> roles)
    {
        // Inside the grid's bracket only a flag is kept; the roles are not needed, as Flush()
        // reports all roles.
        if (m_grid->Updating()) {
            m_pending = true;
            return;
        }
        const QModelIndex cell = index(row, col);
        Q_EMIT dataChanged(cell, cell, QList<int>(roles));
    }

    void Flush()
    {
        if (!m_pending)
            return;
        m_pending = false;
        // One notice covers the whole table, whatever changed; an empty table sends none.
        if (m_rows > 0 && m_cols > 0)
            Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, m_cols - 1));
    }

private:
    bool Contains(const QModelIndex &index) const
    {
        // Negative rows and columns already make an index invalid, so only the upper bounds are
        // checked.
        return index.isValid() && index.row() < m_rows && index.column() < m_cols;
    }

    DataGrid *m_grid;
    int m_rows = 0;
    int m_cols = 0;
    std::vector<Cell> m_cells;
    std::vector<QString> m_colTitles;
    std::vector<std::optional<QString>> m_rowTitles; // sized on the first title set
    bool m_pending = false;
};

// m_columns starts with one entry: the settings of column 0, the row header column.
DataGrid::DataGrid(QWidget *parent) : QTableView(parent), m_model(new DataGridModel(this)), m_columns(1)
{
    setModel(m_model);
    setItemDelegate(new GridDelegate(this));
    setSortingEnabled(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // With AnyKeyPressed, typing on a cell opens its editor with that key.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    setContextMenuPolicy(Qt::NoContextMenu);
    // Tab leaves the grid instead of moving between cells; closeEditor() does the same from an
    // editor.
    setTabKeyNavigation(false);
    horizontalHeader()->setDefaultSectionSize(m_defaultColWidth);
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setDefaultSectionSize(22);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setHighlightSections(false);
    verticalHeader()->setFixedWidth(m_defaultFixedColWidth);
    // The view's corner button draws no text of its own; cell (0, 0) is painted over it.
    m_corner = findChild<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly);
    // Without a corner button the corner text is still kept, just not drawn.
    if (m_corner)
        m_corner->installEventFilter(this);
    // Hiding a column reports it resized to 0; its width is what it shows again with.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int newSize) {
        if (newSize > 0)
            if (ColumnInfo *info = Column(section + 1))
                info->width = newSize;
    });
}

int DataGrid::RowCount() const
{
    // Counts include the header row or column, so an empty grid reports 1.
    return m_model->rowCount() + 1;
}

int DataGrid::ColCount() const
{
    return m_model->columnCount() + 1;
}

void DataGrid::SetRowCount(int count)
{
    // A count of 1 or less leaves no data rows; SetRowCount(5) keeps 4, row 0 being the header.
    m_model->SetRows(qMax(count, 1) - 1);
}

void DataGrid::SetColCount(int count)
{
    // The column settings cover every column the view may ask about while it hears of the
    // change: added before the columns, dropped after them.
    const int cols = qMax(count, 1) - 1;
    // One settings entry per data column plus column 0: SetColCount(5) gives 4 data columns and 5
    // entries.
    const std::size_t infos = static_cast<std::size_t>(cols) + 1;
    if (infos > m_columns.size())
        m_columns.resize(infos);
    m_model->SetColumns(cols);
    m_columns.resize(infos);
}

void DataGrid::Clear()
{
    // Bracketed so that the reset and the header changes repaint once.
    BeginUpdate();
    m_model->Reset();
    // Column settings go back to a single default entry; widths, names and notes of data columns
    // are gone.
    m_columns.assign(1, ColumnInfo());
    m_cornerText.clear();
    verticalHeader()->setVisible(true);
    verticalHeader()->setFixedWidth(m_defaultFixedColWidth);
    EndUpdate();
}

void DataGrid::BeginUpdate()
{
    // Only the outermost call freezes painting; inner calls just count.
    if (m_updateDepth++ == 0)
        setUpdatesEnabled(false);
}

void DataGrid::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored.
    if (m_updateDepth == 0 || --m_updateDepth > 0)
        return;
    // Flushed before painting resumes, so the single repaint shows every cell written in the
    // bracket; none of those writes raised CellValueChanged.
    m_model->Flush();
    setUpdatesEnabled(true);
    viewport()->update();
}

bool DataGrid::IsDataCell(int col, int row) const
{
    // Data cells run from 1 to one less than the counts.
    return col >= 1 && row >= 1 && col < ColCount() && row < RowCount();
}

DataGrid::ColumnInfo *DataGrid::Column(int col)
{
    // Entry 0 is the header column's settings; anything out of range gives nullptr.
    return col >= 0 && col < ColCount() ? &m_columns[static_cast<std::size_t>(col)] : nullptr;
}

const DataGrid::ColumnInfo *DataGrid::Column(int col) const
{
    return col >= 0 && col < ColCount() ? &m_columns[static_cast<std::size_t>(col)] : nullptr;
}

QString DataGrid::CellText(int col, int row) const
{
    if (col == 0 && row == 0)
        return m_cornerText;
    if (row == 0 && col >= 1 && col < ColCount())
        return m_model->ColTitle(col - 1);
    if (col == 0 && row >= 1 && row < RowCount())
        return m_model->RowTitle(row - 1);
    // Any coordinate outside the grid reads as empty text.
    return IsDataCell(col, row) ? m_model->At(row - 1, col - 1).text : QString();
}

void DataGrid::SetCellText(int col, int row, const QString &text)
{
    if (col == 0 && row == 0) {
        m_cornerText = text;
        if (m_corner)
            m_corner->update();
    } else if (row == 0 && col >= 1 && col < ColCount()) {
        m_model->SetColTitle(col - 1, text);
    } else if (col == 0 && row >= 1 && row < RowCount()) {
        m_model->SetRowTitle(row - 1, text);
    } else if (IsDataCell(col, row)) {
        QString &stored = m_model->At(row - 1, col - 1).text;
        // Writing the same text again raises neither a view notice nor CellValueChanged.
        if (stored == text)
            return;
        stored = text;
        // Corner, column-title and row-title writes above only update the view; data writes also
        // go to CellTextChanged.
        m_model->Changed(row - 1, col - 1, {Qt::DisplayRole, Qt::EditRole});
        CellTextChanged(col, row);
    }
}

QString DataGrid::ColName(int col) const
{
    const ColumnInfo *info = Column(col);
    return info ? info->name : QString();
}

void DataGrid::SetColName(int col, const QString &name)
{
    if (ColumnInfo *info = Column(col))
        info->name = name;
}

QString DataGrid::ColNote(int col) const
{
    const ColumnInfo *info = Column(col);
    return info ? info->note : QString();
}

void DataGrid::SetColNote(int col, const QString &note)
{
    if (ColumnInfo *info = Column(col))
        info->note = note;
}

bool DataGrid::ColVisible(int col) const
{
    // Column 0 is the row header, shown or hidden as a whole.
    if (col == 0)
        return !verticalHeader()->isHidden();
    return col < ColCount() && col > 0 && !isColumnHidden(col - 1);
}

void DataGrid::SetColVisible(int col, bool visible)
{
    if (col == 0)
        verticalHeader()->setVisible(visible);
    else if (col > 0 && col < ColCount())
        setColumnHidden(col - 1, !visible);
}

int DataGrid::ColWidth(int col) const
{
    // The row header has a fixed width, so its maximum is that width.
    if (col == 0)
        return verticalHeader()->maximumWidth();
    const ColumnInfo *info = Column(col);
    if (!info)
        return 0;
    // A negative stored width stands for the grid's default width.
    return info->width >= 0 ? info->width : m_defaultColWidth;
}

void DataGrid::SetColWidth(int col, int width)
{
    // Negative widths are stored as 0.
    width = qMax(width, 0);
    if (col == 0) {
        verticalHeader()->setFixedWidth(width);
    } else if (col > 0 && col < ColCount()) {
        m_columns[static_cast<std::size_t>(col)].width = width;
        // The width is stored before the resize, whose sectionResized handler stores the same
        // value again, or nothing for 0.
        horizontalHeader()->resizeSection(col - 1, width);
    }
}

Qt::Alignment DataGrid::ColAlignment(int col) const
{
    const ColumnInfo *info = Column(col);
    return info ? info->alignment : Qt::Alignment(Qt::AlignLeft);
}

void DataGrid::SetColAlignment(int col, Qt::Alignment alignment)
{
    if (ColumnInfo *info = Column(col)) {
        // Vertical flags are dropped; the delegate adds vertical centring itself.
        info->alignment = alignment & Qt::AlignHorizontal_Mask;
        viewport()->update();
    }
}

bool DataGrid::CellLocked(int col, int row) const
{
    return IsDataCell(col, row) && m_model->At(row - 1, col - 1).locked;
}

void DataGrid::SetCellLocked(int col, int row, bool locked)
{
    if (!IsDataCell(col, row))
        return;
    m_model->At(row - 1, col - 1).locked = locked;
    // An empty role list tells the view every role may have changed, so flags, and with them
    // editability, are read again.
    m_model->Changed(row - 1, col - 1, {});
}

QColor DataGrid::CellBgColor(int col, int row) const
{
    return IsDataCell(col, row) ? m_model->At(row - 1, col - 1).background : QColor();
}

void DataGrid::SetCellBgColor(int col, int row, const QColor &color)
{
    if (!IsDataCell(col, row))
        return;
    // Any invalid colour is stored as a plain QColor(), the mark of no own background.
    m_model->At(row - 1, col - 1).background = color.isValid() ? color : QColor();
    m_model->Changed(row - 1, col - 1, {Qt::BackgroundRole});
}

QColor DataGrid::CellColor(int col, int row) const
{
    if (!IsDataCell(col, row))
        return QColor();
    QColor color = CellBgColor(col, row);
    // Connected slots receive the colour by reference and may replace it before painting; with
    // none connected the stored background is returned.
    Q_EMIT const_cast<DataGrid *>(this)->CellGetColor(col, row, color);
    return color;
}

void DataGrid::SetDefaultColWidth(int width)
{
    m_defaultColWidth = width;
    horizontalHeader()->setDefaultSectionSize(width);
}

void DataGrid::SetDefaultRowHeight(int height)
{
    verticalHeader()->setDefaultSectionSize(height);
}

bool DataGrid::CanEditCell(int col, int row)
{
    // Headers, cells off the grid and locked cells are never editable, whatever the signal's
    // handlers say.
    if (!IsDataCell(col, row) || CellLocked(col, row))
        return false;
    bool allow = true;
    // Any handler may clear allow to veto; with several connected, each sees the value left by the
    // one before.
    Q_EMIT CellCanEdit(col, row, allow);
    return allow;
}

void DataGrid::CellTextChanged(int col, int row)
{
    // Inside a bracket edits are not reported one by one, and a change made while a report is
    // being delivered is not reported at all.
    if (m_updateDepth > 0 || m_delivering)
        return;
    // Cells written by a handler (results, for instance) must not start another round.
    struct Guard
    {
        // Resets the flag when the emit returns or a handler throws, so one exception does not
        // silence the grid for good.
        bool &flag;
        ~Guard() { flag = false; }
    } guard{m_delivering};
    m_delivering = true;
    Q_EMIT CellValueChanged(col, row);
}

bool DataGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // Only a trigger that would open an editor, with none open yet, is vetted; other calls go
    // straight to the view.
    const bool wantsEditor = trigger == AllEditTriggers || (editTriggers() & trigger);
    if (index.isValid() && wantsEditor && state() != EditingState
        && !CanEditCell(index.column() + 1, index.row() + 1))
        return false;
    return QTableView::edit(index, trigger, event);
}

QString DataGrid::SelectionText() const
{
    const QItemSelection ranges = selectionModel()->selection();
    int top = currentRow();
    int bottom = top;
    int left = currentColumn();
    int right = left;
    // Only the first selected range is copied; without a selection the current cell alone is.
    if (!ranges.isEmpty()) {
        top = ranges.first().top();
        bottom = ranges.first().bottom();
        left = ranges.first().left();
        right = ranges.first().right();
    }
    // No current cell and no selection: there is nothing to copy.
    if (top < 0 || left < 0)
        return QString();
    QStringList lines;
    for (int r = top; r <= bottom; ++r) {
        QStringList cells;
        for (int c = left; c <= right; ++c)
            cells << CellText(c + 1, r + 1);
        // Cells of a row are joined by tabs and rows by newlines, the form PasteText() reads; a 2
        // by 2 block gives a, tab, b, newline, c, tab, d.
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

bool DataGrid::CopySelection()
{
    bool allow = true;
    // A handler may veto by clearing allow; the clipboard is then left untouched.
    Q_EMIT CopyRequested(allow);
    if (!allow)
        return false;
    QApplication::clipboard()->setText(SelectionText());
    return true;
}

bool DataGrid::CutSelection()
{
    bool allow = true;
    Q_EMIT CutRequested(allow);
    if (!allow)
        return false;
    QApplication::clipboard()->setText(SelectionText());
    const QItemSelection ranges = selectionModel()->selection();
    // Every selected range is cleared cell by cell, skipping cells CanEditCell refuses; each clear
    // raises CellValueChanged as a typed edit would.
    for (const QItemSelectionRange &range : ranges)
        for (int r = range.top(); r <= range.bottom(); ++r)
            for (int c = range.left(); c <= range.right(); ++c)
                if (CanEditCell(c + 1, r + 1))
                    SetCellText(c + 1, r + 1, QString());
    return true;
}

void DataGrid::PasteText(const QString &text)
{
    const int startRow = currentRow() + 1;
    const int startCol = currentColumn() + 1;
    // Pasting starts at the current cell; without one nothing is done.
    if (!IsDataCell(startCol, startRow))
        return;
    QString body = text;
    // Carriage returns are removed and one trailing newline dropped, so a clipboard of 1, tab, 2,
    // newline pastes one row of two cells and no empty row.
    body.remove(QLatin1Char('\r'));
    if (body.endsWith(QLatin1Char('\n')))
        body.chop(1);
    const QStringList lines = body.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(QLatin1Char('\t'));
        for (qsizetype j = 0; j < cells.size(); ++j) {
            const int col = startCol + static_cast<int>(j);
            const int row = startRow + static_cast<int>(i);
            // Cells past the grid's edge, and locked or vetoed cells, are skipped; the grid never
            // grows.
            if (CanEditCell(col, row))
                SetCellText(col, row, cells[j]);
        }
    }
}

bool DataGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_corner || event->type() != QEvent::Paint)
        return QTableView::eventFilter(watched, event);
    // The corner is a fixed cell: drawn like the headers beside it, never greyed out as
    // the (disabled) corner button would be.
    QStyleOptionHeader option;
    option.initFrom(horizontalHeader());
    option.state |= QStyle::State_Raised;
    option.rect = m_corner->rect();
    option.position = QStyleOptionHeader::OnlyOneSection;
    option.text = m_cornerText;
    option.textAlignment = Qt::AlignCenter;
    QPainter painter(m_corner);
    painter.setFont(horizontalHeader()->font());
    m_corner->style()->drawControl(QStyle::CE_Header, &option, &painter, m_corner);
    return true;
}

void DataGrid::keyPressEvent(QKeyEvent *event)
{
    // Standard copy, cut and paste shortcuts are handled here and accepted even when a handler
    // vetoed them.
    if (event == QKeySequence::Copy) {
        CopySelection();
    } else if (event == QKeySequence::Cut) {
        CutSelection();
    } else if (event == QKeySequence::Paste) {
        PasteText(QApplication::clipboard()->text());
    } else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
               && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // From the editor the key arrives here too; closing the editor moves then.
        if (state() != EditingState)
            MoveCurrentDown();
    } else {
        QTableView::keyPressEvent(event);
        return;
    }
    event->accept();
}

void DataGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The editor's delegate has committed the text; the focus leaves as from the grid.
    if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem) {
        // NoHint keeps the view from moving to the next cell itself; the focus then moves to the
        // next widget, as Tab outside an editor does.
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        focusNextPrevChild(hint == QAbstractItemDelegate::EditNextItem);
        return;
    }
    QTableView::closeEditor(editor, hint);
    // Enter in the editor commits the text and, as outside it, moves down.
    if (hint == QAbstractItemDelegate::SubmitModelCache)
        MoveCurrentDown();
}

// Left empty, so typing never jumps to a cell by its text; with AnyKeyPressed the key opens the
// editor instead.
void DataGrid::keyboardSearch(const QString &)
{
}

void DataGrid::setCurrentCell(int row, int column)
{
    // Row and column here are the model's 0-based data indexes, unlike the grid's other calls.
    selectionModel()->setCurrentIndex(m_model->index(row, column), QItemSelectionModel::ClearAndSelect);
}

int DataGrid::currentRow() const
{
    // -1 when there is no current cell.
    return currentIndex().row();
}

int DataGrid::currentColumn() const
{
    return currentIndex().column();
}

void DataGrid::MoveCurrentDown()
{
    const QModelIndex next = model()->index(currentRow() + 1, currentColumn());
    // On the last row there is no next index, and the current cell stays.
    if (next.isValid())
        selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect);
}
