/*
 * Tests how CategoryList loads a JSON reply into a CategoryTree. LoadReply walks the array under a
 * given list key and passes each item, with its parent node, to an append callback. LoadTree
 * stores a typed record per node through a fill function, and LoadChildNodes walks an item's
 * children. The tests check the append order, that roots with a nonzero ParentId are skipped, that
 * deep nesting does not recurse, and that an empty reply keeps the tree while any other reply,
 * even a malformed one, replaces it.
 */
#include "modules/CategoryList.h"

#include "service/JsonReply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// A record of another shape under another list key, as the table calculator keeps.
struct CountNode
{
    int Id = 0;
    QString Text;
    QString ImgUrl;
};

void FillCountNode(const nlohmann::json &item, CountNode &record)
{
    record.Id = JsonReply::MemberInt(item, "id");
    record.Text = JsonReply::MemberText(item, "text");
    record.ImgUrl = JsonReply::MemberText(item, "ImgUrl");
}

// Loads a reply whose list sits under VelkCountTypeList, storing a CountNode filled by
// FillCountNode for each node.
bool Load(CategoryTree &tree, const char *reply)
{
    return CategoryList::LoadTree<CountNode>(tree, QString::fromUtf8(reply), "VelkCountTypeList", FillCountNode);
}

// {"children":[{"id":depth,"children":[ ... {"id":1} ... ]}]} built without the parser.
nlohmann::json Chain(int depth)
{
    nlohmann::json item = {{"id", 1}};
    for (int id = 2; id <= depth; ++id)
        item = nlohmann::json{{"id", id}, {"children", nlohmann::json::array({std::move(item)})}};
    return nlohmann::json{{"children", nlohmann::json::array({std::move(item)})}};
}

} // namespace

TEST(CategoryList, AppendsEachChildBeforeItsChildrenAndThenItsSiblings)
{
    CategoryTree tree(true);
    std::vector<std::pair<int, int>> appended; // (parent id, id)
    // Records each item with its parent's id, 0 for a root, and stores the item's id as the node's
    // data so its children can read it.
    const CategoryList::AppendItem record = [&](CategoryTree &t, CategoryTree::Node parent,
                                                const nlohmann::json &item) {
        const int *parentId = t.Data<int>(parent);
        appended.emplace_back(parentId ? *parentId : 0, JsonReply::MemberInt(item, "id"));
        return t.AppendNode(parent, JsonReply::MemberInt(item, "id"));
    };
    ASSERT_TRUE(CategoryList::LoadReply(tree, QStringLiteral(R"({"code":"500","L":[
        {"ParentId":0,"id":1,"children":[{"id":2,"children":[{"id":3},{"id":4,"children":[{"id":5}]}]},
                                          {"id":6}]},
        {"ParentId":7,"id":8},
        {"ParentId":0,"id":9,"children":[{"id":10}]}]})"),
                                        "L", record));
    // The order is depth-first: each item, then its children, then its next sibling. The root with
    // ParentId 7 (id 8) is skipped with all of it.
    EXPECT_EQ(appended, (std::vector<std::pair<int, int>>{
                            {0, 1}, {1, 2}, {2, 3}, {2, 4}, {4, 5}, {1, 6}, {0, 9}, {9, 10}}));
    // The first root is expanded after loading, but its first child is not.
    EXPECT_TRUE(tree.IsExpanded(tree.Root(0)));
    EXPECT_FALSE(tree.IsExpanded(tree.Child(tree.Root(0), 0)));
}

// A hostile reply decides the depth: the walk must not grow the call stack with it.
TEST(CategoryList, DeepTreesLoadWithoutRecursion)
{
    CategoryTree tree(true);
    int count = 0;
    int deepest = 0;
    // With no parent, and a callback that returns an empty node, the walk still visits all 100000
    // levels.
    CategoryList::LoadChildNodes(tree, Chain(100000), nullptr,
                                 [&](CategoryTree &, CategoryTree::Node, const nlohmann::json &item) {
                                     ++count;
                                     deepest = std::max(deepest, JsonReply::MemberInt(item, "id"));
                                     return CategoryTree::Node{};
                                 });
    EXPECT_EQ(count, 100000);
    EXPECT_EQ(deepest, 100000);

    // The same depth as reply text is refused by the reader: the tree is emptied.
    std::string deep = R"({"code":"500","VelkCountTypeList":[{"ParentId":0,"id":1,"children":[)";
    for (int i = 0; i < 100000; ++i)
        deep += R"({"children":[)";
    for (int i = 0; i < 100000; ++i)
        deep += "]}";
    deep += "]}]}";
    // A one-root tree is loaded first so that emptying it can be seen.
    ASSERT_TRUE(Load(tree, R"({"code":500,"VelkCountTypeList":[{"ParentId":0,"id":1}]})"));
    EXPECT_TRUE(Load(tree, deep.c_str()));
    EXPECT_EQ(tree.RootCount(), 0);
}

TEST(CategoryList, LoadsItsOwnRecordUnderItsOwnListKey)
{
    CategoryTree tree(true);
    // The VelKorinTypeList entry is ignored; only the requested list key is read.
    ASSERT_TRUE(Load(tree, R"({"code":"500","VelKorinTypeList":[{"ParentId":0,"id":9}],
        "VelkCountTypeList":[{"ParentId":0,"id":1,"text":"钢板","ImgUrl":"a.jpg",
                              "children":[{"ParentId":1,"id":2,"text":"圆钢","ImgUrl":"b.jpg"}]}]})"));
    ASSERT_EQ(tree.RootCount(), 1);
    const CountNode *root = tree.Data<CountNode>(tree.Root(0));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Id, 1);
    EXPECT_EQ(root->Text, QStringLiteral("钢板"));
    const CountNode *child = tree.Data<CountNode>(tree.Child(tree.Root(0), 0));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->ImgUrl, QStringLiteral("b.jpg"));
}

TEST(CategoryList, EmptyReplyKeepsTheTreeAndAnyOtherReplyReplacesIt)
{
    CategoryTree tree(true);
    ASSERT_TRUE(Load(tree, R"({"code":500,"VelkCountTypeList":[{"ParentId":0,"id":1},{"ParentId":0,"id":2}]})"));
    ASSERT_EQ(tree.RootCount(), 2);

    // An empty reply returns false and keeps the two roots.
    EXPECT_FALSE(Load(tree, ""));
    EXPECT_EQ(tree.RootCount(), 2);

    // Not JSON, no code, a 500 reply without the list key, a list key that is no array:
    // each empties the tree.
    for (const char *reply : {"<html>", R"({"VelkCountTypeList":[]})", R"({"code":"500"})",
                              R"({"code":"500","VelkCountTypeList":{"ParentId":0}})"}) {
        ASSERT_TRUE(Load(tree, R"({"code":500,"VelkCountTypeList":[{"ParentId":0,"id":1}]})"));
        ASSERT_EQ(tree.RootCount(), 1);
        EXPECT_TRUE(Load(tree, reply));
        EXPECT_EQ(tree.RootCount(), 0) << reply;
    }
}
