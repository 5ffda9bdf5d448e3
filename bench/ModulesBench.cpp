#include "modules/CategoryList.h"
#include "modules/TreeModuleFrame.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

// A category list of `total` items, four levels deep, as the service sends it.
constexpr int ChildrenPerLevel[] = {10, 8, 10}; // below a root, below its children, ...

QString GenerateList(int total)
{
    int made = 0;
    const auto item = [&made, total](int depth, auto &&self) -> nlohmann::json {
        const int id = ++made;
        nlohmann::json node = {{"ParentId", depth == 0 ? 0 : id / 10}, {"id", id},
                               {"text", "类别 " + std::to_string(id)}, {"Icon", id % 8}};
        nlohmann::json children = nlohmann::json::array();
        if (depth < 3)
            for (int i = 0; i < ChildrenPerLevel[depth] && made < total; ++i)
                children.push_back(self(depth + 1, self));
        node["children"] = std::move(children);
        return node;
    };
    nlohmann::json list = nlohmann::json::array();
    while (made < total)
        list.push_back(item(0, item));
    return QString::fromStdString(nlohmann::json{{"code", "500"}, {"VelKorinTypeList", list}}.dump());
}

int CountNodes(const CategoryTree &tree, CategoryTree::Node node)
{
    int count = node ? 1 : 0;
    for (int i = 0; i < tree.ChildCount(node); ++i)
        count += CountNodes(tree, tree.Child(node, i));
    return count;
}

// Parse plus tree build, in a tree that is on screen so the repaint after the update
// bracket is counted too.
void BM_LoadTypeTree(benchmark::State &state)
{
    const QString reply = GenerateList(static_cast<int>(state.range(0)));
    CategoryTree tree(true);
    tree.resize(170, 600);
    tree.show();
    for (auto _ : state) {
        CategoryList::LoadTree<TTypeNodeData>(tree, reply, "VelKorinTypeList", FillTypeNodeData);
        QApplication::processEvents();
    }
    state.counters["nodes"] = CountNodes(tree, nullptr);
    state.counters["reply_kB"] = static_cast<double>(reply.toUtf8().size()) / 1024.0;
}
BENCHMARK(BM_LoadTypeTree)->Arg(20000)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

} // namespace
