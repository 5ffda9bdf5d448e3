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

namespace {

constexpr int BgColorRole = Qt::UserRole + 1;

class GridDelegate : public QStyledItemDelegate
{
public:
    explicit GridDelegate(DataGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const int col = index.column() + 1;
        const int row = index.row() + 1;
        const QColor color = m_grid->CellColor(col, row);
        if (color.isValid())
            option->backgroundBrush = color;
        option->displayAlignment = m_grid->ColAlignment(col) | Qt::AlignVCenter;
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

// A data cell that tells its grid when its text really changes, whoever wrote it (the
// editor, a paste or the program).
class DataGridCell : public QTableWidgetItem
{
public:
    DataGridCell() : QTableWidgetItem(UserType) { setFlags(EditableFlags); }

    QTableWidgetItem *clone() const override { return new DataGridCell(*this); }

    void setData(int role, const QVariant &value) override
    {
        if (role != Qt::DisplayRole && role != Qt::EditRole) {
            QTableWidgetItem::setData(role, value);
            return;
        }
        const QString before = text();
        QTableWidgetItem::setData(role, value);
        if (text() == before)
            return;
        if (auto *grid = qobject_cast<DataGrid *>(tableWidget()))
            grid->CellTextChanged(column() + 1, row() + 1);
    }

    static constexpr Qt::ItemFlags LockedFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    static constexpr Qt::ItemFlags EditableFlags = LockedFlags | Qt::ItemIsEditable;
};

DataGrid::DataGrid(QWidget *parent) : QTableWidget(parent), m_columns(1)
{
    setItemPrototype(new DataGridCell);
    setItemDelegate(new GridDelegate(this));
    setSortingEnabled(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    setContextMenuPolicy(Qt::NoContextMenu);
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
    if (m_corner)
        m_corner->installEventFilter(this);
    // Hiding a column reports it resized to 0; its width is what it shows again with.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int newSize) {
        if (newSize > 0)
            if (ColumnInfo *info = Column(section + 1))
                info->width = newSize;
    });
}

void DataGrid::SetRowCount(int count)
{
    const int oldRows = rowCount();
    setRowCount(qMax(count, 1) - 1);
    FillItems(oldRows, columnCount());
}

void DataGrid::SetColCount(int count)
{
    const int oldCols = columnCount();
    setColumnCount(qMax(count, 1) - 1);
    m_columns.resize(static_cast<std::size_t>(columnCount()) + 1);
    for (int c = oldCols; c < columnCount(); ++c) {
        m_columns[static_cast<std::size_t>(c) + 1] = ColumnInfo();
        setHorizontalHeaderItem(c, new QTableWidgetItem(QString()));
    }
    FillItems(rowCount(), oldCols);
}

// Only the new cells are visited: rows above firstRow get the new columns, the rows from
// firstRow on get every column, so appending rows one by one stays linear.
void DataGrid::FillItems(int firstRow, int firstCol)
{
    const int rows = rowCount();
    const int cols = columnCount();
    const int oldRows = qMin(firstRow, rows);
    if (firstCol < cols)
        for (int r = 0; r < oldRows; ++r)
            for (int c = firstCol; c < cols; ++c)
                if (!item(r, c))
                    setItem(r, c, new DataGridCell);
    for (int r = oldRows; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (!item(r, c))
                setItem(r, c, new DataGridCell);
}

void DataGrid::Clear()
{
    BeginUpdate();
    clear();
    setRowCount(0);
    setColumnCount(0);
    m_columns.assign(1, ColumnInfo());
    m_cornerText.clear();
    verticalHeader()->setVisible(true);
    verticalHeader()->setFixedWidth(m_defaultFixedColWidth);
    EndUpdate();
}

void DataGrid::BeginUpdate()
{
    if (m_updateDepth++ == 0)
        setUpdatesEnabled(false);
}

void DataGrid::EndUpdate()
{
    if (m_updateDepth == 0 || --m_updateDepth > 0)
        return;
    setUpdatesEnabled(true);
    viewport()->update();
}

bool DataGrid::IsDataCell(int col, int row) const
{
    return col >= 1 && row >= 1 && col < ColCount() && row < RowCount();
}

QTableWidgetItem *DataGrid::DataItem(int col, int row) const
{
    return IsDataCell(col, row) ? item(row - 1, col - 1) : nullptr;
}

DataGrid::ColumnInfo *DataGrid::Column(int col)
{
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
    if (row == 0 && col >= 1 && col < ColCount()) {
        const QTableWidgetItem *header = horizontalHeaderItem(col - 1);
        return header ? header->text() : QString();
    }
    if (col == 0 && row >= 1 && row < RowCount()) {
        const QTableWidgetItem *header = verticalHeaderItem(row - 1);
        return header ? header->text() : QString();
    }
    const QTableWidgetItem *cell = DataItem(col, row);
    return cell ? cell->text() : QString();
}

void DataGrid::SetCellText(int col, int row, const QString &text)
{
    if (col == 0 && row == 0) {
        m_cornerText = text;
        if (m_corner)
            m_corner->update();
    } else if (row == 0 && col >= 1 && col < ColCount()) {
        horizontalHeaderItem(col - 1)->setText(text);
    } else if (col == 0 && row >= 1 && row < RowCount()) {
        if (QTableWidgetItem *header = verticalHeaderItem(row - 1))
            header->setText(text);
        else
            setVerticalHeaderItem(row - 1, new QTableWidgetItem(text));
    } else if (QTableWidgetItem *cell = DataItem(col, row)) {
        cell->setText(text);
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
    if (col == 0)
        return verticalHeader()->maximumWidth();
    const ColumnInfo *info = Column(col);
    if (!info)
        return 0;
    return info->width >= 0 ? info->width : m_defaultColWidth;
}

void DataGrid::SetColWidth(int col, int width)
{
    width = qMax(width, 0);
    if (col == 0) {
        verticalHeader()->setFixedWidth(width);
    } else if (col > 0 && col < ColCount()) {
        m_columns[static_cast<std::size_t>(col)].width = width;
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
        info->alignment = alignment & Qt::AlignHorizontal_Mask;
        viewport()->update();
    }
}

bool DataGrid::CellLocked(int col, int row) const
{
    const QTableWidgetItem *cell = DataItem(col, row);
    return cell && !(cell->flags() & Qt::ItemIsEditable);
}

void DataGrid::SetCellLocked(int col, int row, bool locked)
{
    if (QTableWidgetItem *cell = DataItem(col, row))
        cell->setFlags(locked ? DataGridCell::LockedFlags : DataGridCell::EditableFlags);
}

QColor DataGrid::CellBgColor(int col, int row) const
{
    const QTableWidgetItem *cell = DataItem(col, row);
    return cell ? cell->data(BgColorRole).value<QColor>() : QColor();
}

void DataGrid::SetCellBgColor(int col, int row, const QColor &color)
{
    if (QTableWidgetItem *cell = DataItem(col, row))
        cell->setData(BgColorRole, color.isValid() ? QVariant(color) : QVariant());
}

QColor DataGrid::CellColor(int col, int row) const
{
    if (!IsDataCell(col, row))
        return QColor();
    QColor color = CellBgColor(col, row);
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
    if (!IsDataCell(col, row) || CellLocked(col, row))
        return false;
    bool allow = true;
    Q_EMIT CellCanEdit(col, row, allow);
    return allow;
}

void DataGrid::CellTextChanged(int col, int row)
{
    if (m_updateDepth > 0 || m_delivering)
        return;
    // Cells written by a handler (results, for instance) must not start another round.
    struct Guard
    {
        bool &flag;
        ~Guard() { flag = false; }
    } guard{m_delivering};
    m_delivering = true;
    Q_EMIT CellValueChanged(col, row);
}

bool DataGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    const bool wantsEditor = trigger == AllEditTriggers || (editTriggers() & trigger);
    if (index.isValid() && wantsEditor && state() != EditingState
        && !CanEditCell(index.column() + 1, index.row() + 1))
        return false;
    return QTableWidget::edit(index, trigger, event);
}

QString DataGrid::SelectionText() const
{
    const QList<QTableWidgetSelectionRange> ranges = selectedRanges();
    int top = currentRow();
    int bottom = top;
    int left = currentColumn();
    int right = left;
    if (!ranges.isEmpty()) {
        top = ranges.first().topRow();
        bottom = ranges.first().bottomRow();
        left = ranges.first().leftColumn();
        right = ranges.first().rightColumn();
    }
    if (top < 0 || left < 0)
        return QString();
    QStringList lines;
    for (int r = top; r <= bottom; ++r) {
        QStringList cells;
        for (int c = left; c <= right; ++c)
            cells << CellText(c + 1, r + 1);
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

bool DataGrid::CopySelection()
{
    bool allow = true;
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
    const QList<QTableWidgetSelectionRange> ranges = selectedRanges();
    for (const QTableWidgetSelectionRange &range : ranges)
        for (int r = range.topRow(); r <= range.bottomRow(); ++r)
            for (int c = range.leftColumn(); c <= range.rightColumn(); ++c)
                if (CanEditCell(c + 1, r + 1))
                    SetCellText(c + 1, r + 1, QString());
    return true;
}

void DataGrid::PasteText(const QString &text)
{
    const int startRow = currentRow() + 1;
    const int startCol = currentColumn() + 1;
    if (!IsDataCell(startCol, startRow))
        return;
    QString body = text;
    body.remove(QLatin1Char('\r'));
    if (body.endsWith(QLatin1Char('\n')))
        body.chop(1);
    const QStringList lines = body.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(QLatin1Char('\t'));
        for (qsizetype j = 0; j < cells.size(); ++j) {
            const int col = startCol + static_cast<int>(j);
            const int row = startRow + static_cast<int>(i);
            if (CanEditCell(col, row))
                SetCellText(col, row, cells[j]);
        }
    }
}

bool DataGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_corner || event->type() != QEvent::Paint)
        return QTableWidget::eventFilter(watched, event);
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
        QTableWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void DataGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableWidget::closeEditor(editor, hint);
    // Enter in the editor commits the text and, as outside it, moves down.
    if (hint == QAbstractItemDelegate::SubmitModelCache)
        MoveCurrentDown();
}

void DataGrid::MoveCurrentDown()
{
    const QModelIndex next = model()->index(currentRow() + 1, currentColumn());
    if (next.isValid())
        selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect);
}
