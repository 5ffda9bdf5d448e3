#pragma once

#include "platform/CategoryTree.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <string_view>
#include <utility>

// Loading of a category-list reply into a category tree, shared by every frame that shows
// a category tree. A reply is a JSON object whose "code" reads as the text "500" and whose
// list key holds an array of items; each item carries "ParentId", its own members and
// "children", an array of items of the same shape.
namespace CategoryList {

// Appends one node for item under parent (nullptr: a root) and returns it.
using AppendItem =
    std::function<CategoryTree::Node(CategoryTree &tree, CategoryTree::Node parent, const nlohmann::json &item)>;

// The whole load of a list reply:
//  - an empty reply leaves the tree as it was and gives false;
//  - otherwise, inside one update bracket, all nodes are removed; when the reply's "code"
//    reads as "500", every item of the array under listKey whose "ParentId" is 0 becomes an
//    expanded root with its "children" below it (any "ParentId", not expanded). Gives true.
bool LoadReply(CategoryTree &tree, const QString &reply, std::string_view listKey, const AppendItem &append);

// Adds the item's "children" under node, and theirs below them, none expanded.
void LoadChildNodes(CategoryTree &tree, const nlohmann::json &item, CategoryTree::Node node,
                    const AppendItem &append);

// The same with a node record of type Record, filled by fill(item, record).
template <class Record, class Fill>
bool LoadTree(CategoryTree &tree, const QString &reply, std::string_view listKey, Fill fill)
{
    return LoadReply(tree, reply, listKey,
                     [&fill](CategoryTree &t, CategoryTree::Node parent, const nlohmann::json &item) {
                         Record record{};
                         fill(item, record);
                         return t.AppendNode(parent, std::move(record));
                     });
}

} // namespace CategoryList
