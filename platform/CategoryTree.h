#pragma once

#include <QIcon>
#include <QList>
#include <QTreeView>

#include <any>
#include <functional>
#include <memory>

class CategoryTreeModel;
struct CategoryNode;
Q_DECLARE_OPAQUE_POINTER(CategoryNode *)

// The category tree of the module frames: one record per node (any copyable type, the
// same for the whole tree), text and image given by handlers, an update bracket that
// repaints once, one click signal. Nodes are handles owned by the tree; Clear() invalidates
// every handle.
class CategoryTree : public QTreeView
{
    Q_OBJECT

public:
    using Node = CategoryNode *;
    using TextHandler = std::function<QString(Node)>;
    using ImageHandler = std::function<int(Node)>;

    // Rows are 20 pixels high, 21 when "微软雅黑" is not installed.
    explicit CategoryTree(bool yaHeiInstalled, QWidget *parent = nullptr);
    ~CategoryTree() override;

    int DefaultNodeHeight() const { return m_nodeHeight; }
    void SetDefaultNodeHeight(int height);

    void SetIcons(const QList<QIcon> &icons);
    const QList<QIcon> &Icons() const { return m_icons; }
    void SetTextHandler(TextHandler handler);
    void SetImageHandler(ImageHandler handler);

    // Between BeginUpdate and EndUpdate the view is neither told of changes nor repainted;
    // brackets nest.
    void BeginUpdate();
    void EndUpdate();
    void Clear();

    // parent nullptr appends a root.
    template <class Record>
    Node AppendNode(Node parent, Record record)
    {
        return AppendNodeAny(parent, std::any(std::move(record)));
    }
    // The node's record, nullptr when the node holds another type.
    template <class Record>
    const Record *Data(Node node) const
    {
        return node ? std::any_cast<Record>(&NodeRecord(node)) : nullptr;
    }

    int RootCount() const;
    Node Root(int index) const;
    int ChildCount(Node node) const;
    Node Child(Node node, int index) const;
    Node ParentNode(Node node) const;
    bool HasChildren(Node node) const { return ChildCount(node) > 0; }

    void Expand(Node node, bool expanded = true);
    bool IsExpanded(Node node) const;
    Node FocusedNode() const;
    void SetFocusedNode(Node node);

    QString NodeText(Node node) const;
    int NodeImageIndex(Node node) const;
    QModelIndex IndexOf(Node node) const;
    // The text shown on hover at a viewport point: the node's whole text when the panel's
    // edge cuts it off, otherwise nothing.
    QString HoverText(const QPoint &pos) const;

Q_SIGNALS:
    // A left click on a node's own row (pressed and released there: not on an expand arrow,
    // the indentation before it or the space below the last row), or Enter while a node has
    // the focus; with the node that has the focus after it.
    void NodeClicked(CategoryNode *node);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    // The node whose own row (its icon and text, right to the column's end) holds a viewport
    // point; an invalid index elsewhere.
    QModelIndex RowAt(const QPoint &pos) const;
    Node AppendNodeAny(Node parent, std::any record);
    const std::any &NodeRecord(Node node) const;

    std::unique_ptr<CategoryTreeModel> m_model;
    QList<QIcon> m_icons;
    TextHandler m_textHandler;
    ImageHandler m_imageHandler;
    int m_nodeHeight = 20;
    int m_updateDepth = 0;
    QPersistentModelIndex m_pressedRow;

    friend class CategoryTreeModel;
};
