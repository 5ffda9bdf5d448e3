/*
 * Backs the tree view with its own item model over a tree of heap nodes, each holding an std::any
 * record. A node's address serves both as the public handle and as its model index's internal
 * pointer. Text and icons are not stored: the model asks the tree's handlers for them each time
 * the view reads a node. The update bracket turns all changes into one model reset and, when the
 * last bracket closes, reopens the nodes whose expanded flag is set, since the reset forgets them.
 * Press and release are paired so that NodeClicked fires only for a click on a node's own row.
 */
#include "platform/CategoryTree.h"

#include "platform/SkinStyle.h"

#include <QAbstractItemModel>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QToolTip>

#include <vector>

// A node's address is both the caller's handle and its index's internal pointer, so it lives until
// Clear() destroys its owner's child list.
struct CategoryNode
{
    // nullptr for roots, so IndexOf(parent) gives the invalid index the model uses for top level.
    CategoryNode *parent = nullptr;
    // Position among the owner's children, set on append; it stays right because nodes are only
    // appended or all removed at once.
    int row = 0;
    // Kept by the view's expanded and collapsed signals and by Expand(); it outlives model resets
    // so EndUpdate() can reopen the node.
    bool expanded = false;
    std::any record;
    std::vector<std::unique_ptr<CategoryNode>> children;
};

class CategoryTreeModel : public QAbstractItemModel
{
public:
    explicit CategoryTreeModel(CategoryTree *tree) : m_tree(tree) {}

    CategoryNode &RootNode() { return m_root; }
    const CategoryNode &RootNode() const { return m_root; }
    bool Suspended() const { return m_suspended; }

    // Opens a reset that stays open until Resume(), so any number of appends and removals reach
    // the view as one reset.
    void Suspend()
    {
        beginResetModel();
        m_suspended = true;
    }
    void Resume()
    {
        // The flag is cleared first so that the view, refilling on endResetModel, sees the rows.
        m_suspended = false;
        endResetModel();
    }
    void RemoveAll()
    {
        // Inside a suspension the reset already open covers the removal, so no reset of its own is
        // started.
        if (!m_suspended)
            beginResetModel();
        m_root.children.clear();
        if (!m_suspended)
            endResetModel();
    }

    CategoryNode *Append(CategoryNode *parent, std::any record)
    {
        CategoryNode *owner = parent ? parent : &m_root;
        // The row is the owner's child count before the push, e.g. 3 for the fourth child; while
        // suspended no insert notice is sent.
        const int row = static_cast<int>(owner->children.size());
        if (!m_suspended)
            beginInsertRows(IndexOf(parent), row, row);
        auto node = std::make_unique<CategoryNode>();
        node->parent = parent;
        node->row = row;
        node->record = std::move(record);
        CategoryNode *raw = node.get();
        owner->children.push_back(std::move(node));
        if (!m_suspended)
            endInsertRows();
        return raw;
    }

    QModelIndex IndexOf(const CategoryNode *node) const
    {
        return node ? createIndex(node->row, 0, const_cast<CategoryNode *>(node)) : QModelIndex();
    }
    static CategoryNode *NodeOf(const QModelIndex &index)
    {
        return index.isValid() ? static_cast<CategoryNode *>(index.internalPointer()) : nullptr;
    }

    QModelIndex index(int row, int column, const QModelIndex &parent) const override
    {
        // While suspended the model reports nothing, so the view never walks a list that is being
        // rebuilt.
        if (m_suspended || column != 0 || row < 0)
            return QModelIndex();
        const CategoryNode *owner = parent.isValid() ? NodeOf(parent) : &m_root;
        if (row >= static_cast<int>(owner->children.size()))
            return QModelIndex();
        return createIndex(row, 0, owner->children[static_cast<std::size_t>(row)].get());
    }
    QModelIndex parent(const QModelIndex &child) const override
    {
        const CategoryNode *node = NodeOf(child);
        return node ? IndexOf(node->parent) : QModelIndex();
    }
    int rowCount(const QModelIndex &parent) const override
    {
        if (m_suspended || parent.column() > 0)
            return 0;
        const CategoryNode *owner = parent.isValid() ? NodeOf(parent) : &m_root;
        return static_cast<int>(owner->children.size());
    }
    int columnCount(const QModelIndex &) const override { return 1; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        CategoryNode *node = NodeOf(index);
        if (!node)
            return QVariant();
        // Text and icon are asked of the tree's handlers on every read, so a record changed in
        // place shows after a repaint.
        if (role == Qt::DisplayRole)
            return m_tree->NodeText(node);
        if (role == Qt::DecorationRole) {
            const int image = m_tree->NodeImageIndex(node);
            // An index outside the icon list, such as the -1 given when no handler is set, shows
            // no icon.
            if (image >= 0 && image < m_tree->m_icons.size())
                return m_tree->m_icons[image];
        }
        return QVariant();
    }

private:
    CategoryTree *m_tree;
    CategoryNode m_root;
    bool m_suspended = false;
};

namespace {

// Gives every row the tree's height, read through a pointer so SetDefaultNodeHeight() needs no new
// delegate.
class NodeHeightDelegate : public QStyledItemDelegate
{
public:
    NodeHeightDelegate(const int *height, QObject *parent) : QStyledItemDelegate(parent), m_height(height) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(*m_height);
        return size;
    }

private:
    const int *m_height;
};

} // namespace

CategoryTree::CategoryTree(bool yaHeiInstalled, QWidget *parent)
    : QTreeView(parent), m_model(std::make_unique<CategoryTreeModel>(this)), m_nodeHeight(yaHeiInstalled ? 20 : 21)
{
    // Registered so that NodeClicked's CategoryNode* argument can pass through queued connections.
    qRegisterMetaType<CategoryNode *>();
    setModel(m_model.get());
    setItemDelegate(new NodeHeightDelegate(&m_nodeHeight, this));
    setHeaderHidden(true);
    setFrameShape(QFrame::NoFrame);
    // The delegate gives every row the same height, so the view may measure just one.
    setUniformRowHeights(true);
    setIconSize(QSize(16, 16));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);

    // Both connections mirror the view's open state into the nodes, the copy that EndUpdate()
    // restores from.
    connect(this, &QTreeView::expanded, this, [](const QModelIndex &index) {
        if (CategoryNode *node = CategoryTreeModel::NodeOf(index))
            node->expanded = true;
    });
    connect(this, &QTreeView::collapsed, this, [](const QModelIndex &index) {
        if (CategoryNode *node = CategoryTreeModel::NodeOf(index))
            node->expanded = false;
    });
}

QModelIndex CategoryTree::RowAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    // indexAt also answers for the indentation and expand arrow left of a node; the visualRect
    // test keeps only the node's own rectangle.
    return index.isValid() && visualRect(index).contains(pos) ? index : QModelIndex();
}

void CategoryTree::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressedRow = RowAt(event->position().toPoint());
    QTreeView::mousePressEvent(event);
}

// Opening or closing a folder with its arrow is no click: the node that has the focus (a
// table being filled in, say) is left alone.
void CategoryTree::mouseReleaseEvent(QMouseEvent *event)
{
    // The base handler runs first, so the current node has already moved when NodeClicked reports
    // FocusedNode().
    QTreeView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex row = RowAt(event->position().toPoint());
    const bool click = row.isValid() && row == m_pressedRow;
    m_pressedRow = QModelIndex();
    if (click)
        Q_EMIT NodeClicked(FocusedNode());
}

void CategoryTree::keyPressEvent(QKeyEvent *event)
{
    // Enter on a focused node is taken here and never reaches the view.
    if (SkinStyle::IsEnterKey(*event) && FocusedNode()) {
        Q_EMIT NodeClicked(FocusedNode());
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

bool CategoryTree::viewportEvent(QEvent *event)
{
    // Tooltip events are always answered with true, so the view shows no tooltip of its own.
    if (event->type() != QEvent::ToolTip)
        return QTreeView::viewportEvent(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const QString text = HoverText(help->pos());
    if (text.isEmpty())
        QToolTip::hideText();
    else // node texts come from the service: shown as they are, never laid out as markup
        QToolTip::showText(help->globalPos(), SkinStyle::PlainTipText(text), viewport(), visualRect(indexAt(help->pos())));
    return true;
}

QString CategoryTree::HoverText(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return QString();
    const QString text = NodeText(CategoryTreeModel::NodeOf(index));
    // The room the row needs from its left edge is icon width plus 8 plus the text; row left 40,
    // icon 16 and text 200 give 264, past a 250-wide viewport, so the text is returned.
    const int needed = iconSize().width() + 8 + fontMetrics().horizontalAdvance(text);
    return visualRect(index).left() + needed > viewport()->width() ? text : QString();
}

CategoryTree::~CategoryTree()
{
    // The view must let go of the model before the model goes.
    setModel(nullptr);
}

void CategoryTree::SetDefaultNodeHeight(int height)
{
    m_nodeHeight = height;
    // The delayed layout makes the view ask the delegate for row heights again.
    scheduleDelayedItemsLayout();
}

void CategoryTree::SetIcons(const QList<QIcon> &icons)
{
    m_icons = icons;
    viewport()->update();
}

void CategoryTree::SetTextHandler(TextHandler handler)
{
    m_textHandler = std::move(handler);
}

void CategoryTree::SetImageHandler(ImageHandler handler)
{
    m_imageHandler = std::move(handler);
}

void CategoryTree::BeginUpdate()
{
    // Only the outermost call freezes painting and opens the model reset; inner calls just count.
    if (m_updateDepth++ == 0) {
        setUpdatesEnabled(false);
        m_model->Suspend();
    }
}

void CategoryTree::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored; inner ones only count down.
    if (m_updateDepth == 0 || --m_updateDepth > 0)
        return;
    m_model->Resume();
    // The reset forgot which nodes were open; the nodes remember.
    std::vector<const CategoryNode *> pending{&m_model->RootNode()};
    // Depth-first over nodes flagged open; a closed or childless node is skipped with its subtree,
    // so descendants of a closed node stay closed even when flagged.
    while (!pending.empty()) {
        const CategoryNode *owner = pending.back();
        pending.pop_back();
        for (const auto &child : owner->children) {
            if (child->expanded && !child->children.empty()) {
                // Expanding emits the view's expanded signal, which sets the flag to the value it
                // already has.
                QTreeView::expand(IndexOf(child.get()));
                pending.push_back(child.get());
            }
        }
    }
    setUpdatesEnabled(true);
}

void CategoryTree::Clear()
{
    // Every node, and so every handle, is destroyed; inside a bracket the removal rides on the
    // open reset.
    m_model->RemoveAll();
}

CategoryTree::Node CategoryTree::AppendNodeAny(Node parent, std::any record)
{
    return m_model->Append(parent, std::move(record));
}

const std::any &CategoryTree::NodeRecord(Node node) const
{
    return node->record;
}

int CategoryTree::RootCount() const
{
    return static_cast<int>(m_model->RootNode().children.size());
}

CategoryTree::Node CategoryTree::Root(int index) const
{
    return Child(nullptr, index);
}

int CategoryTree::ChildCount(Node node) const
{
    const CategoryNode &owner = node ? *node : m_model->RootNode();
    return static_cast<int>(owner.children.size());
}

CategoryTree::Node CategoryTree::Child(Node node, int index) const
{
    const CategoryNode &owner = node ? *node : m_model->RootNode();
    if (index < 0 || index >= static_cast<int>(owner.children.size()))
        return nullptr;
    return owner.children[static_cast<std::size_t>(index)].get();
}

CategoryTree::Node CategoryTree::ParentNode(Node node) const
{
    return node ? node->parent : nullptr;
}

void CategoryTree::Expand(Node node, bool expand)
{
    if (!node)
        return;
    // The flag is set at once; inside a bracket the view is left alone and EndUpdate() applies the
    // flag.
    node->expanded = expand;
    if (m_updateDepth > 0)
        return;
    if (expand)
        QTreeView::expand(IndexOf(node));
    else
        QTreeView::collapse(IndexOf(node));
}

bool CategoryTree::IsExpanded(Node node) const
{
    // A leaf flagged open counts as closed, as EndUpdate() never opens it.
    return node && node->expanded && !node->children.empty();
}

CategoryTree::Node CategoryTree::FocusedNode() const
{
    return CategoryTreeModel::NodeOf(currentIndex());
}

void CategoryTree::SetFocusedNode(Node node)
{
    // nullptr gives an invalid index, which clears the current node.
    setCurrentIndex(IndexOf(node));
}

QString CategoryTree::NodeText(Node node) const
{
    // Without a handler every node shows empty text and no icon.
    return node && m_textHandler ? m_textHandler(node) : QString();
}

int CategoryTree::NodeImageIndex(Node node) const
{
    return node && m_imageHandler ? m_imageHandler(node) : -1;
}

QModelIndex CategoryTree::IndexOf(Node node) const
{
    return m_model->IndexOf(node);
}
