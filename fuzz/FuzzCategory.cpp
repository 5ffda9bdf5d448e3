// Feeds arbitrary reply texts to the category-list loader and checks the tree it builds
// holds exactly the nodes it appended.

#include "modules/CategoryList.h"
#include "platform/CategoryTree.h"
#include "service/JsonReply.h"

#include <QApplication>
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

struct Record
{
    int Id = 0;
    QString Text;
    int Icon = 0;
};

CategoryTree *g_tree = nullptr;

// Counts nodes and measures depth without recursion.
std::pair<int, int> Measure(const CategoryTree &tree)
{
    int count = 0;
    int deepest = 0;
    std::vector<std::pair<CategoryTree::Node, int>> pending;
    for (int i = 0; i < tree.RootCount(); ++i)
        pending.emplace_back(tree.Root(i), 1);
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        ++count;
        deepest = std::max(deepest, depth);
        for (int i = 0; i < tree.ChildCount(node); ++i)
            pending.emplace_back(tree.Child(node, i), depth + 1);
    }
    return {count, deepest};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_category";
    static char *argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    g_tree = new CategoryTree(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString reply =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    int appended = 0;
    const bool loaded = CategoryList::LoadReply(
        *g_tree, reply, "VelKorinTypeList",
        [&appended](CategoryTree &tree, CategoryTree::Node parent, const nlohmann::json &item) {
            ++appended;
            Record record;
            record.Id = JsonReply::MemberInt(item, "id");
            record.Text = JsonReply::MemberText(item, "text");
            record.Icon = JsonReply::MemberInt(item, "Icon");
            return tree.AppendNode(parent, std::move(record));
        });
    if (loaded != !reply.isEmpty())
        __builtin_trap();
    if (loaded) {
        // Each item lies inside an array inside an object, so the reply's nesting bound
        // halves into a tree depth bound.
        const auto [count, deepest] = Measure(*g_tree);
        if (count != appended || deepest > JsonReply::MaxDepth / 2)
            __builtin_trap();
    }
    return 0;
}
