#pragma once

#include <QString>

// Quantities of bored piles (metres, cubic metres). pi is 3.1416 here, as the trade's
// tables use it.
namespace PegCalc {

inline constexpr long double Pi = 3.1416L;

// Cross-section of one pile: (D / 2)^2 * pi.
long double Area(long double D);

// Hf = Ht - Hg - La.
long double BackfillDepth(long double Ht, long double Hg, long double La);
// A * N * (L + La)
long double PourVolume(long double D, long double N, long double L, long double La);
// A * N * (L + La + Hf)
long double DrillVolume(long double D, long double N, long double L, long double La, long double Hf);
// A * N * Hf
long double BackfillVolume(long double D, long double N, long double Hf);
// A * N * Lr
long double RockVolume(long double D, long double N, long double Lr);

// A field's text: "0.###"; raises ECalcError when the value is not finite.
QString FieldText(long double value);

} // namespace PegCalc
