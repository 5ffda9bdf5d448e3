/*
 * Runs the weight, price and handbook tree frames, and the futures frame, against a FakeService
 * whose base URL reaches them through VELKORIN_SERVICE_URL. Each FrameCase names the list path its
 * frame fetches when shown, the path of the per-leaf call, the index page, and the folder that
 * detail pages live in. The fixture tracks the frames it opens with QPointers, so TearDown deletes
 * only the ones still alive, and it counts recorded requests by exact path or by the service-call
 * prefixes. Tests script JSON replies, click rows with real mouse events, and check the tree's
 * shape, the browser's last URL and scroll-bar setting, and how many calls went out.
 */
#include "modules/FrameFutures.h"
#include "modules/FramePrice.h"
#include "modules/FrameVelkBook.h"
#include "modules/FrameWeight.h"
#include "platform/CategoryTree.h"
#include "platform/EmbeddedBrowser.h"
#include "service/PubModule.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include "FakeService.h"

#include <functional>
#include <memory>
#include <string>

namespace {

// The three tree frames as the tests drive them.
struct FrameCase
{
    const char *name;
    std::function<TreeModuleFrame *()> make;
    std::string listPath;
    std::string pagePath; // empty: a leaf makes no call
    QString indexPage;
    // The folder a leaf's page name plus ".html" is appended to; empty for price, whose leaves
    // open a market URL instead.
    QString detailFolder;
};

// Each make returns a new frame without a parent, which the caller owns.
const FrameCase WeightCase{"weight", [] { return new TFrmFrameWeight(nullptr); }, "/port/GetVelKorinTypeList",
                           "/port/GetVelKorinType", QStringLiteral("/AD/WeightIndex.html"),
                           QStringLiteral("/Content/VelKorinWeb/")};
const FrameCase PriceCase{"price", [] { return new TFrmFramePrice(nullptr); }, "/VelKorinMarket/GetVelKorinMarketTypeList",
                          "", QStringLiteral("/AD/PriceIndex.html"), QString()};
const FrameCase BookCase{"handbook", [] { return new TFrmFrameVelkBook(nullptr); },
                         "/port/GetVelKorinManualTypeList", "/port/GetVelKorinManualType",
                         QStringLiteral("/AD/BookIndex.html"), QStringLiteral("/Content/VelKorinManualWeb/")};
// Copies of the three cases, for the tests that loop over all of them.
const FrameCase AllTreeFrames[] = {WeightCase, PriceCase, BookCase};

// Two roots: 钢材 (id 1) with a child 圆钢 (id 11, whose own ParentId says 7) that holds a
// third-level 热轧圆钢 (id 111); 板材 (id 2) a leaf with an empty "children". A top-level item
// with ParentId 3 is not a root.
const char TwoRootList[] = R"({"code":"500","VelKorinTypeList":[
  {"ParentId":0,"id":1,"text":"钢材","Icon":0,"children":[
     {"ParentId":7,"id":11,"text":"圆钢","Icon":1,"children":[
        {"ParentId":11,"id":111,"text":"热轧圆钢","Icon":1,"children":null}]}]},
  {"ParentId":3,"id":3,"text":"游离","Icon":0},
  {"ParentId":"0","id":2,"text":"板材","Icon":1,"children":[]}]})";

// A status 200 reply with a JSON content type around body.
FakeReply Json(const std::string &body)
{
    return FakeReply{200, {{"Content-Type", "application/json; charset=utf-8"}}, body};
}

class TreeFrames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("VELKORIN_SERVICE_URL", QByteArray::fromStdString(m_service.baseUrl()));
        // Expected browser URLs are built on this base.
        m_base = QString::fromStdString(m_service.baseUrl());
        PubModule::LogName = QStringLiteral("u1");
        PubModule::LogPwd = QStringLiteral("0cc175b9c0f1b6a831c399e269772661");
        PubModule::HdId = QStringLiteral("HD-9");
        // Each test starts with the font flag set; RowHeightFollowsTheFont sets it both ways.
        PubModule::YaHeiInstalled = true;
    }
    void TearDown() override
    {
        // A QPointer reads null once its frame is gone, whether a test deleted it or a close had
        // it deleted, so delete then does nothing.
        for (QPointer<QWidget> &frame : m_frames)
            delete frame.data();
        qunsetenv("VELKORIN_SERVICE_URL");
    }

    // A frame of the case, shown as the main window shows it, with its tree loaded.
    TreeModuleFrame *Open(const FrameCase &c)
    {
        TreeModuleFrame *frame = c.make();
        m_frames.emplace_back(frame);
        frame->resize(700, 400);
        frame->show();
        return frame;
    }
    static CategoryTree *Tree(QWidget *frame) { return frame->findChild<CategoryTree *>("MlSkinTreeIndex"); }
    static EmbeddedBrowser *Browser(QWidget *frame) { return frame->findChild<EmbeddedBrowser *>("EmbeddedWBHtml"); }

    // Calls the frame made; the browser's own page loads reach the same service.
    int ServiceCalls() const
    {
        // rfind(x, 0) == 0 is a starts-with test; page loads to /AD/ or /Content/ match neither
        // prefix and are not counted.
        int count = 0;
        for (const RecordedRequest &request : m_service.requests())
            count += request.target.rfind("/port/", 0) == 0
                     || request.target.rfind("/VelKorinMarket/GetVelKorinMarketTypeList", 0) == 0;
        return count;
    }
    int RequestsTo(const std::string &path) const
    {
        // Exact path, or path followed by '?': so "/port/GetVelKorinType" does not count requests
        // to "/port/GetVelKorinTypeList", which begins with it.
        int count = 0;
        for (const RecordedRequest &request : m_service.requests())
            count += request.target.rfind(path + "?", 0) == 0 || request.target == path;
        return count;
    }

    // A real mouse click on the node's row.
    static void Click(CategoryTree *tree, CategoryTree::Node node)
    {
        // Scrolling first gives rows below the visible area a valid rect.
        tree->scrollTo(tree->IndexOf(node));
        const QRect row = tree->visualRect(tree->IndexOf(node));
        ASSERT_TRUE(row.isValid());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row.center());
        // The click must have focused the node; a failure returns from this helper only.
        ASSERT_EQ(tree->FocusedNode(), node);
    }

    FakeService m_service;
    QString m_base;
    std::vector<QPointer<QWidget>> m_frames;
};

TEST_F(TreeFrames, OnlyCode500AsNumberOrTextFillsTheTree)
{
    struct Case
    {
        const char *code;
        int roots;
    };
    // Number 500 and text "500" fill the tree; 501, 5000, "500 " with a trailing space, and null
    // leave it empty.
    const Case cases[] = {{"500", 1}, {"\"500\"", 1}, {"501", 0}, {"5000", 0}, {"\"500 \"", 0}, {"null", 0}};
    for (const FrameCase &frameCase : AllTreeFrames) {
        for (const Case &c : cases) {
            m_service.setReply(frameCase.listPath,
                               Json(std::string(R"({"code":)") + c.code
                                    + R"(,"VelKorinTypeList":[{"ParentId":0,"id":5,"text":"型材","Icon":1}]})"));
            TreeModuleFrame *frame = Open(frameCase);
            CategoryTree *tree = Tree(frame);
            EXPECT_EQ(tree->RootCount(), c.roots) << frameCase.name << " code " << c.code;
            if (c.roots == 1) {
                EXPECT_EQ(tree->NodeText(tree->Root(0)), QStringLiteral("型材"));
            }
            // The index page is requested before the list arrives.
            EXPECT_EQ(Browser(frame)->LastNavigatedUrl(), m_base + frameCase.indexPage);
            EXPECT_TRUE(Browser(frame)->DontUseScrollBars());
            // Deleted here; TearDown then finds a null QPointer for it.
            delete frame;
        }
    }
}

TEST_F(TreeFrames, FailedListCallKeepsTheTreeAndBrokenRepliesLeaveItEmpty)
{
    // Unscripted: the service answers 404, the call gives the empty text.
    TreeModuleFrame *frame = Open(BookCase);
    EXPECT_EQ(Tree(frame)->RootCount(), 0);
    // Even a 404 makes just one list request and no retry.
    EXPECT_EQ(RequestsTo(BookCase.listPath), 1);

    // Not JSON, code 500 with no list, and a list that is no array each give an empty tree.
    for (const char *body : {"not json", R"({"code":"500"})", R"({"code":"500","VelKorinTypeList":"x"})"}) {
        m_service.setReply(BookCase.listPath, Json(body));
        EXPECT_EQ(Tree(Open(BookCase))->RootCount(), 0) << body;
    }
}

TEST_F(TreeFrames, RootsComeFromParentIdZeroChildrenFromAnyParentId)
{
    m_service.setReply(WeightCase.listPath, Json(TwoRootList));
    CategoryTree *tree = Tree(Open(WeightCase));

    ASSERT_EQ(tree->RootCount(), 2);
    // Roots keep the list's order: 钢材, then 板材, with the item between them skipped.
    CategoryTree::Node steel = tree->Root(0);
    CategoryTree::Node plate = tree->Root(1);
    EXPECT_EQ(tree->NodeText(steel), QStringLiteral("钢材"));
    EXPECT_EQ(tree->NodeText(plate), QStringLiteral("板材"));
    EXPECT_EQ(tree->NodeImageIndex(plate), 1);
    EXPECT_EQ(tree->ChildCount(plate), 0);

    ASSERT_EQ(tree->ChildCount(steel), 1);
    CategoryTree::Node round = tree->Child(steel, 0);
    EXPECT_EQ(tree->NodeText(round), QStringLiteral("圆钢"));
    ASSERT_EQ(tree->ChildCount(round), 1);
    CategoryTree::Node third = tree->Child(round, 0);
    // The node's data carries the id; "children": null gives no child nodes.
    EXPECT_EQ(tree->Data<TTypeNodeData>(third)->Id, 111);
    EXPECT_EQ(tree->ChildCount(third), 0);

    // Roots open, everything deeper closed: the third level is out of sight.
    EXPECT_TRUE(tree->isExpanded(tree->IndexOf(steel)));
    EXPECT_FALSE(tree->isExpanded(tree->IndexOf(round)));
    // A row inside a collapsed parent has no valid rect.
    EXPECT_TRUE(tree->visualRect(tree->IndexOf(round)).isValid());
    EXPECT_FALSE(tree->visualRect(tree->IndexOf(third)).isValid());
}

TEST_F(TreeFrames, RowHeightFollowsTheFont)
{
    m_service.setReply(BookCase.listPath, Json(TwoRootList));
    // The flag is set before Open, so each new frame uses it: 20-pixel rows with it, 21 without.
    for (const auto &[installed, height] : {std::pair{true, 20}, std::pair{false, 21}}) {
        PubModule::YaHeiInstalled = installed;
        CategoryTree *tree = Tree(Open(BookCase));
        EXPECT_EQ(tree->DefaultNodeHeight(), height);
        EXPECT_EQ(tree->visualRect(tree->IndexOf(tree->Root(0))).height(), height);
    }
}

TEST_F(TreeFrames, ParentClickShowsTheIndexPageWithoutACall)
{
    for (const FrameCase &frameCase : AllTreeFrames) {
        m_service.setReply(frameCase.listPath, Json(TwoRootList));
        m_service.clearRequests();
        TreeModuleFrame *frame = Open(frameCase);
        CategoryTree *tree = Tree(frame);
        EmbeddedBrowser *browser = Browser(frame);
        ASSERT_EQ(tree->RootCount(), 2);
        // Scroll bars on and a blank page first, so the parent click must restore both.
        browser->SetDontUseScrollBars(false);
        browser->Navigate(QStringLiteral("about:blank"));

        Click(tree, tree->Root(0));
        EXPECT_EQ(browser->LastNavigatedUrl(), m_base + frameCase.indexPage) << frameCase.name;
        EXPECT_TRUE(browser->DontUseScrollBars());
        // clearRequests ran before Open, so the one call is the list fetch.
        EXPECT_EQ(ServiceCalls(), 1) << frameCase.name; // the list only
    }
}

TEST_F(TreeFrames, LeafClickFollowsThePageReply)
{
    struct Case
    {
        const char *label;
        FakeReply reply;
        bool detail;
    };
    // A code of 100 as number, text or 100.2 opens the detail page; 101, a missing code, a
    // non-JSON body, a failing call or a missing velkText all fall back to the index page.
    const Case cases[] = {
        {"code 100", Json(R"({"code":100,"velkText":"yuangang"})"), true},
        {"code \"100\"", Json(R"({"code":"100","velkText":"yuangang"})"), true},
        {"code 100.2", Json(R"({"code":100.2,"velkText":"yuangang"})"), true},
        {"code 101", Json(R"({"code":101,"velkText":"yuangang"})"), false},
        {"no code", Json(R"({"velkText":"yuangang"})"), false},
        {"not json", Json("<html>"), false},
        {"call fails", FakeReply{500, {}, "error"}, false},
        {"no page name", Json(R"({"code":100})"), false},
    };
    for (const FrameCase *frameCase : {&WeightCase, &BookCase}) {
        m_service.setReply(frameCase->listPath, Json(TwoRootList));
        TreeModuleFrame *frame = Open(*frameCase);
        CategoryTree *tree = Tree(frame);
        EmbeddedBrowser *browser = Browser(frame);
        ASSERT_EQ(tree->RootCount(), 2);
        for (const Case &c : cases) {
            m_service.setReply(frameCase->pagePath, c.reply);
            m_service.clearRequests();
            // Set opposite to what the case expects, so each click must set it.
            browser->SetDontUseScrollBars(!c.detail);
            Click(tree, tree->Root(1)); // 板材: its "children" is empty, so it is a leaf

            // The asserts leave one recorded call, so the loop below finds that page request.
            ASSERT_EQ(ServiceCalls(), 1) << c.label;
            ASSERT_EQ(RequestsTo(frameCase->pagePath), 1) << c.label;
            std::string target;
            for (const RecordedRequest &request : m_service.requests())
                if (request.target.rfind(frameCase->pagePath, 0) == 0)
                    target = request.target;
            // The request carries VelkTypeId=2, the id of 板材, with more parameters after it.
            EXPECT_NE(target.find("VelkTypeId=2&"), std::string::npos) << target;
            // Base, detail folder, velkText and ".html": for weight,
            // /Content/VelKorinWeb/yuangang.html.
            const QString expected = c.detail ? m_base + frameCase->detailFolder + QStringLiteral("yuangang.html")
                                              : m_base + frameCase->indexPage;
            EXPECT_EQ(browser->LastNavigatedUrl(), expected) << frameCase->name << ' ' << c.label;
            EXPECT_EQ(browser->DontUseScrollBars(), !c.detail) << frameCase->name << ' ' << c.label;
        }
    }
}

TEST_F(TreeFrames, PriceLeafOpensItsMarketPageWithoutACall)
{
    m_service.setReply(PriceCase.listPath,
                       Json(R"({"code":500,"VelKorinTypeList":[{"ParentId":0,"id":42,"text":"螺纹钢","Icon":2}]})"));
    TreeModuleFrame *frame = Open(PriceCase);
    CategoryTree *tree = Tree(frame);
    ASSERT_EQ(tree->RootCount(), 1);
    m_service.clearRequests();

    Click(tree, tree->Root(0));
    // The market URL carries the leaf's id 42 and the login fields set in SetUp.
    EXPECT_EQ(Browser(frame)->LastNavigatedUrl(),
              m_base + QStringLiteral("/VelKorinMarket/VelKorinMarketIndex?VelkTypeId=42&LogName=u1"
                                      "&LogPwd=0cc175b9c0f1b6a831c399e269772661&HdId=HD-9"));
    EXPECT_FALSE(Browser(frame)->DontUseScrollBars());
    EXPECT_EQ(ServiceCalls(), 0);
}

TEST_F(TreeFrames, FramesDifferInTheirMakeUp)
{
    struct Case
    {
        const FrameCase *frame;
        int panelWidth;
        bool silent;
        int images;
    };
    for (const Case &c : {Case{&WeightCase, 170, false, 8}, Case{&PriceCase, 169, false, 4},
                          Case{&BookCase, 169, true, 2}}) {
        TreeModuleFrame *frame = Open(*c.frame);
        // Events are processed so the layout settles before the panel width is read.
        QApplication::processEvents();
        EXPECT_EQ(frame->findChild<QWidget *>("MlSkinPanelLeft")->width(), c.panelWidth) << c.frame->name;
        EXPECT_EQ(Browser(frame)->Silent(), c.silent) << c.frame->name;
        // Icon counts are 8, 4 and 2, and each must render at 16 by 16.
        EXPECT_EQ(Tree(frame)->Icons().size(), c.images) << c.frame->name;
        for (const QIcon &icon : Tree(frame)->Icons())
            EXPECT_FALSE(icon.pixmap(16, 16).isNull()) << c.frame->name;
    }
}

TEST_F(TreeFrames, ClosingFreesTheFrameAndReopeningFetchesTheListAgain)
{
    m_service.setReply(BookCase.listPath, Json(TwoRootList));
    // The frame is made through the global pointer; show, hide and show again fetch the list once.
    FrmFrameVelkBook = new TFrmFrameVelkBook(nullptr);
    QPointer<TFrmFrameVelkBook> first = FrmFrameVelkBook;
    first->show();
    first->hide();
    first->show(); // shown again: nothing reloads
    EXPECT_EQ(RequestsTo(BookCase.listPath), 1);

    // Closing sets the global to null and schedules deletion, which the DeferredDelete dispatch
    // carries out.
    first->close();
    EXPECT_EQ(FrmFrameVelkBook, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    // A new frame fetches the list again and fills the same two roots.
    FrmFrameVelkBook = new TFrmFrameVelkBook(nullptr);
    m_frames.emplace_back(FrmFrameVelkBook);
    FrmFrameVelkBook->show();
    EXPECT_EQ(RequestsTo(BookCase.listPath), 2);
    EXPECT_EQ(Tree(FrmFrameVelkBook)->RootCount(), 2);
}

TEST_F(TreeFrames, FuturesFrameShowsItsPageWithScrollBars)
{
    FrmFrameFutures = new TFrmFrameFutures(nullptr);
    QPointer<TFrmFrameFutures> frame = FrmFrameFutures;
    // Tracked, so TearDown deletes it if it is still alive.
    m_frames.emplace_back(frame.data());
    frame->show();
    EmbeddedBrowser *browser = Browser(frame);
    // The futures page URL carries the login fields and needs no service call.
    EXPECT_EQ(browser->LastNavigatedUrl(),
              m_base + QStringLiteral("/Futures/FuturesIndex?LogName=u1&LogPwd=0cc175b9c0f1b6a831c399e269772661"
                                      "&HdId=HD-9"));
    EXPECT_FALSE(browser->DontUseScrollBars());
    EXPECT_FALSE(browser->Silent());
    EXPECT_EQ(ServiceCalls(), 0);

    frame->close();
    EXPECT_EQ(FrmFrameFutures, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull());
}

// The engine really loads what the frame asks for from the service.
TEST_F(TreeFrames, BrowserLoadsTheIndexPageAndThenTheDetailPage)
{
    // Each page names itself in its title, so the view's title shows which page loaded.
    const auto page = [](const char *title) {
        return FakeReply{200,
                         {{"Content-Type", "text/html; charset=utf-8"}},
                         std::string("<html><head><title>") + title + "</title></head><body>" + title + "</body></html>"};
    };
    m_service.setReply(BookCase.listPath, Json(TwoRootList));
    m_service.setReply("/AD/BookIndex.html", page("手册首页"));
    m_service.setReply("/Content/VelKorinManualWeb/bancai.html", page("板材规格"));
    m_service.setReply(BookCase.pagePath, Json(R"({"code":100,"velkText":"bancai"})"));

    auto *frame = new TFrmFrameVelkBook(nullptr);
    m_frames.emplace_back(frame);
    frame->resize(800, 500);
    EmbeddedBrowser *browser = Browser(frame);
    // The spy is attached before show so the index page's LoadFinished is caught even if it fires
    // during show; the wait is skipped when it already has.
    QSignalSpy finished(browser, &EmbeddedBrowser::LoadFinished);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    if (finished.isEmpty()) {
        ASSERT_TRUE(finished.wait(60000));
    }
    // takeFirst removes the index load, so the next takeFirst reads the detail load.
    EXPECT_TRUE(finished.takeFirst().at(0).toBool());
    EXPECT_EQ(browser->View()->title(), QStringLiteral("手册首页"));

    Click(Tree(frame), Tree(frame)->Root(1));
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(finished.takeFirst().at(0).toBool());
    EXPECT_EQ(browser->View()->title(), QStringLiteral("板材规格"));
    // "bancai" from velkText, plus ".html", under the handbook's detail folder.
    EXPECT_EQ(browser->View()->url().toString(), m_base + QStringLiteral("/Content/VelKorinManualWeb/bancai.html"));
}

} // namespace
