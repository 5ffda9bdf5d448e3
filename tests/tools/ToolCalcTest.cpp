/*
 * Calls the calculation functions behind the three tool windows directly, with no window: steel
 * root radius and weight text, earthwork pit volumes and slope factor, and pile quantities with
 * their field text. Most tests are tables run in a loop, streaming each row's inputs on failure.
 * Tests that read or write decimal texts set the default QLocale to C first, since the texts
 * follow its decimal separator. Values past the long double range are expected to raise ECalcError
 * rather than produce a text.
 */
#include "ToolTestSupport.h"

#include "calc/CalcClass.h"
#include "platform/NumberText.h"
#include "tools/EarthworkCalc.h"
#include "tools/PegCalc.h"
#include "tools/SteelDZCalc.h"

#include <limits>
#include <optional>

namespace {

using SteelDZCalc::Section;

struct RadiusCase
{
    long double h;
    long double r;
};

TEST(SteelDZCalc, RootRadiusBandsIncludeTheirUpperBounds)
{
    // Each band includes its upper bound: 175 gives 8 and 175.01 gives 13, 1200 gives 22 and
    // anything above gives 0; negative heights fall into the first band.
    const RadiusCase cases[] = {{-5, 8},   {0, 8},     {175, 8},    {175.01L, 13}, {650, 13},
                                {650.5L, 18}, {1000, 18}, {1000.1L, 22}, {1200, 22},  {1200.1L, 0}};
    for (const RadiusCase &c : cases)
        EXPECT_EQ(SteelDZCalc::RootRadius(c.h), c.r) << static_cast<double>(c.h);
}

struct WeightCase
{
    Section section;
    std::array<const char *, 4> texts;
    // A null expected text means WeightText must return an empty optional.
    const char *expected; // nullptr: no result
};

TEST(SteelDZCalc, WeightTexts)
{
    // These are plain TESTs without the ToolTest fixture, so each sets the locale itself.
    QLocale::setDefault(QLocale::c());
    // In the C locale "1,5" is malformed and reads as 0, so the C row gives 0.00785 × 2 × (100 + 0
    // + 2 × 25) = 2.355.
    const WeightCase cases[] = {
        {Section::H, {"200", "100", "5.5", "8"}, "21.64"},      // r 13
        {Section::H, {"175", "175", "7.5", "11"}, "39.66"},     // r 8
        {Section::H, {"176", "175", "7.5", "11"}, "40.43"},     // r 13
        {Section::H, {"1250", "300", "16", "28"}, "281.85"},    // r 0
        {Section::C, {"100", "50", "20", "2.5"}, "4.71"},       // no trailing zero
        {Section::C, {"160", "60", "20", "3"}, "7.536"},
        {Section::Z, {"160", "60", "20", "3"}, "7.159"},
        {Section::IBeam, {"200", "100", "7", "11.4"}, "27.635"},
        // Only the third and fourth boxes must hold text; blanks count as text and as 0.
        {Section::C, {"100", "50", "", "2"}, nullptr},
        {Section::C, {"100", "50", "20", ""}, nullptr},
        {Section::H, {"200", "100", "", ""}, nullptr},
        {Section::C, {"", "50", "20", "2"}, "2.198"},
        {Section::C, {"100", "50", " ", "2"}, "3.14"},
        // Malformed numbers count as 0.
        {Section::C, {"abc", "50", "20", "2"}, "2.198"},
        {Section::C, {"100", "50", "-", "2"}, "3.14"},
        {Section::C, {"100", "1,5", "25", "2"}, "2.355"},
        {Section::IBeam, {"", "", "x", "y"}, "0"},
    };
    for (const WeightCase &c : cases) {
        std::array<QString, 4> texts;
        for (std::size_t i = 0; i < 4; ++i)
            texts[i] = QString::fromLatin1(c.texts[i]);
        const std::optional<QString> result = SteelDZCalc::WeightText(c.section, texts);
        const std::string where = std::string(c.texts[0]) + "," + c.texts[1] + "," + c.texts[2] + "," + c.texts[3];
        if (!c.expected) {
            EXPECT_FALSE(result.has_value()) << where;
            continue;
        }
        ASSERT_TRUE(result.has_value()) << where;
        EXPECT_EQ(result->toStdString(), c.expected) << where;
    }
}

TEST(SteelDZCalc, EnormousInputsShowInFullOrRaiseTheEvaluatorsOverflow)
{
    QLocale::setDefault(QLocale::c());
    // 1e400 lies within the extended range: the weight is shown with all its digits.
    const std::optional<QString> big =
        SteelDZCalc::WeightText(Section::C, {QStringLiteral("1e400"), QStringLiteral("0"), QStringLiteral("0"),
                                             QStringLiteral("2")});
    ASSERT_TRUE(big.has_value());
    // 0.00785 × 2 × 1e400 is about 1.57e398: leading digits 157, 399 characters in all.
    EXPECT_TRUE(big->startsWith(QStringLiteral("157"))) << big->left(20).toStdString();
    EXPECT_EQ(big->size(), 399);

    // try/catch instead of EXPECT_THROW lets the test inspect the error's kind and text.
    try {
        SteelDZCalc::WeightText(Section::H, {QStringLiteral("1e3000"), QStringLiteral("1"),
                                             QStringLiteral("1e3000"), QStringLiteral("1")});
        FAIL() << "no overflow";
    } catch (const ECalcError &e) {
        EXPECT_EQ(e.kind(), ECalcError::Kind::Overflow);
        EXPECT_EQ(e.text(), QStringLiteral("浮点溢出"));
    }
}

TEST(SteelDZCalc, ReadsAndWritesTheLocaleDecimalSeparator)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::optional<QString> result = SteelDZCalc::WeightText(
        Section::C, {QStringLiteral("100"), QStringLiteral("50"), QStringLiteral("20"), QStringLiteral("2,5")});
    // The default goes back to C before any ASSERT, so a failure here cannot leave the German
    // comma in place for later tests.
    QLocale::setDefault(QLocale::c());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, QStringLiteral("4,71"));
}

struct VolumeCase
{
    const char *name;
    EarthworkCalc::Pit pit;
    long double H;
    long double Hs;
    const char *total;
    const char *wet;
    const char *dry;
};

TEST(EarthworkCalc, VolumesOfBothPitShapes)
{
    QLocale::setDefault(QLocale::c());
    using EarthworkCalc::PitShape;
    // Pit's members are given positionally in declaration order; only shape and K are named in
    // this file.
    const VolumeCase cases[] = {
        {"nothing", {}, 0, 0, "0.00000", "0.00000", "0.00000"},
        // The radius does not enter a rectangular pit, nor length and width a circular one.
        {"rectangular", {PitShape::Rectangular, 0.5L, 10, 8, 99, 0.33L}, 2, 1, "225.56160", "105.74520", "119.81640"},
        {"circular", {PitShape::Circular, 0.5L, 10, 8, 2, 0.5L}, 3, 1, "101.31636", "23.82374", "77.49262"},
        {"wet deeper than dug", {PitShape::Rectangular, 0, 1, 1, 0, 0}, 1, 2, "1.00000", "2.00000", "-1.00000"},
        // The dry volume is the difference of the shown texts: 1.00000 - 0.00001.
        {"dry from shown texts", {PitShape::Rectangular, 0, 1, 1, 0, 0}, 1.000004L, 0.000006L, "1.00000", "0.00001",
         "0.99999"},
    };
    for (const VolumeCase &c : cases) {
        // Compute returns all three volumes already formatted with five decimals.
        const EarthworkCalc::Volumes v = EarthworkCalc::Compute(c.pit, c.H, c.Hs);
        EXPECT_EQ(v.total.toStdString(), c.total) << c.name;
        EXPECT_EQ(v.wet.toStdString(), c.wet) << c.name;
        EXPECT_EQ(v.dry.toStdString(), c.dry) << c.name;
    }
}

TEST(EarthworkCalc, AVolumeBeyondTheExtendedRangeRaisesAnOverflow)
{
    EarthworkCalc::Pit pit;
    pit.K = 1;
    // Overflow is tried through H with the default shape, then through Hs with a circular pit.
    EXPECT_THROW(EarthworkCalc::Compute(pit, 1e2000L, 0), ECalcError);
    pit.shape = EarthworkCalc::PitShape::Circular;
    EXPECT_THROW(EarthworkCalc::Compute(pit, 1, 1e2000L), ECalcError);
}

struct SlopeCase
{
    long double H;
    int soil;
    int method;
    const char *expected; // nullptr: nothing written
};

TEST(EarthworkCalc, SlopeFactorBands)
{
    // Up to 1.2 every soil and method, even -1, gives "0.00"; above that each band answers only
    // for its own soil index and methods 0 to 2, so 1.8 with soil 0 gives nothing, since soil 0's
    // band ends at 1.5.
    const SlopeCase cases[] = {
        {0, -1, -1, "0.00"},    {1.2L, 2, 1, "0.00"},   {1.2L, -1, -1, "0.00"},  {1.2001L, 0, 0, "0.5"},
        {1.5L, 0, 0, "0.5"},    {1.5L, 0, 1, "0.75"},   {1.5L, 0, 2, "0.33"},    {1.5L, 1, 0, nullptr},
        {1.5L, 0, -1, nullptr}, {1.8L, 0, 0, nullptr},  {2, 1, 0, "0.33"},       {2, 1, 1, "0.5"},
        {2, 1, 2, "0.25"},      {2.0001L, 1, 0, nullptr}, {3, 2, 0, "0.25"},     {3, 2, 1, "0.33"},
        {3, 2, 2, "0.1"},       {3, -1, 0, nullptr},    {3, 2, -1, nullptr},     {-4, -1, -1, "0.00"},
    };
    for (const SlopeCase &c : cases) {
        const std::optional<QString> factor = EarthworkCalc::SlopeFactor(c.H, c.soil, c.method);
        const std::string where = std::to_string(static_cast<double>(c.H)) + " " + std::to_string(c.soil) + " "
                                  + std::to_string(c.method);
        if (c.expected)
            EXPECT_EQ(factor.value_or(QStringLiteral("none")).toStdString(), c.expected) << where;
        else
            EXPECT_FALSE(factor.has_value()) << where;
    }
}

struct PileCase
{
    const char *name;
    long double value;
    const char *expected;
};

TEST(PegCalc, QuantitiesWithPiAsFourDecimals)
{
    QLocale::setDefault(QLocale::c());
    using namespace PegCalc;
    // Area(0.8) = 3.1416 × 0.64 / 4 = 0.502656; scaling by 1e6 keeps all six digits through the
    // three-decimal FieldText.
    const PileCase cases[] = {
        {"area", Area(0.8L) * 1000000, "502656"},
        {"concrete", PourVolume(0.8L, 10, 20, 0.5L), "103.044"},
        {"fill depth", BackfillDepth(2.5L, 0.3L, 0.5L), "1.7"},
        {"drilled", DrillVolume(0.8L, 10, 20, 0.5L, 1.7L), "111.59"},
        {"fill", BackfillVolume(0.8L, 10, 1.7L), "8.545"},
        {"rock", RockVolume(0.8L, 10, 1.2L), "6.032"},
        {"negative fill depth", BackfillDepth(-3, 0, 0.5L), "-3.5"},
        {"drilled, negative depth", DrillVolume(0.8L, 10, 20, 0.5L, -3.5L), "85.452"},
        {"fill, negative depth", BackfillVolume(0.8L, 10, -3.5L), "-17.593"},
        {"depth to three decimals", BackfillDepth(2.3456L, 0, 0), "2.346"},
        {"nothing", DrillVolume(0, 0, 0, 0, 0), "0"},
    };
    for (const PileCase &c : cases)
        EXPECT_EQ(FieldText(c.value).toStdString(), c.expected) << c.name;
}

TEST(PegCalc, AValueBeyondTheExtendedRangeRaisesAnOverflow)
{
    // The throw may come from the volume or from FieldText, since both run inside EXPECT_THROW;
    // NaN must be refused too.
    EXPECT_THROW(PegCalc::FieldText(PegCalc::PourVolume(1e2000L, 1e2000L, 1, 0)), ECalcError);
    EXPECT_THROW(PegCalc::FieldText(std::numeric_limits<long double>::quiet_NaN()), ECalcError);
    // Area(2) = 3.1416, so the rock volume is 3.1416e400, printed as 401 digits.
    EXPECT_EQ(PegCalc::FieldText(PegCalc::RockVolume(2, 1e400L, 1)).size(), 401);
}

} // namespace
