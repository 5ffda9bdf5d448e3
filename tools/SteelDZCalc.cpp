/*
 * Computes a section's weight per metre by looking up its rule by the Section value, binding the
 * four inputs to that rule's variable names and handing formula, names and values to TCalcClass.
 * For the H-section a fifth variable r is derived from the height through the radius bands.
 * WeightText checks the required texts, reads all four and formats the result with the rule's
 * mask.
 */
#include "tools/SteelDZCalc.h"

#include "calc/CalcClass.h"
#include "platform/NumberText.h"

#include <QStringList>

namespace SteelDZCalc {

namespace {

// Indexed by the Section value, so rows must stay in the enum's order: H, C, Z, IBeam.
constexpr SectionRule Rules[] = {
    {"0.00785*(t1*(h-2*t2)+2*b*t2+0.858*r^2)", {"h", "b", "t1", "t2"}, "0.##"},
    {"(h+2*(b+c))*t*7.85/1000", {"h", "b", "c", "t"}, "0.###"},
    {"(h+2*(b+c))*t*7.85/1000*0.95", {"h", "b", "c", "t"}, "0.###"},
    {"(2*b/1000*t+(h/1000-t/500)*tw)*7.85", {"h", "b", "tw", "t"}, "0.###"},
};

struct RadiusBand
{
    long double upTo;
    long double r;
};

// Bands ascend, and the first whose bound is at least h wins: h = 200 gives 13, h = 650 gives 13,
// and h above 1200 gives 0.
constexpr RadiusBand RadiusBands[] = {{175, 8}, {650, 13}, {1000, 18}, {1200, 22}};

// The two boxes that must hold text before a tab computes are the third and the fourth.
constexpr int RequiredInputs[] = {2, 3};

} // namespace

const SectionRule &Rule(Section section)
{
    return Rules[static_cast<int>(section)];
}

long double RootRadius(long double h)
{
    for (const RadiusBand &band : RadiusBands)
        if (h <= band.upTo)
            return band.r;
    return 0;
}

long double Weight(Section section, std::span<const long double, 4> inputs)
{
    const SectionRule &rule = Rule(section);
    QStringList names;
    // Only the first four slots, plus the fifth for r, are filled; the rest stay zero.
    std::array<long double, 6> values{};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        names.append(QLatin1String(rule.names[i]));
        values[i] = inputs[i];
    }
    // Only the H formula refers to r, so only the H-section gets that fifth name and value.
    if (section == Section::H) {
        names.append(QStringLiteral("r"));
        values[4] = RootRadius(inputs[0]);
    }
    TCalcClass calc;
    calc.SetFormula(QLatin1String(rule.formula));
    calc.SetVariables(names);
    return calc.Calc(values);
}

std::optional<QString> WeightText(Section section, const std::array<QString, 4> &texts)
{
    // Only the third and fourth texts are checked; an empty first or second text is still passed
    // to ReadNumber.
    for (const int i : RequiredInputs)
        if (texts[static_cast<std::size_t>(i)].isEmpty())
            return std::nullopt;
    std::array<long double, 4> inputs{};
    for (std::size_t i = 0; i < texts.size(); ++i)
        inputs[i] = ReadNumber(texts[i]);
    return FormatFloat(QLatin1String(Rule(section).mask), Weight(section, inputs));
}

} // namespace SteelDZCalc
