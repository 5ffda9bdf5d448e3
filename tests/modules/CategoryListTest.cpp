#include "modules/CategoryList.h"

#include "service/JsonReply.h"

#include <gtest/gtest.h>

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

bool Load(CategoryTree &tree, const char *reply)
{
    return CategoryList::LoadTree<CountNode>(tree, QString::fromUtf8(reply), "VelkCountTypeList", FillCountNode);
}

} // namespace

TEST(CategoryList, LoadsItsOwnRecordUnderItsOwnListKey)
{
    CategoryTree tree(true);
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
