// Building a sheet-mode table from its replies, and one edit in it: the value change runs a
// full sheet recalculation, as the calculator frame does after every edit. Each size also
// reports growth_per_10x, its time over the time at a tenth of the rows: near 10 when
// the cost grows linearly, near 100 when it grows with the square.
#include "modules/VelkCalcSheet.h"
#include "platform/DataGrid.h"

#include <QString>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Mean seconds of one iteration by benchmark and row count, kept for the growth ratio.
void ReportGrowth(benchmark::State &state, const char *name, Clock::duration elapsed)
{
    static std::map<std::pair<std::string, std::int64_t>, double> means;
    const std::int64_t rows = state.range(0);
    const double mean = std::chrono::duration<double>(elapsed).count() / static_cast<double>(state.iterations());
    means[{name, rows}] = mean;
    const auto smaller = means.find({name, rows / 10});
    if (smaller != means.end() && smaller->second > 0)
        state.counters["growth_per_10x"] = mean / smaller->second;
}

struct SheetReplies
{
    QString titles;
    QString rows;
};

// rows rows, every tenth a formula row over names defined above it.
SheetReplies MakeReplies(int rows)
{
    json titles = json::array();
    for (int type = 1; type <= 3; ++type)
        titles.push_back({{"TitleName", "c"}, {"TitleWidth", 80}, {"IsNoEdit", "1"}, {"IsColVisible", 1}, {"ColType", type}});
    json list = json::array();
    int names = 0;
    for (int r = 1; r <= rows; ++r) {
        if (r % 10 == 0) {
            const std::string a = "v" + std::to_string(names);
            const std::string b = "v" + std::to_string(names / 2 + 1);
            list.push_back(json::array({"*", "", "(" + a + "+" + b + ")*2.5/sqrt(" + b + "+1)-v1^2"}));
        } else {
            ++names;
            list.push_back(json::array({"v" + std::to_string(names), std::to_string(names) + ".5", ""}));
        }
    }
    const json titleReply = {{"code", "500"}, {"VelkCountTitleList", titles}};
    const json rowReply = {{"code", "500"}, {"VelkCountList", list}};
    return {QString::fromStdString(titleReply.dump()), QString::fromStdString(rowReply.dump())};
}

void BuildSheet(DataGrid &grid, VelkCalcSheet::ColumnRoles &roles, const SheetReplies &replies)
{
    VelkCalcSheet::LoadCountTable(grid, VelkCalcSheet::SheetMode, replies.titles,
                                  [&replies] { return replies.rows; }, roles);
}

void BM_SheetBuild(benchmark::State &state)
{
    const SheetReplies replies = MakeReplies(static_cast<int>(state.range(0)));
    DataGrid grid;
    VelkCalcSheet::ColumnRoles roles;
    const Clock::time_point start = Clock::now();
    for (auto _ : state)
        BuildSheet(grid, roles, replies);
    ReportGrowth(state, "build", Clock::now() - start);
    benchmark::DoNotOptimize(grid.RowCount());
}
BENCHMARK(BM_SheetBuild)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

void BM_SheetEdit(benchmark::State &state)
{
    DataGrid grid;
    VelkCalcSheet::ColumnRoles roles;
    BuildSheet(grid, roles, MakeReplies(static_cast<int>(state.range(0))));
    QObject::connect(&grid, &DataGrid::CellValueChanged, [&grid, &roles](int, int row) {
        VelkCalcSheet::Recalculate(grid, VelkCalcSheet::SheetMode, roles, row);
    });
    int value = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        // An edit of the first value changes every formula that uses it.
        grid.SetCellText(roles.FResultCol, 1, QString::number(++value % 7 + 1));
    }
    ReportGrowth(state, "edit", Clock::now() - start);
    benchmark::DoNotOptimize(grid.CellText(roles.FResultCol, 10));
}
BENCHMARK(BM_SheetEdit)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

} // namespace
