// The table calculator's sheet at 1,000, 10,000 and 100,000 rows.
//
// BM_SheetBuild: building a sheet-mode table from its two replies, as a leaf click does,
// against the floor of plain Qt: a minimal QAbstractTableModel that keeps each cell's text,
// background and lock in one array, filled from the same replies (read with the same JSON
// library, without the program's bounds on replies) in one model reset, with the same column
// titles, widths and result-column tint, in a plain QTableView. Grid and reference are both
// shown offscreen at the size the grid has in the calculator frame, and each run ends with
// the events that lay out and paint the new table. The two are run alternately, in turn
// first; the counters give program / reference per run (ratio_min, ratio_median,
// ratio_max), the median milliseconds of each, and growth_per_10x: the median at this size
// over the median at a tenth of the rows (near 10 when the cost grows linearly).
//
// The floor is a minimal model rather than QStandardItemModel: that one keeps an object per
// cell, the very cost the grid no longer pays, so it would be a slower table than plain Qt
// allows.
//
// BM_SheetEdit: one edit in a built table; the value change runs a full sheet
// recalculation, as the calculator frame does after every edit.
#include "modules/VelkCalcSheet.h"
#include "platform/DataGrid.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QHeaderView>
#include <QString>
#include <QTableView>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Room of the grid in the calculator frame: the frame less the tree, the splitter and the
// picture panel.
const QSize GridSize(828, 547);
constexpr int Runs = 11;
constexpr int RowHeaderWidth = 26;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// A measure's typical time by benchmark and row count; over the one at a tenth of the rows
// it gives the growth per 10x.
double GrowthPer10x(const std::string &name, std::int64_t rows, double ms)
{
    static std::map<std::pair<std::string, std::int64_t>, double> times;
    times[{name, rows}] = ms;
    const auto smaller = times.find({name, rows / 10});
    return smaller != times.end() && smaller->second > 0 ? ms / smaller->second : 0;
}

double Ms(Clock::duration elapsed)
{
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

// Lays out and paints what the last build left to do.
void Settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

struct SheetReplies
{
    QString titles;
    QString rows;
};

// rows rows, every tenth a formula row over names defined above it. The name column is
// locked and the result column tinted, so both per-cell passes of the build take part.
SheetReplies MakeReplies(int rows)
{
    json titles = json::array();
    for (int type = 1; type <= 3; ++type)
        titles.push_back({{"TitleName", "c" + std::to_string(type)}, {"TitleWidth", 80}, {"IsNoEdit", type == 1 ? "0" : "1"},
                          {"IsColVisible", 1}, {"ColType", type}});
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

// The reference table: the same cells, held as plainly as Qt allows.
class PlainSheetModel : public QAbstractTableModel
{
public:
    struct Column
    {
        QString title;
        int width = 0;
        bool visible = true;
    };

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_rows;
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const Cell &cell = m_cells[static_cast<std::size_t>(index.row()) * m_columns.size()
                                   + static_cast<std::size_t>(index.column())];
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return cell.text;
        if (role == Qt::BackgroundRole && cell.background.isValid())
            return cell.background;
        return QVariant();
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        const Qt::ItemFlags locked = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        return m_cells[static_cast<std::size_t>(index.row()) * m_columns.size() + static_cast<std::size_t>(index.column())].locked
                   ? locked
                   : locked | Qt::ItemIsEditable;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return m_columns[static_cast<std::size_t>(section)].title;
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    const std::vector<Column> &Columns() const { return m_columns; }

    void Fill(const SheetReplies &replies)
    {
        const json titles = json::parse(replies.titles.toStdString(), nullptr, false);
        const json rows = json::parse(replies.rows.toStdString(), nullptr, false);
        beginResetModel();
        m_columns.clear();
        std::vector<bool> lockedColumns;
        std::size_t resultColumn = SIZE_MAX;
        for (const json &entry : titles.at("VelkCountTitleList")) {
            if (entry.value("ColType", 0) == 2)
                resultColumn = m_columns.size();
            lockedColumns.push_back(entry.value("IsNoEdit", std::string()) == "0");
            m_columns.push_back({QString::fromStdString(entry.value("TitleName", std::string())), entry.value("TitleWidth", 0),
                                 entry.value("IsColVisible", 0) != 0});
        }
        const json &list = rows.at("VelkCountList");
        const std::size_t cols = m_columns.size();
        std::vector<Cell>(list.size() * cols).swap(m_cells);
        const QColor tint = VelkCalcSheet::ResultTint();
        std::size_t i = 0;
        for (const json &row : list) {
            for (std::size_t k = 0; k < cols; ++k) {
                Cell &cell = m_cells[i + k];
                if (k < row.size())
                    cell.text = QString::fromStdString(row[k].get_ref<const std::string &>());
                cell.locked = lockedColumns[k];
                if (k == resultColumn)
                    cell.background = tint;
            }
            i += cols;
        }
        m_rows = static_cast<int>(list.size());
        endResetModel();
    }

private:
    struct Cell
    {
        QString text;
        QColor background;
        bool locked = false;
    };

    std::vector<Column> m_columns;
    std::vector<Cell> m_cells;
    int m_rows = 0;
};

void BuildPlainSheet(QTableView &view, PlainSheetModel &model, const SheetReplies &replies)
{
    model.Fill(replies);
    view.verticalHeader()->setFixedWidth(RowHeaderWidth);
    for (std::size_t c = 0; c < model.Columns().size(); ++c) {
        const int column = static_cast<int>(c);
        view.setColumnWidth(column, model.Columns()[c].width);
        view.setColumnHidden(column, !model.Columns()[c].visible);
    }
}

void BM_SheetBuild(benchmark::State &state)
{
    const SheetReplies replies = MakeReplies(static_cast<int>(state.range(0)));
    DataGrid grid;
    grid.resize(GridSize);
    grid.show();
    VelkCalcSheet::ColumnRoles roles;
    QTableView view;
    PlainSheetModel model;
    view.setModel(&model);
    view.resize(GridSize);
    view.show();

    const auto program = [&] {
        const Clock::time_point start = Clock::now();
        BuildSheet(grid, roles, replies);
        Settle();
        return Ms(Clock::now() - start);
    };
    const auto reference = [&] {
        const Clock::time_point start = Clock::now();
        BuildPlainSheet(view, model, replies);
        Settle();
        return Ms(Clock::now() - start);
    };
    program();
    reference();

    std::vector<double> programMs;
    std::vector<double> referenceMs;
    std::vector<double> ratios;
    for (auto _ : state) {
        const bool programFirst = programMs.size() % 2 == 0;
        const double first = programFirst ? program() : reference();
        const double second = programFirst ? reference() : program();
        programMs.push_back(programFirst ? first : second);
        referenceMs.push_back(programFirst ? second : first);
        ratios.push_back(programMs.back() / referenceMs.back());
        state.SetIterationTime(programMs.back() / 1000.0);
    }
    if (grid.RowCount() != model.rowCount() + 1 || grid.ColCount() != model.columnCount() + 1) {
        state.SkipWithError("the grid and the reference do not hold the same table");
        return;
    }
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    state.counters["ratio_min"] = *low;
    state.counters["ratio_median"] = Median(ratios);
    state.counters["ratio_max"] = *high;
    state.counters["program_ms"] = Median(programMs);
    state.counters["reference_ms"] = Median(referenceMs);
    state.counters["growth_per_10x"] = GrowthPer10x("build", state.range(0), Median(programMs));
    state.counters["reference_growth_per_10x"] = GrowthPer10x("plain", state.range(0), Median(referenceMs));
}
BENCHMARK(BM_SheetBuild)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Iterations(Runs)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
    const double mean = Ms(Clock::now() - start) / static_cast<double>(state.iterations());
    state.counters["growth_per_10x"] = GrowthPer10x("edit", state.range(0), mean);
    benchmark::DoNotOptimize(grid.CellText(roles.FResultCol, 10));
}
BENCHMARK(BM_SheetEdit)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

} // namespace
