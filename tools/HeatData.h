#pragma once

#include <array>
#include <span>

// The built-in tables of the insulation and painting calculator. Texts are UTF-8 and are
// shown exactly as written here ("17.0" keeps its ".0").

// One row of a reference table: the label of the fixed column and the value of column 2.
struct HeatReferenceRow
{
    const char *Label;
    const char *Value;
};

// One page of the calculator: its sheet, grid and table.
struct HeatPageData
{
    const char *SheetName;
    const char *GridName;
    const char *TabCaption;
    int RowCount;                            // including the header row
    std::array<const char *, 3> Headers;     // columns 0, 1 and 2 of row 0
    int FixedColWidth;
    bool ReferenceColumn;                    // column 2 holds fixed reference values
    std::span<const HeatReferenceRow> Rows;  // rows 1 to RowCount - 1, or none
};

inline constexpr int HeatPageCount = 5;
inline constexpr int HeatSeamlessPage = 1;
inline constexpr int HeatRadiatorPage = 4;
inline constexpr int HeatDataColWidth = 100;

extern const std::array<HeatPageData, HeatPageCount> HeatPages;

// Insulation thicknesses offered by the thickness box, in millimetres, and the one it starts with.
extern const std::array<const char *, 19> HeatThicknesses;
inline constexpr int HeatDefaultThickness = 1;
