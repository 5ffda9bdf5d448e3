#pragma once

#include "calc/CalcClass.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <span>

// A plain evaluator of the formula language, written straight from its rules: it reads
// the text twice, first only to accept or reject it, then computing as it reads, every
// operation checked as it is done. Slow and simple, so that the tests and the fuzz target
// can hold TCalcClass against it bit for bit.
namespace ReferenceCalc {

struct Outcome
{
    bool parsed = false;
    std::optional<long double> value;       // when parsed and no fault
    std::optional<ECalcError::Kind> fault;  // when parsed and a fault ended the evaluation
};

// Accepts what TCalcClass accepts when it nests parentheses at most maxNesting deep.
Outcome Evaluate(const QString &formula, const QStringList &names, std::span<const long double> values,
                 int maxNesting = 256);

} // namespace ReferenceCalc
