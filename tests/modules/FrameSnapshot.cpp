// Pictures of a module frame against a running service, for the documentation:
//   frame_snapshot <weight|price|handbook> <index.png> [<leaf caption> <detail.png>]
// The service's base address comes from VELKORIN_SERVICE_URL.
#include "modules/FramePrice.h"
#include "modules/FrameVelkBook.h"
#include "modules/FrameWeight.h"
#include "platform/CategoryTree.h"
#include "platform/EmbeddedBrowser.h"
#include "service/PubModule.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontDatabase>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Waits for the browser's next finished load, then lets the page paint.
bool WaitForPage(EmbeddedBrowser *browser)
{
    // Only a LoadFinished emitted while this loop runs is seen; the 30-second single shot ends the
    // wait anyway, and then ok stays false and the caller just prints a warning.
    QEventLoop loop;
    bool ok = false;
    QObject::connect(browser, &EmbeddedBrowser::LoadFinished, &loop, [&](bool success) {
        ok = success;
        loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    // A second loop runs for 800 ms whatever the outcome, so pending paint events are handled
    // before the caller grabs the frame.
    QEventLoop settle;
    QTimer::singleShot(800, &settle, &QEventLoop::quit);
    settle.exec();
    return ok;
}

// Depth-first in pre-order: a node is tested before its own children, and a whole earlier subtree
// before the next sibling, so when texts repeat the first match in that order wins; nullptr means
// nothing matched anywhere below parent.
CategoryTree::Node FindNode(CategoryTree *tree, CategoryTree::Node parent, const QString &text)
{
    for (int i = 0; i < tree->ChildCount(parent); ++i) {
        CategoryTree::Node node = tree->Child(parent, i);
        if (tree->NodeText(node) == text)
            return node;
        if (CategoryTree::Node found = FindNode(tree, node, text))
            return found;
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    // A platform the caller set is kept; otherwise the offscreen one lets the tool run with no
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt WebEngine needs this attribute set before the QApplication object exists, so the order of
    // these two lines matters.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // arguments() includes the program name, so 3 means mode and index picture, and 5 adds a leaf
    // caption and a detail picture.
    if (args.size() != 3 && args.size() != 5) {
        std::fputs("usage: frame_snapshot <weight|price|handbook> <index.png> [<leaf caption> <detail.png>]\n",
                   stderr);
        return 2;
    }
    // Set before any frame is made; the URLs the frames build carry these values.
    PubModule::LogName = QStringLiteral("demo");
    PubModule::LogPwd = QStringLiteral("fe01ce2a7fbac8fafaed7c982a04e229");
    PubModule::HdId = QStringLiteral("DEMO-HD");
    // True only when the font family named by the literal is among the installed families.
    PubModule::YaHeiInstalled = QFontDatabase::families().contains(QStringLiteral("微软雅黑"));

    std::unique_ptr<TreeModuleFrame> frame;
    // Any first argument other than weight or price, not only handbook, gives the handbook frame.
    if (args[1] == QLatin1String("weight"))
        frame = std::make_unique<TFrmFrameWeight>(nullptr);
    else if (args[1] == QLatin1String("price"))
        frame = std::make_unique<TFrmFramePrice>(nullptr);
    else
        frame = std::make_unique<TFrmFrameVelkBook>(nullptr);
    // The unique_ptr owns the frame, so a close must not also delete it.
    frame->setAttribute(Qt::WA_DeleteOnClose, false);
    auto *tree = frame->findChild<CategoryTree *>(QStringLiteral("MlSkinTreeIndex"));
    auto *browser = frame->findChild<EmbeddedBrowser *>(QStringLiteral("EmbeddedWBHtml"));

    frame->resize(960, 600);
    frame->show();
    if (!WaitForPage(browser))
        std::fputs("index page did not load\n", stderr);
    // The index picture is saved even when the page failed or timed out; only a failed save ends
    // with 1.
    if (!frame->grab().save(args[2]))
        return 1;
    if (args.size() == 3)
        return 0;

    CategoryTree::Node leaf = FindNode(tree, nullptr, args[3]);
    if (!leaf) {
        std::fputs("no such leaf\n", stderr);
        return 1;
    }
    // Every ancestor is expanded so the leaf's row is visible before it gets focus.
    for (CategoryTree::Node up = tree->ParentNode(leaf); up; up = tree->ParentNode(up))
        tree->Expand(up);
    tree->SetFocusedNode(leaf);
    // The leaf is focused first, then the frame's tree-click handler is called directly instead of
    // through a mouse event.
    frame->MlSkinTreeIndexClick();
    if (!WaitForPage(browser))
        std::fputs("detail page did not load\n", stderr);
    // Exit code 0 only when the detail picture was written.
    return frame->grab().save(args[4]) ? 0 : 1;
}
