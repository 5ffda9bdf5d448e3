#include "modules/CategoryList.h"

#include "service/JsonReply.h"

#include <vector>

namespace CategoryList {

namespace {

// Ends the tree's update on every way out of the load, exceptions included.
class UpdateBracket
{
public:
    explicit UpdateBracket(CategoryTree &tree) : m_tree(tree) { m_tree.BeginUpdate(); }
    ~UpdateBracket() { m_tree.EndUpdate(); }
    UpdateBracket(const UpdateBracket &) = delete;
    UpdateBracket &operator=(const UpdateBracket &) = delete;

private:
    CategoryTree &m_tree;
};

} // namespace

bool LoadReply(CategoryTree &tree, const QString &reply, std::string_view listKey, const AppendItem &append)
{
    if (reply.isEmpty())
        return false;

    UpdateBracket bracket(tree);
    tree.Clear();

    const nlohmann::json doc = JsonReply::Parse(reply);
    if (JsonReply::MemberText(doc, "code") != QLatin1String("500"))
        return true;

    for (const nlohmann::json &item : JsonReply::MemberArray(doc, listKey)) {
        if (JsonReply::MemberInt(item, "ParentId") != 0)
            continue;
        CategoryTree::Node root = append(tree, nullptr, item);
        LoadChildNodes(tree, item, root, append);
        tree.Expand(root);
    }
    return true;
}

void LoadChildNodes(CategoryTree &tree, const nlohmann::json &item, CategoryTree::Node node,
                    const AppendItem &append)
{
    // Depth first, each child followed by its own children, on a stack of our own: the
    // reply decides how deep the tree goes.
    struct Level
    {
        const nlohmann::json *children;
        std::size_t next;
        CategoryTree::Node node;
    };
    std::vector<Level> stack{{&JsonReply::MemberArray(item, "children"), 0, node}};
    while (!stack.empty()) {
        Level &level = stack.back();
        if (level.next == level.children->size()) {
            stack.pop_back();
            continue;
        }
        const nlohmann::json &element = (*level.children)[level.next++];
        const CategoryTree::Node parent = level.node;
        CategoryTree::Node child = append(tree, parent, element);
        stack.push_back({&JsonReply::MemberArray(element, "children"), 0, child});
    }
}

} // namespace CategoryList
