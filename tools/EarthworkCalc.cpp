#include "tools/EarthworkCalc.h"

#include "platform/NumberText.h"
#include "tools/ToolNumbers.h"

#include <numbers>

namespace EarthworkCalc {

namespace {

const QString VolumeMask = QStringLiteral("0.00000");

// Bands tested in order; the first whose depth test holds decides.
struct SlopeBand
{
    long double upTo;  // depth bound, included
    int soilClass;     // -2: any soil class, also none
    const char *factors[3]; // by method; a band for any soil gives its first text for every method
};

constexpr long double Unbounded = -1;

constexpr SlopeBand SlopeBands[] = {
    {1.2L, -2, {"0.00", "0.00", "0.00"}},
    {1.5L, 0, {"0.5", "0.75", "0.33"}},
    {2.0L, 1, {"0.33", "0.5", "0.25"}},
    {Unbounded, 2, {"0.25", "0.33", "0.1"}},
};

} // namespace

long double Volume(const Pit &pit, long double h)
{
    const long double kh = pit.K * h;
    if (pit.shape == PitShape::Rectangular)
        return (pit.B + kh + 2 * pit.C) * (pit.L + kh + 2 * pit.C) * h + pit.K * pit.K * h * h * h / 3;
    const long double top = pit.R + pit.C;
    const long double bottom = pit.R + pit.C + kh;
    return std::numbers::pi_v<long double> * h / 3 * (top * top + top * bottom + bottom * bottom);
}

Volumes Compute(const Pit &pit, long double H, long double Hs)
{
    Volumes v;
    v.total = ToolNumbers::Format(VolumeMask, Volume(pit, H));
    v.wet = ToolNumbers::Format(VolumeMask, Volume(pit, Hs));
    v.dry = ToolNumbers::Format(VolumeMask, ReadNumber(v.total) - ReadNumber(v.wet));
    return v;
}

std::optional<QString> SlopeFactor(long double H, int soilClass, int method)
{
    for (const SlopeBand &band : SlopeBands) {
        if (band.upTo != Unbounded && H > band.upTo)
            continue;
        if (band.soilClass == -2)
            return QLatin1String(band.factors[0]);
        if (soilClass != band.soilClass || method < 0 || method > 2)
            return std::nullopt;
        return QLatin1String(band.factors[method]);
    }
    return std::nullopt;
}

} // namespace EarthworkCalc
