#include "tools/HeatQuantity.h"

#include "platform/NumberText.h"
#include "platform/TextTrim.h"
#include "tools/HeatData.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace {

// The constants as the calculator holds them: extended precision, pi cut after ten decimals.
constexpr long double P = 314.1592653589L;
constexpr long double Overlap = 0.05L;     // lap of the protective layer, per unit of insulation
constexpr long double Binding = 0.0032L;   // binding wire
constexpr long double Clearance = 0.005L;  // clearance between insulation and protective layer
constexpr long double Allowance = 0.033L;  // allowance on the insulation thickness

const std::array<QString, 4> PipeNames = {
    QStringLiteral("焊接钢管"),
    QStringLiteral("无缝钢管"),
    QStringLiteral("给水铸铁管"),
    QStringLiteral("排水铸铁管"),
};

// Lengths, diameters and the thickness take "." as the decimal point in every locale, as
// the tables write it ("17.0"); the locale's own separator makes no number here.
long double ReadValue(const QString &text)
{
    return ReadNumber(text, QStringLiteral("."));
}

long double RowTerm(int page, HeatMode mode, long double t, long double l, long double d)
{
    switch (mode) {
    case HeatMode::Front:
        if (page == HeatSeamlessPage)
            return l * ((d * P) / 100);
        return l * ((d / 100) * P);
    case HeatMode::After: {
        const long double a = (t * 2) / 1000;
        const long double b = d / 1000;
        return l * (((((a * Overlap) + (a + b)) + Binding) + Clearance) * P);
    }
    case HeatMode::Bulk: {
        const long double c = t / 1000;
        const long double b = d / 1000;
        return l * (((c * Allowance) + c) * (((c * Allowance) + (c + b)) * P));
    }
    }
    return 0;
}

QString PipeCaption(int page, HeatMode mode, const QString &thickness)
{
    const QString &name = PipeNames[static_cast<std::size_t>(page)];
    switch (mode) {
    case HeatMode::Front:
        return name + QStringLiteral("刷油(除锈)面积(m2)：");
    case HeatMode::After:
        return name + QStringLiteral("保温厚") + thickness + QStringLiteral("mm保护层面积(m2)：");
    case HeatMode::Bulk:
        return name + QStringLiteral("保温厚") + thickness + QStringLiteral("mm保温层体积(m3)：");
    }
    return QString();
}

HeatQuantity Finish(QString caption, double total)
{
    // An absurd length or diameter can carry the sum out of range; say so rather than show it.
    if (std::isnan(total))
        throw std::domain_error("无效的浮点运算");
    if (std::isinf(total))
        throw std::overflow_error("浮点溢出");
    HeatQuantity quantity;
    quantity.Caption = std::move(caption);
    quantity.Total = total;
    quantity.Text = FormatFloat(QStringLiteral("0.000"), total);
    return quantity;
}

} // namespace

HeatQuantity CalcQuantity(int page, HeatMode mode, const QString &thickness, const std::vector<HeatRowText> &rows)
{
    if (page < 0 || page >= HeatPageCount)
        throw std::out_of_range("no such calculator page");

    // Each row's term is extended; the running total is stored back as a double after every row.
    double total = 0;
    if (page == HeatRadiatorPage) {
        for (const HeatRowText &row : rows)
            if (!row.Length.isEmpty())
                total = static_cast<double>(total + ReadValue(row.Length) * ReadValue(row.Diameter));
        return Finish(QStringLiteral("散热片刷油(m2)："), total);
    }

    if (mode != HeatMode::Front && thickness.isEmpty()) {
        HeatQuantity quantity;
        quantity.ThicknessEmpty = true;
        return quantity;
    }
    const long double t = mode == HeatMode::Front ? 0 : ReadValue(thickness);
    for (const HeatRowText &row : rows) {
        if (row.Length.isEmpty())
            continue;
        // Without its diameter a seamless pipe has no insulation volume.
        if (page == HeatSeamlessPage && mode == HeatMode::Bulk && TrimControls(row.Diameter).isEmpty())
            continue;
        total = static_cast<double>(total + RowTerm(page, mode, t, ReadValue(row.Length), ReadValue(row.Diameter)));
    }
    total = mode == HeatMode::Front ? total / 1000 : total / 100;
    return Finish(PipeCaption(page, mode, thickness), total);
}
