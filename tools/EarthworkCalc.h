#pragma once

#include <QString>

#include <optional>

// Volume of earth dug out of a foundation pit with sloped sides (metres, cubic metres).
namespace EarthworkCalc {

enum class PitShape { Rectangular, Circular };

struct Pit
{
    PitShape shape = PitShape::Rectangular;
    long double C = 0; // working-face width on each side
    long double L = 0; // bottom length (rectangular)
    long double B = 0; // bottom width (rectangular)
    long double R = 0; // bottom radius (circular)
    long double K = 0; // slope factor
};

// V(h) for a dig depth h.
long double Volume(const Pit &pit, long double h);

struct Volumes
{
    QString total; // V(H)
    QString wet;   // V(Hs)
    QString dry;   // total minus wet as shown, not as computed
};

// The three results formatted with "0.00000"; raises ECalcError when a value is not finite.
Volumes Compute(const Pit &pit, long double H, long double Hs);

// The slope-factor text for a dig depth, a soil class and a method (indexes, -1 for none),
// or nothing when that combination sets no factor.
std::optional<QString> SlopeFactor(long double H, int soilClass, int method);

} // namespace EarthworkCalc
