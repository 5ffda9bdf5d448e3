/*
 * Checks the two conversions between numbers and text under a chosen locale. FormatFloat writes a
 * long double through a digit mask, and ReadNumber reads text back, returning 0 for anything it
 * refuses. Each test sets its locale with a LocaleScope for its own body, because the decimal
 * separator on both sides follows that locale. A value formatted under a locale must read back
 * unchanged under the same locale.
 */
#include "platform/NumberText.h"

#include "LocaleScope.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <limits>

namespace {

struct FormatCase
{
    const char *mask;
    long double value;
    const char *expected;
};

// Rounding must act on the decimal value as written, not on the nearest binary value: 2.675 gives
// 2.68 and 1.005 gives 1.01. Ties go away from zero on both sides (0.5 to 1, -0.5 to -1, 2.5 to
// 3). A result that rounds to zero drops its minus sign. '#' places drop trailing zeros while '0'
// places keep them, and a leading '#' drops the lone zero before the point (0.5 gives ".5").
TEST(FormatFloat, MasksRoundHalfAwayFromZeroOnTheDecimalValue)
{
    // The C locale fixes the point as the separator, so the expected texts hold whatever locale
    // the machine runs in.
    const LocaleScope scope(QLocale::c());
    const FormatCase cases[] = {
        {"0.###", 1.0L / 3, "0.333"},
        {"0.##", 1.0L / 3, "0.33"},
        {"0.###", 2.5L, "2.5"},
        {"0.###", 2.0L, "2"},
        {"0.##", 2.675L, "2.68"},      // binary value lies just below the half
        {"0.##", 1.005L, "1.01"},
        {"0.##", -1.005L, "-1.01"},
        {"0.###", 0.0005L, "0.001"},
        {"0.###", -0.0004L, "0"},      // never "-0"
        {"0.00", -0.001L, "0.00"},
        {"0", -0.4L, "0"},
        {"0", -0.5L, "-1"},
        {"0", 0.5L, "1"},
        {"0", 1.5L, "2"},
        {"0", 2.5L, "3"},
        {"0.##", 9.999L, "10"},
        {"0.00", 9.999L, "10.00"},
        {"0.00000", 3.14159265L, "3.14159"},
        {"0.00000", 0, "0.00000"},
        {"0.###", 123456789.0L, "123456789"},
        {"0", 1e20L, "100000000000000000000"},
        {"0.###", 1e-20L, "0"},
        {"0.0#", 1.5L, "1.5"},
        {"0.0#", 1.0L, "1.0"},
        {"#.##", 0.5L, ".5"},
        {"00", 7, "07"},
    };
    // The mask and value are streamed on failure so the failing case is named; the value is
    // narrowed to double only for that message.
    for (const auto &c : cases)
        EXPECT_EQ(FormatFloat(QString::fromLatin1(c.mask), c.value), QString::fromLatin1(c.expected))
            << c.mask << " " << static_cast<double>(c.value);
}

// Infinity and NaN ignore the mask and come out as fixed upper-case words, with the sign kept for
// negative infinity. The inner block ends the C-locale scope before the German one begins.
TEST(FormatFloat, SpecialValuesAndLocaleSeparator)
{
    {
        const LocaleScope scope(QLocale::c());
        EXPECT_EQ(FormatFloat(QStringLiteral("0.##"), std::numeric_limits<long double>::infinity()),
                  QStringLiteral("INF"));
        EXPECT_EQ(FormatFloat(QStringLiteral("0.##"), -std::numeric_limits<long double>::infinity()),
                  QStringLiteral("-INF"));
        EXPECT_EQ(FormatFloat(QStringLiteral("0.##"), std::numeric_limits<long double>::quiet_NaN()),
                  QStringLiteral("NAN"));
    }
    // Under German the comma replaces the point and no thousands grouping is added, so -1234.5
    // gives -1234,5 and not -1.234,5.
    const LocaleScope scope(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatFloat(QStringLiteral("0.##"), -1234.5L), QStringLiteral("-1234,5"));
}

struct ReadCase
{
    const char *text;
    long double expected;
};

// ReadNumber trims surrounding spaces and accepts an optional sign, a missing whole or fraction
// part and an exponent, but the whole text must be one number. Trailing letters, a second point,
// the other separator, inner spaces, a bare sign or point, an exponent with no digits, inf, nan
// and an overflowing exponent all give 0, as does empty text.
TEST(ReadNumber, LenientReadingWithTheLocaleSeparator)
{
    const LocaleScope scope(QLocale::c());
    const ReadCase cases[] = {
        {"2", 2},           {" 2.5 ", 2.5L},   {"-3.25", -3.25L}, {"+4", 4},
        {".5", 0.5L},       {"5.", 5},         {"1e3", 1000},     {"1.5E-2", 0.015L},
        {"", 0},            {"   ", 0},        {"abc", 0},        {"1,5", 0},
        {"1.2.3", 0},       {"12a", 0},        {".", 0},          {"-", 0},
        {"1e", 0},          {"e5", 0},         {"inf", 0},        {"nan", 0},
        {"1e99999", 0},     {"1 000", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReadNumber(QString::fromLatin1(c.text)), c.expected) << '"' << c.text << '"';
}

// What a Chinese input method gives in its full-width mode.
TEST(ReadNumber, FullWidthDigitsPointAndMinusReadAsAscii)
{
    const LocaleScope scope(QLocale::c());
    // Full-width digits, point, minus and ideographic space read as their ASCII forms and may mix
    // with ASCII digits. A full-width e, plus or comma is expected to give 0, as are a second
    // full-width point and a bare full-width minus.
    const ReadCase cases[] = {
        {"２００", 200},     {"１２．５", 12.5L}, {"－３．２５", -3.25L}, {"1２.５", 12.5L},
        {"　８　", 8},       {"１ｅ３", 0},       {"＋４", 0},           {"１，５", 0},
        {"１．２．３", 0},   {"－", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReadNumber(QString::fromUtf8(c.text)), c.expected) << c.text;
    // The full-width point is a point, not the locale's separator.
    const LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    // Under German the ASCII comma after a full-width digit is the separator. The full-width point
    // reads as '.', which the German locale then refuses; naming '.' as the separator makes the
    // same text read as 1.5.
    EXPECT_EQ(ReadNumber(QStringLiteral("１,５")), 1.5L);
    EXPECT_EQ(ReadNumber(QStringLiteral("１．５")), 0);
    EXPECT_EQ(ReadNumber(QStringLiteral("１．５"), QStringLiteral(".")), 1.5L);
}

TEST(ReadNumber, CommaLocaleReadsCommaAndRejectsPoint)
{
    const LocaleScope scope(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(ReadNumber(QStringLiteral("2,5")), 2.5L);
    EXPECT_EQ(ReadNumber(QStringLiteral("2.5")), 0);
    // Formatting with a mask and reading back under the same comma locale must give the value
    // exactly: -7.125 goes to "-7,125" and back.
    EXPECT_EQ(ReadNumber(FormatFloat(QStringLiteral("0.###"), -7.125L)), -7.125L);
    // A separator named by the caller replaces the locale's.
    EXPECT_EQ(ReadNumber(QStringLiteral("2.5"), QStringLiteral(".")), 2.5L);
    // A named separator overrides the locale's completely, so under German the comma text is
    // refused once '.' is named.
    EXPECT_EQ(ReadNumber(QStringLiteral("2,5"), QStringLiteral(".")), 0);
}

} // namespace
