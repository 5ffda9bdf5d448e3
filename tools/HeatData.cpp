/*
 * Holds the built-in tables of the insulation and painting calculator. The four reference tables
 * fill column 0 labels and column 2 values of their pages. HeatPages lists the five pages in tab
 * order; each RowCount is one more than its table, for the header row. The seamless page has no
 * table and 10 empty rows for typed lengths and diameters. HeatThicknesses holds the texts the
 * thickness box offers.
 */
#include "tools/HeatData.h"

#include <iterator>

namespace {

constexpr HeatReferenceRow WeldedPipe[] = {
    {"DN10", "17.0"},  {"DN15", "21.3"},  {"DN20", "26.8"},   {"DN25", "33.5"},
    {"DN32", "42.3"},  {"DN40", "48.0"},  {"DN50", "60.0"},   {"DN65", "75.0"},
    {"DN80", "88.5"},  {"DN100", "114.0"}, {"DN125", "140.0"}, {"DN150", "165.0"},
};

constexpr HeatReferenceRow SupplyPipe[] = {
    {"DN50", "68"},     {"DN70", "93"},     {"DN100", "118"},   {"DN125", "143"},
    {"DN150", "169"},   {"DN200", "220"},   {"DN250", "271.6"}, {"DN300", "322.8"},
    {"DN350", "374"},   {"DN400", "425.6"}, {"DN450", "476.8"}, {"DN500", "528"},
    {"DN600", "630.8"}, {"DN700", "733"},
};

constexpr HeatReferenceRow DrainPipe[] = {
    {"DN50", "60"}, {"DN70", "85"}, {"DN100", "110"}, {"DN125", "137"}, {"DN150", "162"}, {"DN200", "214"},
};

constexpr HeatReferenceRow Radiators[] = {
    {"TZY2-6-5(8)(柱翼700)", "0.412"},
    {"TZY2-5-5(8)(柱翼600)", "0.337"},
    {"TZY2-3-5(8)(柱翼800)", "0.18"},
    {"四柱813型", "0.28"},
    {"TZ4-6-5(8)(四柱760)", "0.235"},
    {"TZ4-5-5(8)(四柱660)", "0.2"},
    {"TZ4-3-5(8)(四柱660)", "0.13"},
    {"YZ2-5-5(8)(M132型)", "0.24"},
    {"TC0.28/5-4(6)长翼型(大60型)", "1.17"},
    {"TC0.28/5-4(6)长翼型(小60型)", "0.8"},
};

// FormCreate sizes each grid from RowCount but writes rows from the table. Each RowCount must stay
// one more than these sizes: 12 to 13, 14 to 15, 6 to 7 and 10 to 11.
static_assert(std::size(WeldedPipe) == 12 && std::size(SupplyPipe) == 14 && std::size(DrainPipe) == 6
              && std::size(Radiators) == 10);

} // namespace

// The order must match HeatSeamlessPage 1, HeatRadiatorPage 4, the grid order in TFrmHeat, and the
// four pipe names HeatQuantity indexes by page.
const std::array<HeatPageData, HeatPageCount> HeatPages = {{
    {"TabSheet1", "EGridH", "焊接钢管", 13, {"管径", "长度(m)", "外径(mm)"}, 60, true, WeldedPipe},
    {"TabSheet2", "EGridW", "无缝钢管", 11, {"序号", "长度(m)", "外径(mm)"}, 40, false, {}},
    {"TabSheet3", "EGridG", "给水铸铁管", 15, {"管径", "长度(m)", "外径(mm)"}, 60, true, SupplyPipe},
    {"TabSheet4", "EGridP", "排水铸铁管", 7, {"管径", "长度(m)", "外径(mm)"}, 60, true, DrainPipe},
    {"TabSheet6", "EGridZ", "铸铁散热片", 11, {"型号", "片数", "散热面积(m2/片)"}, 200, true, Radiators},
}};

// 19 texts in order; index 1, "20", is the one the box starts with.
const std::array<const char *, 19> HeatThicknesses = {
    "0",  "20", "25", "30", "35", "40", "45", "50",  "55", "60",
    "65", "70", "75", "80", "85", "90", "95", "100", "110",
};
