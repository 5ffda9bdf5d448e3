#pragma once

#include <QString>

// Helpers the calculators' arithmetic shares.
namespace ToolNumbers {

// value itself when it is finite; otherwise the evaluator's overflow or invalid-operation
// error (ECalcError), so that an enormous input is reported instead of shown as "INF" and
// read back as 0 by the next step.
long double Checked(long double value);

// FormatFloat(mask, Checked(value)).
QString Format(const QString &mask, long double value);

} // namespace ToolNumbers
