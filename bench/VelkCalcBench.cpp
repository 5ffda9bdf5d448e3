// One edit in a large sheet-mode table: the value change runs a full sheet recalculation,
// as the calculator frame does after every edit.
#include "modules/VelkCalcSheet.h"
#include "platform/DataGrid.h"

#include <QString>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using nlohmann::json;

// rows rows, every tenth a formula row over names defined above it.
void BuildSheet(DataGrid &grid, VelkCalcSheet::ColumnRoles &roles, int rows)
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
    VelkCalcSheet::LoadCountTable(grid, VelkCalcSheet::SheetMode, QString::fromStdString(titleReply.dump()),
                                  [&rowReply] { return QString::fromStdString(rowReply.dump()); }, roles);
}

void BM_SheetEdit(benchmark::State &state)
{
    DataGrid grid;
    VelkCalcSheet::ColumnRoles roles;
    BuildSheet(grid, roles, static_cast<int>(state.range(0)));
    QObject::connect(&grid, &DataGrid::CellValueChanged, [&grid, &roles](int, int row) {
        VelkCalcSheet::Recalculate(grid, VelkCalcSheet::SheetMode, roles, row);
    });
    int value = 0;
    for (auto _ : state) {
        // An edit of the first value changes every formula that uses it.
        grid.SetCellText(roles.FResultCol, 1, QString::number(++value % 7 + 1));
    }
    benchmark::DoNotOptimize(grid.CellText(roles.FResultCol, 10));
}
BENCHMARK(BM_SheetEdit)->Arg(1000)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

} // namespace
