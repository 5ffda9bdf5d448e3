// Feeds arbitrary formula texts, variable names and values to the evaluator and holds it
// against the plain reference evaluator: the same formulas accepted, the same result in
// all ten bytes or the same fault.
// Input layout: one byte with the number of values (low three bits), that many
// 10-byte extended values, then UTF-8 text: the formula on the first line and one
// variable name on each further line.

#include "calc/CalcClass.h"
#include "tests/calc/ReferenceCalc.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace {

struct Outcome
{
    std::optional<long double> value;
    std::optional<ECalcError::Kind> error;
};

Outcome Evaluate(const TCalcClass &calc, std::span<const long double> values)
{
    Outcome outcome;
    try {
        outcome.value = calc.Calc(values);
    } catch (const ECalcError &error) {
        outcome.error = error.kind();
    }
    return outcome;
}

bool Same(const Outcome &a, const Outcome &b)
{
    if (a.error || b.error)
        return a.error == b.error;
    return std::memcmp(&*a.value, &*b.value, 10) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t count = data[0] & 7U;
    ++data;
    --size;
    std::vector<long double> values(count, 0.0L);
    for (std::size_t i = 0; i < count && size >= 10; ++i) {
        std::memcpy(&values[i], data, 10);
        data += 10;
        size -= 10;
    }
    const QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size))
            .split(QLatin1Char('\n'));
    const QString formula = lines.value(0);
    const QStringList names = lines.mid(1);

    TCalcClass formulaFirst;
    formulaFirst.SetFormula(formula);
    formulaFirst.SetVariables(names);
    const Outcome first = Evaluate(formulaFirst, values);

    TCalcClass namesFirst;
    namesFirst.SetVariables(names);
    namesFirst.SetFormula(formula);
    const Outcome second = Evaluate(namesFirst, values);

    // The order of the two writes must not matter, and a result is always finite.
    if (!Same(first, second) || formulaFirst.HasTree() != namesFirst.HasTree())
        __builtin_trap();
    if (first.value && !(std::fabs(*first.value) <= 1.18973149535723176502e+4932L))
        __builtin_trap();
    if (first.value && !formulaFirst.HasTree())
        __builtin_trap();

    const ReferenceCalc::Outcome expected = ReferenceCalc::Evaluate(formula, names, values);
    if (expected.parsed != formulaFirst.HasTree())
        __builtin_trap();
    if (expected.parsed && !Same(first, Outcome{expected.value, expected.fault}))
        __builtin_trap();
    return 0;
}
