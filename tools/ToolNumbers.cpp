/*
 * Turns non-finite results into the evaluator's ECalcError before they are formatted, so NaN and
 * infinities are raised as errors and never reach FormatFloat.
 */
#include "tools/ToolNumbers.h"

#include "calc/CalcClass.h"
#include "platform/NumberText.h"

#include <cmath>

namespace ToolNumbers {

long double Checked(long double value)
{
    if (std::isnan(value))
        throw ECalcError(ECalcError::Kind::InvalidOperation, QStringLiteral("无效的浮点运算"));
    if (std::isinf(value))
        throw ECalcError(ECalcError::Kind::Overflow, QStringLiteral("浮点溢出"));
    return value;
}

// Throws before formatting when value is NaN or infinite.
QString Format(const QString &mask, long double value)
{
    return FormatFloat(mask, Checked(value));
}

} // namespace ToolNumbers
