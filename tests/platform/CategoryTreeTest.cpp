/*
 * Tests CategoryTree, a tree widget whose nodes carry typed records and take their text and icon
 * index from handlers. Fill builds a fixed shape inside a BeginUpdate/EndUpdate bracket. The tests
 * check that the node API (Root, Child, IsExpanded) agrees with the Qt view. They then drive the
 * shown widget with QTest mouse and key events to check which gestures emit NodeClicked and move
 * the focused node. Further tests cover the hover text of cut-off labels, tips that show markup as
 * plain text, and the row height for each value of the constructor flag.
 */
#include "platform/CategoryTree.h"

#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

struct Record
{
    int Id = 0;
    QString Text;
    int Icon = 0;
};

struct OtherRecord
{
    int Id = 0;
};

class CategoryTreeTest : public ::testing::Test
{
protected:
    CategoryTreeTest()
    {
        // Data returns null for a record of another type, so every node these handlers are asked
        // about must hold a Record.
        tree.SetTextHandler([this](CategoryTree::Node node) { return tree.Data<Record>(node)->Text; });
        tree.SetImageHandler([this](CategoryTree::Node node) { return tree.Data<Record>(node)->Icon; });
        QPixmap red(16, 16);
        red.fill(Qt::red);
        QPixmap blue(16, 16);
        blue.fill(Qt::blue);
        // Image index 0 shows red and 1 shows blue; any other index is outside the list.
        tree.SetIcons({QIcon(red), QIcon(blue)});
        tree.resize(200, 300);
    }

    // Two roots; the first has a child with a grandchild.
    void Fill()
    {
        // The Expand call inside the bracket reaches the view only after EndUpdate, which the
        // first test checks through isExpanded.
        tree.BeginUpdate();
        tree.Clear();
        // A null parent appends a root; each call returns the new node for use as a later parent.
        auto *a = tree.AppendNode(nullptr, Record{1, QStringLiteral("钢材"), 0});
        auto *a1 = tree.AppendNode(a, Record{11, QStringLiteral("型钢"), 1});
        tree.AppendNode(a1, Record{111, QStringLiteral("工字钢"), 1});
        tree.Expand(a);
        tree.AppendNode(nullptr, Record{2, QStringLiteral("管材"), 1});
        tree.EndUpdate();
    }

    // The flag is the one that RowHeightFollowsTheFontFlag varies.
    CategoryTree tree{true};
};

TEST_F(CategoryTreeTest, BuildInsideTheBracketThenExpandedRootsShow)
{
    Fill();
    ASSERT_EQ(tree.RootCount(), 2);
    auto *a = tree.Root(0);
    auto *a1 = tree.Child(a, 0);
    ASSERT_NE(a1, nullptr);
    EXPECT_TRUE(tree.HasChildren(a));
    EXPECT_FALSE(tree.HasChildren(tree.Root(1)));
    EXPECT_EQ(tree.ParentNode(a1), a);
    EXPECT_TRUE(tree.IsExpanded(a));
    EXPECT_TRUE(tree.isExpanded(tree.IndexOf(a))); // the view agrees after the bracket
    EXPECT_FALSE(tree.IsExpanded(a1));
    EXPECT_EQ(tree.Data<Record>(a1)->Id, 11);
    // Data is typed: asking for a different record type gives null rather than a cast.
    EXPECT_EQ(tree.Data<OtherRecord>(a1), nullptr);
    EXPECT_EQ(tree.model()->data(tree.IndexOf(a1)).toString(), QStringLiteral("型钢"));
    EXPECT_FALSE(tree.model()->data(tree.IndexOf(a1), Qt::DecorationRole).value<QIcon>().isNull());

    // Rebuilding replaces everything; a second fill gives the same shape.
    Fill();
    EXPECT_EQ(tree.RootCount(), 2);
    EXPECT_EQ(tree.model()->rowCount(QModelIndex()), 2);
    tree.Clear();
    EXPECT_EQ(tree.RootCount(), 0);
    EXPECT_EQ(tree.model()->rowCount(QModelIndex()), 0);
    // Clear drops the focused node along with the nodes.
    EXPECT_EQ(tree.FocusedNode(), nullptr);
}

TEST_F(CategoryTreeTest, AppendOutsideTheBracketIsShownAtOnce)
{
    // Image index 7 lies outside the two icons, which the decoration check below relies on.
    auto *root = tree.AppendNode(nullptr, Record{5, QStringLiteral("root"), 7});
    tree.AppendNode(root, Record{6, QStringLiteral("leaf"), 0});
    tree.Expand(root);
    EXPECT_TRUE(tree.isExpanded(tree.IndexOf(root)));
    EXPECT_EQ(tree.model()->rowCount(tree.IndexOf(root)), 1);
    // An image index outside the icon list shows no picture.
    EXPECT_FALSE(tree.model()->data(tree.IndexOf(root), Qt::DecorationRole).isValid());
    tree.Expand(root, false);
    EXPECT_FALSE(tree.IsExpanded(root));
}

TEST_F(CategoryTreeTest, ClickFocusesAndReportsTheNode)
{
    Fill();
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    QSignalSpy clicks(&tree, &CategoryTree::NodeClicked);
    auto *second = tree.Root(1);
    // visualRect is valid only for rows on screen, so the tree must be shown and exposed first.
    const QRect rect = tree.visualRect(tree.IndexOf(second));
    ASSERT_TRUE(rect.isValid());
    // mouseClick presses and releases at the same point.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).value<CategoryNode *>(), second);
    EXPECT_EQ(tree.FocusedNode(), second);

    // Deeper levels stay collapsed: the grandchild has no row on screen.
    auto *grandchild = tree.Child(tree.Child(tree.Root(0), 0), 0);
    // A row under a collapsed parent has no place on screen, so its rect is invalid.
    EXPECT_FALSE(tree.visualRect(tree.IndexOf(grandchild)).isValid());
}

// Only a click on a node's own row is a click: opening or closing a folder, or a click
// beside the nodes, leaves the node that has the focus (and what it shows) alone.
TEST_F(CategoryTreeTest, OnlyAClickOnANodesOwnRowIsAClick)
{
    tree.resize(200, 300);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    // Rows: 钢材 (expanded), 型钢 (its child, collapsed), 管材.
    const auto row = [this](CategoryTree::Node node) { return tree.visualRect(tree.IndexOf(node)); };
    const auto first = [this] { return tree.Root(0); };
    const auto child = [this] { return tree.Child(tree.Root(0), 0); };
    struct Case
    {
        const char *label;
        std::function<QPoint()> press;
        std::function<QPoint()> release; // empty: where it was pressed
        Qt::MouseButton button;
        std::function<CategoryTree::Node()> clicked; // empty: no click
    };
    const Case cases[] = {
        {"a node's text", [&] { return row(child()).center(); }, {}, Qt::LeftButton, child},
        {"a row right of its text", [&] { return QPoint(row(first()).right() - 2, row(first()).center().y()); }, {},
         Qt::LeftButton, first},
        {"below the last row", [&] { return QPoint(20, tree.viewport()->height() - 5); }, {}, Qt::LeftButton, {}},
        {"an expand arrow",
         [&] { return QPoint(row(child()).left() - tree.indentation() / 2, row(child()).center().y()); }, {},
         Qt::LeftButton, {}},
        {"the indentation before a child's arrow",
         [&] { return QPoint(row(child()).left() - tree.indentation() - 3, row(child()).center().y()); }, {},
         Qt::LeftButton, {}},
        {"pressed on one row, released on another", [&] { return row(first()).center(); },
         [&] { return row(child()).center(); }, Qt::LeftButton, {}},
        {"the right button", [&] { return row(child()).center(); }, {}, Qt::RightButton, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Rebuilding per case restores the expansion that an arrow case may have toggled.
        Fill();
        auto *focused = tree.Root(1);
        // Cases that count as a click must move the focus away from this node.
        tree.SetFocusedNode(focused);
        QSignalSpy clicks(&tree, &CategoryTree::NodeClicked);
        const QPoint press = c.press();
        // An empty release function means the release happens where the press was.
        const QPoint release = c.release ? c.release() : press;
        QTest::mousePress(tree.viewport(), c.button, {}, press);
        QTest::mouseRelease(tree.viewport(), c.button, {}, release);
        if (c.clicked) {
            ASSERT_EQ(clicks.count(), 1);
            EXPECT_EQ(clicks.at(0).at(0).value<CategoryNode *>(), c.clicked());
            EXPECT_EQ(tree.FocusedNode(), c.clicked());
        } else {
            EXPECT_EQ(clicks.count(), 0);
        }
    }

    // The arrow still opens and closes its node, and the focus stays where it was.
    Fill();
    tree.SetFocusedNode(tree.Root(1));
    const QRect top = row(first());
    // A click on the first root's arrow collapses it, and the focus stays on the second root.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(top.left() - tree.indentation() / 2, top.center().y()));
    EXPECT_FALSE(tree.IsExpanded(tree.Root(0)));
    EXPECT_EQ(tree.FocusedNode(), tree.Root(1));
}

TEST_F(CategoryTreeTest, EnterOnTheFocusedNodeIsAClick)
{
    Fill();
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    QSignalSpy clicks(&tree, &CategoryTree::NodeClicked);
    tree.setFocus();
    // Clearing the current index leaves no focused node for Return to report.
    tree.setCurrentIndex(QModelIndex());
    QTest::keyClick(&tree, Qt::Key_Return);
    EXPECT_EQ(clicks.count(), 0) << "no node has the focus";

    auto *child = tree.Child(tree.Root(0), 0);
    tree.SetFocusedNode(tree.Root(0));
    // Root 0 is expanded, so Down moves the focus to its child.
    QTest::keyClick(&tree, Qt::Key_Down); // moving the focus is no click
    ASSERT_EQ(tree.FocusedNode(), child);
    EXPECT_EQ(clicks.count(), 0);
    // Keypad Enter arrives with KeypadModifier, so both forms are tried.
    for (const auto &[key, modifiers] : {std::pair{Qt::Key_Return, Qt::KeyboardModifiers()},
                                         std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)}}) {
        QTest::keyClick(&tree, key, modifiers);
        ASSERT_EQ(clicks.count(), 1);
        // takeFirst empties the spy, so the next iteration again expects exactly one new click.
        EXPECT_EQ(clicks.takeFirst().at(0).value<CategoryNode *>(), child);
    }
}

TEST(CategoryTree, ATextCutOffShowsWholeOnHover)
{
    const QString longText = QStringLiteral("热轧等边角钢（GB/T 706-2016）理论重量表，长度单位毫米");
    CategoryTree tree(true);
    tree.SetTextHandler([&](CategoryTree::Node node) {
        // The node data here is a plain int, 1 or 2.
        return *tree.Data<int>(node) == 1 ? QStringLiteral("角钢") : longText;
    });
    tree.AppendNode(nullptr, 1);
    tree.AppendNode(nullptr, 2);
    // At 120 pixels wide the long text is cut off while the short one fits.
    tree.resize(120, 100);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    const auto hover = [&](int root) {
        return tree.HoverText(tree.visualRect(tree.IndexOf(tree.Root(root))).center());
    };
    EXPECT_EQ(hover(1), longText);
    EXPECT_TRUE(hover(0).isEmpty());
    // The point lies below both rows.
    EXPECT_TRUE(tree.HoverText(QPoint(5, 95)).isEmpty()) << "no node there";
}

// Node texts come from the service; a tip that Qt took for markup was laid out as such
// (twenty nested tables held the window for 40 s).
TEST(CategoryTree, TheHoverTipShowsMarkupAsText)
{
    const QString markup = QStringLiteral("<table><tr><td>热轧等边角钢（GB/T 706-2016）理论重量表</td></tr></table>");
    CategoryTree tree(true);
    tree.SetTextHandler([&](CategoryTree::Node) { return markup; });
    tree.AppendNode(nullptr, 1);
    tree.resize(120, 100);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    const QPoint at = tree.visualRect(tree.IndexOf(tree.Root(0))).center();
    // Sending a ToolTip help event to the viewport makes the tree show its tip without a real
    // hover.
    QHelpEvent help(QEvent::ToolTip, at, tree.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(tree.viewport(), &help);
    const QString tip = QToolTip::text();
    ASSERT_FALSE(tip.isEmpty());
    QTextDocument shown;
    shown.setHtml(tip);
    // If the tip looks like rich text, its rendered plain text is compared; either way the shown
    // text must equal the markup source exactly.
    EXPECT_EQ((Qt::mightBeRichText(tip) ? shown.toPlainText() : tip).toStdString(), markup.toStdString());
    QToolTip::hideText();
}

TEST(CategoryTree, RowHeightFollowsTheFontFlag)
{
    for (const bool installed : {true, false}) {
        CategoryTree tree(installed);
        tree.SetTextHandler([](CategoryTree::Node) { return QStringLiteral("节点"); });
        tree.AppendNode(nullptr, 1);
        tree.AppendNode(nullptr, 2);
        tree.resize(200, 200);
        tree.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
        const int expected = installed ? 20 : 21;
        EXPECT_EQ(tree.DefaultNodeHeight(), expected);
        EXPECT_EQ(tree.visualRect(tree.IndexOf(tree.Root(0))).height(), expected);
        // The second row starts right where the first ends, so there is no spacing between rows.
        EXPECT_EQ(tree.visualRect(tree.IndexOf(tree.Root(1))).top(), expected);
    }
}

} // namespace
