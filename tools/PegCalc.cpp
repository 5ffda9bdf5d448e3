/*
 * Evaluates the header's formulas in long double: each volume is the one-pile cross-section from
 * Area times the pile count times a length, and FieldText turns a value into field text.
 */
#include "tools/PegCalc.h"

#include "tools/ToolNumbers.h"

namespace PegCalc {

// E.g. D 1.0 gives 0.5 * 0.5 * 3.1416 = 0.7854.
long double Area(long double D)
{
    const long double half = D / 2;
    return half * half * Pi;
}

long double BackfillDepth(long double Ht, long double Hg, long double La)
{
    return Ht - Hg - La;
}

long double PourVolume(long double D, long double N, long double L, long double La)
{
    return Area(D) * N * (L + La);
}

long double DrillVolume(long double D, long double N, long double L, long double La, long double Hf)
{
    return Area(D) * N * (L + La + Hf);
}

long double BackfillVolume(long double D, long double N, long double Hf)
{
    return Area(D) * N * Hf;
}

long double RockVolume(long double D, long double N, long double Lr)
{
    return Area(D) * N * Lr;
}

QString FieldText(long double value)
{
    return ToolNumbers::Format(QStringLiteral("0.###"), value);
}

} // namespace PegCalc
