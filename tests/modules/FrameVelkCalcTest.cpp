/*
 * Drives the calculation frame against a FakeService: SetUp scripts replies for the type tree, the
 * column titles, the row data and two picture paths, then makes and shows the frame and finds its
 * tree, grid, picture panel and browser by object name. Tests click tree rows with real mouse
 * events, type into cells through the grid's own editor, and check what the grid, panel and
 * browser show and how often each path was requested. Message boxes go to a recorder instead of
 * the screen, so evaluator errors land in messages. The first member keeps the C locale for each
 * whole test unless a test opens a narrower LocaleScope.
 */
#include "modules/FrameVelkCalc.h"

#include "platform/CategoryTree.h"
#include "platform/DataGrid.h"
#include "platform/EmbeddedBrowser.h"
#include "platform/SkinMessageBox.h"
#include "platform/SkinPanel.h"
#include "service/PubModule.h"

#include "FakeService.h"
#include "KeyTyping.h"
#include "LocaleScope.h"

#include <QBuffer>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <vector>

using nlohmann::json;

namespace {

// Requests compares these with a request's target after its query string is cut off.
const std::string TitlePath = "/port/GetVelkCountTitleList";
const std::string RowPath = "/port/GetVelkCountList";
const std::string TypeListPath = "/port/GetVelkCountTypeList";

// A real JPEG of one flat colour, so the frame can decode it and tests can check its size, 40 by
// 30 below.
std::string Jpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes.toStdString();
}

// ParentId 1 puts the leaf under the folder with id 1; the tests read CalcType 1 back for a sheet
// table and 2 for a row table.
json Leaf(int id, int calcType, const char *imgUrl)
{
    return {{"id", id}, {"text", "表" + std::to_string(id)}, {"ParentId", 1}, {"Icon", 2},
            {"CalcType", calcType}, {"ImgUrl", imgUrl}, {"GuidFlag", "g"}};
}

// The first column goes out with IsNoEdit "0" and the other two with "1"; the tests find grid
// column 1 locked and type into column 2.
json SheetTitles()
{
    json list = json::array();
    const char *names[] = {"名称", "数值", "公式"};
    for (int i = 0; i < 3; ++i)
        list.push_back({{"TitleName", names[i]}, {"TitleWidth", 80}, {"IsNoEdit", i == 0 ? "0" : "1"},
                        {"IsColVisible", 1}, {"TitleAlign", 0}, {"ColType", i + 1}});
    return {{"code", "500"}, {"VelkCountTitleList", list}};
}

// Folders always carry ParentId 0, CalcType 0 and the text "null" as ImgUrl.
json Folder(int id, const char *text, json children)
{
    return {{"id", id}, {"text", text}, {"ParentId", 0}, {"Icon", 0}, {"CalcType", 0}, {"ImgUrl", "null"},
            {"children", std::move(children)}};
}

// The tree's one root: three leaves, the first two sheet tables, the third a row table.
json CalcFolder()
{
    // The C++ escapes leave doubled backslashes in the first ImgUrl and single ones in the third;
    // the first test expects the doubled form to be requested as the plain path /Img/a.jpg.
    return Folder(1, "计算", json::array({Leaf(11, 1, "\\\\Img\\\\a.jpg"), Leaf(12, 1, "null"), Leaf(13, 2, "\\Img\\bad.jpg")}));
}

class FrameVelkCalcTest : public ::testing::Test
{
protected:
    // Everything scripted here is in place before the frame is made, and the tree is already
    // filled when RootCount is asserted, so the type list is fetched while the frame is built or
    // shown.
    void SetUp() override
    {
        qputenv("VELKORIN_SERVICE_URL", QByteArray::fromStdString(service.baseUrl()));
        PubModule::SetProxy({});
        // Each message the frame raises is appended to messages instead of opening a dialog.
        SkinMessageBox::SetRecorder([this](const SkinMessage &message) { messages.push_back(message); });
        Reply(TypeListPath, json{{"code", "500"}, {"VelkCountTypeList", json::array({CalcFolder()})}}.dump());
        Reply(TitlePath, SheetTitles().dump());
        // Rows a = 2 and b = 3, then two formula rows whose third cell holds a*b and b/a; with a
        // typed as 4 they give 12 and 0.75.
        Reply(RowPath, json{{"code", "500"},
                            {"VelkCountList", json::array({json::array({"a", "2"}), json::array({"b", "3"}),
                                                           json::array({"*", "", "a*b"}),
                                                           json::array({"*", "", "b/a"})})}}
                           .dump());
        Reply("/Img/a.jpg", Jpeg(40, 30));
        // An HTML body stands where a picture is expected, so decoding it fails.
        Reply("/Img/bad.jpg", "<html>not found</html>");

        frame = std::make_unique<TFrmFrameVelkCalc>(nullptr);
        frame->resize(1001, 767);
        frame->show();
        tree = frame->findChild<CategoryTree *>(QStringLiteral("MlSkinTreeIndex"));
        grid = frame->findChild<DataGrid *>(QStringLiteral("CalcGrid"));
        picturePanel = frame->findChild<SkinPanel *>(QStringLiteral("MlPanelImg"));
        browser = frame->findChild<EmbeddedBrowser *>(QStringLiteral("EmbeddedWBHtml"));
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use these
        // pointers unchecked.
        ASSERT_TRUE(tree && grid && picturePanel && browser);
        ASSERT_EQ(tree->RootCount(), 1);
    }

    void TearDown() override
    {
        // The frame goes before the recorder is cleared, so messages raised while it is destroyed
        // still reach a live lambda.
        frame.reset();
        SkinMessageBox::SetRecorder({});
        qunsetenv("VELKORIN_SERVICE_URL");
    }

    // A zero delay, the default, answers at once.
    void Reply(const std::string &path, std::string body, std::chrono::milliseconds delay = {})
    {
        FakeReply reply;
        reply.body = std::move(body);
        reply.delay = delay;
        service.setReply(path, reply);
    }

    // child -1 is the root folder itself; any other value is that child of the root.
    CategoryTree::Node Node(int child) const
    {
        return child < 0 ? tree->Root(0) : tree->Child(tree->Root(0), child);
    }

    void Click(int child)
    {
        const QRect rect = tree->visualRect(tree->IndexOf(Node(child)));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // A click on the expand or collapse arrow of a node.
    void ClickArrow(CategoryTree::Node node)
    {
        const QRect rect = tree->visualRect(tree->IndexOf(node));
        // Half an indentation left of the row's rect is where the tree draws the branch arrow, so
        // this toggles the node instead of selecting it.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(rect.left() - tree->indentation() / 2, rect.center().y()));
    }

    // Types into a data cell key by key through the grid's own editor, then Enter.
    void TypeIntoCell(int col, int row, const QString &text)
    {
        // col and row count the grid's fixed column and row as 0, so the model index is one less
        // in each: grid cell (2, 1) is model cell (0, 1).
        const QModelIndex index = grid->model()->index(row - 1, col - 1);
        grid->setCurrentCell(row - 1, col - 1);
        grid->edit(index);
        auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(index));
        // A fatal assertion here returns from this helper only; the calling test carries on.
        ASSERT_NE(editor, nullptr);
        // Selecting all first makes the typed keys replace the cell's old text.
        editor->selectAll();
        TypeKeys(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor hands its text over once the key has been handled.
        ASSERT_TRUE(QTest::qWaitFor([&] { return grid->indexWidget(index) == nullptr; }));
    }

    // When the target has no '?', find gives npos and substr keeps the whole string, so a match
    // always means the exact path.
    int Requests(const std::string &path) const
    {
        const std::vector<RecordedRequest> all = service.requests();
        return static_cast<int>(std::count_if(all.begin(), all.end(), [&path](const RecordedRequest &r) {
            return r.target.substr(0, r.target.find('?')) == path;
        }));
    }

    // Results are written with the locale's decimal separator: these cases mean ".".
    LocaleScope pointLocale{QLocale::c()};
    // Declared before frame, so the service outlives the frame even without TearDown's reset.
    FakeService service;
    std::vector<SkinMessage> messages;
    std::unique_ptr<TFrmFrameVelkCalc> frame;
    CategoryTree *tree = nullptr;
    DataGrid *grid = nullptr;
    SkinPanel *picturePanel = nullptr;
    EmbeddedBrowser *browser = nullptr;
};

TEST_F(FrameVelkCalcTest, LeafClicksShowTheTableAndKeepThePictureOnFailure)
{
    // Before any click the browser shows and the grid has a single column; a sheet leaf hides the
    // browser and adds the three titled columns, whose titles sit in row 0.
    EXPECT_FALSE(browser->isHidden());
    EXPECT_EQ(grid->ColCount(), 1);

    Click(0);
    EXPECT_TRUE(browser->isHidden());
    EXPECT_EQ(frame->CalcType(), 1);
    EXPECT_EQ(grid->ColCount(), 4);
    EXPECT_EQ(grid->CellText(3, 0), QStringLiteral("公式"));
    EXPECT_EQ(Requests("/Img/a.jpg"), 1) << "doubled backslashes request the plain path";
    EXPECT_EQ(picturePanel->maximumHeight(), 220);
    EXPECT_EQ(frame->Picture().size(), QSize(40, 30));

    // Each step clicks a leaf and checks the panel height; the 40 by 30 picture from leaf 0
    // survives every step.
    const struct
    {
        int child;
        int height;
    } steps[] = {
        {1, 0},   // "null" folds the panel away, the picture stays
        {2, 0},   // a body that is no JPEG changes nothing
        {0, 220}, // a picture opens it again
        {2, 220},
    };
    for (const auto &step : steps) {
        Click(step.child);
        EXPECT_EQ(picturePanel->maximumHeight(), step.height) << "leaf " << step.child;
        EXPECT_EQ(frame->Picture().size(), QSize(40, 30));
    }
    // Each click on leaf 2 requests bad.jpg again, two in all, although it never decodes.
    EXPECT_EQ(Requests("/Img/bad.jpg"), 2);
    EXPECT_EQ(frame->CalcType(), 2);

    // A parent shows the index page again; the table stays behind it.
    Click(-1);
    EXPECT_FALSE(browser->isHidden());
    EXPECT_TRUE(browser->LastNavigatedUrl().endsWith(QStringLiteral("/AD/VelkCalcIndex.html")));
    EXPECT_EQ(grid->ColCount(), 4);
    // One titles request per leaf click, five so far; the parent click adds none.
    EXPECT_EQ(Requests(TitlePath), 5);
}

TEST_F(FrameVelkCalcTest, HeaderStripsBeyondTheTableShowTheFixedCellColour)
{
    Click(0);
    ASSERT_TRUE(browser->isHidden());
    const QColor fixed(0xF8, 0xFB, 0xFE);
    QHeaderView *top = grid->horizontalHeader();
    QHeaderView *left = grid->verticalHeader();
    // One past the right edge of the last section plus 5 pixels; the asserts make sure that strip
    // lies inside the header at this frame size.
    const int pastColumns = top->sectionViewportPosition(top->count() - 1) + top->sectionSize(top->count() - 1) + 5;
    const int pastRows = left->sectionViewportPosition(left->count() - 1) + left->sectionSize(left->count() - 1) + 5;
    ASSERT_LT(pastColumns, top->width());
    ASSERT_LT(pastRows, left->height());
    EXPECT_EQ(top->grab().toImage().pixelColor(pastColumns, top->height() / 2), fixed);
    EXPECT_EQ(left->grab().toImage().pixelColor(left->width() / 2, pastRows), fixed);
}

TEST_F(FrameVelkCalcTest, EditsRecomputeAndEvaluatorErrorsAreReported)
{
    Click(0);
    // The title row plus four data rows, and column 1 is locked.
    ASSERT_EQ(grid->RowCount(), 5);
    EXPECT_TRUE(grid->CellLocked(1, 1));
    EXPECT_EQ(grid->CellText(2, 3), QString()) << "building computes nothing";

    // a = 4 with b = 3 gives a*b = 12 in row 3 and b/a = 0.75 in row 4.
    grid->SetCellText(2, 1, QStringLiteral("4"));
    EXPECT_EQ(grid->CellText(2, 3), QStringLiteral("12"));
    EXPECT_EQ(grid->CellText(2, 4), QStringLiteral("0.75"));
    EXPECT_TRUE(messages.empty());

    // b = 5 with a = 4 first gives 20 and 1.25; then a = 0 writes 0 for a*b, and b/a divides by
    // zero, which raises a single warning and leaves row 4 at 1.25.
    grid->SetCellText(2, 2, QStringLiteral("5"));
    grid->SetCellText(2, 1, QStringLiteral("0"));
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_FALSE(messages[0].text.isEmpty());
    EXPECT_EQ(messages[0].icon, SkinMessageIcon::Warning);
    EXPECT_EQ(grid->CellText(2, 3), QStringLiteral("0")) << "written before the error";
    EXPECT_EQ(grid->CellText(2, 4), QStringLiteral("1.25")) << "the failing row keeps its text";

    grid->setCurrentCell(0, 1);
    // Copy and cut both return false on this current cell, and the cut leaves its text "0" in
    // place.
    EXPECT_FALSE(grid->CopySelection());
    EXPECT_FALSE(grid->CutSelection());
    EXPECT_EQ(grid->CellText(2, 1), QStringLiteral("0"));

    // Where the locale writes ",", so do the results.
    const LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    // b is still 5, so b/a with a = 4 is 1.25, now written with a comma.
    grid->SetCellText(2, 1, QStringLiteral("4"));
    EXPECT_EQ(grid->CellText(2, 4), QStringLiteral("1,25"));
}

// Values typed with a Chinese input method in its full-width mode count as their ASCII forms.
TEST_F(FrameVelkCalcTest, FullWidthDigitsPointAndMinusTypedIntoCellsCount)
{
    Click(0);
    const struct
    {
        const char *a;
        const char *b;
        const char *product; // a*b
        const char *ratio;   // b/a
    } cases[] = {
        {"４", "3", "12", "0.75"},
        {"２．５", "１０", "25", "4"},
        {"－２", "３．５", "-7", "-1.75"},
        {"２", "３ｍ", "0", "0"}, // other full-width characters make no number
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.a);
        // b goes in first, so the edit to a recomputes with both new values: 2.5 times 10 is 25,
        // and 10 / 2.5 is 4.
        TypeIntoCell(2, 2, QString::fromUtf8(c.b));
        TypeIntoCell(2, 1, QString::fromUtf8(c.a));
        EXPECT_EQ(grid->CellText(2, 3), QString::fromUtf8(c.product));
        EXPECT_EQ(grid->CellText(2, 4), QString::fromUtf8(c.ratio));
    }
    // None of these cases raises an error, not even the last one, where b makes no number and
    // counts as 0, so b/a gives 0.
    EXPECT_TRUE(messages.empty());
}

// Opening or closing a folder with its arrow, or a click below the nodes, keeps the table and
// what was typed into it; a click on the leaf's own row, or Enter on it, builds it anew.
TEST_F(FrameVelkCalcTest, TypedValuesSurviveFoldersOpenedAndClosed)
{
    // A second folder is scripted and LoadTypeTree fetches the list again, giving two roots with
    // the new one expanded.
    Reply(TypeListPath, json{{"code", "500"},
                             {"VelkCountTypeList",
                              json::array({CalcFolder(), Folder(2, "几何", json::array({Leaf(21, 1, "null")}))})}}
                            .dump());
    frame->LoadTypeTree();
    ASSERT_EQ(tree->RootCount(), 2);
    CategoryTree::Node geometry = tree->Root(1);
    ASSERT_TRUE(tree->IsExpanded(geometry));

    Click(0);
    // The title request count after the first build; expectTyped checks there is no rebuild and
    // that 9 typed into a gives a*b = 27.
    const int builds = Requests(TitlePath);
    const auto expectTyped = [&](const char *step) {
        EXPECT_EQ(grid->CellText(2, 1), QStringLiteral("9")) << step;
        EXPECT_EQ(grid->CellText(2, 3), QStringLiteral("27")) << step;
        EXPECT_EQ(Requests(TitlePath), builds) << step;
        EXPECT_TRUE(browser->isHidden()) << step;
    };
    TypeIntoCell(2, 1, QStringLiteral("9"));
    expectTyped("typed");

    ClickArrow(geometry);
    EXPECT_FALSE(tree->IsExpanded(geometry));
    expectTyped("the other folder closed");
    ClickArrow(geometry);
    EXPECT_TRUE(tree->IsExpanded(geometry));
    expectTyped("the other folder opened");
    // 20 pixels in and 5 above the viewport's bottom, below the last node at this frame size.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(20, tree->viewport()->height() - 5));
    expectTyped("a click below the last row");
    ClickArrow(Node(-1));
    EXPECT_FALSE(tree->IsExpanded(Node(-1)));
    ClickArrow(Node(-1));
    expectTyped("the table's own folder closed and opened");

    // Enter on the leaf, like a click on its row, builds its table anew.
    tree->setFocus();
    tree->SetFocusedNode(Node(0));
    QTest::keyClick(tree, Qt::Key_Return);
    // Enter on the leaf fetches the titles again, and the cell is back to the replied value 2.
    EXPECT_EQ(Requests(TitlePath), builds + 1);
    EXPECT_EQ(grid->CellText(2, 1), QStringLiteral("2"));
    TypeIntoCell(2, 1, QStringLiteral("9"));
    Click(0);
    // A click on the row of the leaf already shown rebuilds it too: a second extra request, and
    // a*b is empty again.
    EXPECT_EQ(Requests(TitlePath), builds + 2);
    EXPECT_EQ(grid->CellText(2, 1), QStringLiteral("2"));
    EXPECT_EQ(grid->CellText(2, 3), QString()) << "a new table: nothing computed yet";

    // Enter on a folder shows the index page, as a click on it does.
    tree->SetFocusedNode(geometry);
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_FALSE(browser->isHidden());
}

TEST_F(FrameVelkCalcTest, TheFocusedGridShowsItsCurrentCell)
{
    Click(0);
    // The window must be active for focus changes to take effect, hence the wait.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    const QRect cell = grid->visualRect(grid->model()->index(1, 1));
    grid->setCurrentCell(1, 1);
    // The pixel at the cell's left edge, halfway down, is where a focus frame would be drawn.
    const auto edgeColour = [&] { return grid->viewport()->grab().toImage().pixelColor(cell.left(), cell.center().y()); };
    tree->setFocus();
    EXPECT_NE(edgeColour(), DataGrid::FocusFrameColor);
    grid->setFocus();
    EXPECT_EQ(edgeColour(), DataGrid::FocusFrameColor);
}

TEST_F(FrameVelkCalcTest, AClickWhileATableLoadsIsIgnored)
{
    // The titles reply is held for 400 ms and a click on leaf 1 is scheduled 50 ms later; the
    // checks show the second click was dropped: one titles request, and the panel still open with
    // leaf 0's picture.
    Reply(TitlePath, SheetTitles().dump(), std::chrono::milliseconds(400));
    QTimer::singleShot(50, frame.get(), [this] { Click(1); });
    Click(0);
    EXPECT_EQ(Requests(TitlePath), 1);
    EXPECT_EQ(Requests("/Img/a.jpg"), 1);
    EXPECT_EQ(picturePanel->maximumHeight(), 220);
    // Once loaded, clicks count again.
    Click(1);
    EXPECT_EQ(Requests(TitlePath), 2);
    EXPECT_EQ(picturePanel->maximumHeight(), 0);
}

} // namespace
