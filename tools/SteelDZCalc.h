#pragma once

#include <QString>

#include <array>
#include <optional>
#include <span>

// Theoretical weight per metre of four section-steel shapes, from dimensions in mm.
namespace SteelDZCalc {

enum class Section { H, C, Z, IBeam };

struct SectionRule
{
    const char *formula;            // handed to the evaluator as written
    std::array<const char *, 4> names; // variables of the four inputs, in input order
    const char *mask;
};

const SectionRule &Rule(Section section);

// The H-section's root radius r from its height h (upper bounds included).
long double RootRadius(long double h);

// Evaluates the section's formula with TCalcClass for the four input values (plus r for the
// H-section); raises ECalcError as the evaluator does.
long double Weight(Section section, std::span<const long double, 4> inputs);

// The result box's text for the four input texts in input order, or nothing when the third or
// fourth text is empty (blanks count as text). Texts are read with ReadNumber.
std::optional<QString> WeightText(Section section, const std::array<QString, 4> &texts);

} // namespace SteelDZCalc
