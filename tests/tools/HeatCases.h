/*
 * Holds the table of insulation-calculator cases shared by HeatQuantityTest, which calls
 * CalcQuantity directly, and the window tests. A HeatCase names the page, mode and thickness text,
 * and the lengths and optional diameters entered into rows. It also gives the exact result text
 * and caption expected. HeatWorkedCases builds the table once on its first call and returns the
 * same static vector afterwards.
 */
#pragma once

#include "tools/HeatQuantity.h"

#include <vector>

// Worked cases of the insulation calculator, run through the plain function and through the
// window alike.

struct HeatEntry
{
    // Row is 1-based: PageRows stores the entry at index Row-1, and at() throws std::out_of_range
    // for a row outside the page.
    int Row;
    const char *Length;
    const char *Diameter = nullptr; // nullptr: the cell keeps what the table starts with
};

struct HeatCase
{
    const char *Name;
    // Pages 0 to 3 are the pipe pages looped over in TotalsAgreeWithTheClosedForms; page 4 gives
    // the same result whatever the mode or thickness.
    int Page;
    HeatMode Mode;
    const char *Thickness;
    std::vector<HeatEntry> Entries;
    const char *Text;
    // The caption embeds the thickness text exactly as entered, "abc" and "12.5" included.
    const char *Caption;
};

inline const std::vector<HeatCase> &HeatWorkedCases()
{
    // Thickness 0 reduces the layer to π(d/1000+0.0082)·l, so it exceeds the 0.534 painting by
    // π·0.0082·10 ≈ 0.258, giving 0.792. A seamless row without a diameter gets
    // π(2.1·20/1000+0.0082)·10 = 1.577. The blank-diameter case leaves row 1 out, so the volume is
    // π·(57+1.033·30)/1000·(1.033·30/1000)·3 ≈ 0.026.
    static const std::vector<HeatCase> cases = {
        {"DN10 painting", 0, HeatMode::Front, "20", {{1, "10"}}, "0.534", "焊接钢管刷油(除锈)面积(m2)："},
        {"DN10 protective layer", 0, HeatMode::After, "20", {{1, "10"}}, "2.111",
         "焊接钢管保温厚20mm保护层面积(m2)："},
        {"DN10 insulation volume", 0, HeatMode::Bulk, "20", {{1, "10"}}, "0.024",
         "焊接钢管保温厚20mm保温层体积(m3)："},
        {"DN100 painting", 0, HeatMode::Front, "50", {{10, "100"}}, "35.814", "焊接钢管刷油(除锈)面积(m2)："},
        {"DN100 protective layer", 0, HeatMode::After, "50", {{10, "100"}}, "71.377",
         "焊接钢管保温厚50mm保护层面积(m2)："},
        {"DN100 insulation volume", 0, HeatMode::Bulk, "50", {{10, "100"}}, "2.688",
         "焊接钢管保温厚50mm保温层体积(m3)："},
        {"seamless without diameter, painting", 1, HeatMode::Front, "20", {{1, "10"}}, "0.000",
         "无缝钢管刷油(除锈)面积(m2)："},
        {"seamless without diameter, protective layer", 1, HeatMode::After, "20", {{1, "10"}}, "1.577",
         "无缝钢管保温厚20mm保护层面积(m2)："},
        {"seamless without diameter, insulation volume", 1, HeatMode::Bulk, "20", {{1, "10"}}, "0.000",
         "无缝钢管保温厚20mm保温层体积(m3)："},
        {"seamless blank diameter is left out of the volume", 1, HeatMode::Bulk, "30",
         {{1, "10", " \t"}, {2, "3", "57"}}, "0.026", "无缝钢管保温厚30mm保温层体积(m3)："},
        {"radiators whatever the mode", 4, HeatMode::Front, "20", {{1, "10"}, {9, "5"}}, "9.970", "散热片刷油(m2)："},
        {"radiators ignore the mode and an empty thickness", 4, HeatMode::Bulk, "", {{1, "10"}, {9, "5"}}, "9.970",
         "散热片刷油(m2)："},
        {"thickness 0, protective layer", 0, HeatMode::After, "0", {{1, "10"}}, "0.792",
         "焊接钢管保温厚0mm保护层面积(m2)："},
        {"thickness 0, insulation volume", 0, HeatMode::Bulk, "0", {{1, "10"}}, "0.000",
         "焊接钢管保温厚0mm保温层体积(m3)："},
        {"thickness that is no number counts as 0", 0, HeatMode::After, "abc", {{1, "10"}}, "0.792",
         "焊接钢管保温厚abcmm保护层面积(m2)："},
        {"thickness outside the list", 3, HeatMode::After, "12.5", {{1, "4"}}, "1.187",
         "排水铸铁管保温厚12.5mm保护层面积(m2)："},
        {"painting without any length", 2, HeatMode::Front, "20", {}, "0.000", "给水铸铁管刷油(除锈)面积(m2)："},
        {"protective layer without any length", 3, HeatMode::After, "25", {}, "0.000",
         "排水铸铁管保温厚25mm保护层面积(m2)："},
        {"painting with an empty thickness", 2, HeatMode::Front, "", {{3, "2"}}, "0.741",
         "给水铸铁管刷油(除锈)面积(m2)："},
    };
    return cases;
}
