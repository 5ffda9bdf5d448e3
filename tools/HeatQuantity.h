#pragma once

#include <QString>

#include <vector>

// The quantity behind the insulation calculator's button: the painting area of bare pipes,
// the protective-layer area or the insulation volume over the rows of one pipe page, or the
// painting area of the radiators.

enum class HeatMode
{
    Front, // "保温前面积": painting area before insulation
    After, // "保护层面积": area of the protective layer
    Bulk,  // "保温层体积": volume of the insulation layer
};

// Texts of one data row: column 1 (length in metres, or pieces) and column 2 (outside
// diameter in millimetres, or square metres per piece).
struct HeatRowText
{
    QString Length;
    QString Diameter;
};

struct HeatQuantity
{
    // The thickness box was empty in a mode that needs it: nothing was computed.
    bool ThicknessEmpty = false;
    QString Caption;
    QString Text; // Total with the mask "0.000"
    double Total = 0;
};

inline const QString HeatMessageCaption = QStringLiteral("提示");
inline const QString HeatThicknessEmptyText = QStringLiteral("保温厚度为能为空或非数值型");

// page: 0 welded, 1 seamless, 2 supply and 3 drainage cast-iron pipe, 4 radiators; the mode
// and thickness matter on pages 0 to 3 only. Throws std::overflow_error or
// std::domain_error, with the text the user is shown, when the total is not a finite number.
HeatQuantity CalcQuantity(int page, HeatMode mode, const QString &thickness, const std::vector<HeatRowText> &rows);
