/*
 * Tests CalcQuantity, the insulation calculation apart from its window, on row texts built the way
 * the window starts them. PageRows turns a page's HeatPages entry and a list of HeatEntry values
 * into HeatRowText rows. The tests run the shared worked cases and compare totals with formulas
 * written out with pi. They also check the handling of an empty thickness, unparseable text,
 * totals out of range and the locale. The tests read Total, Text, Caption and ThicknessEmpty from
 * the returned HeatQuantity and expect standard exceptions for totals that cannot be represented.
 */
#include "HeatCases.h"

#include "tools/HeatData.h"
#include "tools/HeatQuantity.h"

#include <QLocale>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// The page's rows as the window starts them, with the case's entries typed in.
std::vector<HeatRowText> PageRows(int page, const std::vector<HeatEntry> &entries = {})
{
    const HeatPageData &data = HeatPages[static_cast<std::size_t>(page)];
    // One row fewer than RowCount; rows past data.Rows keep an empty diameter.
    std::vector<HeatRowText> rows(static_cast<std::size_t>(data.RowCount - 1));
    for (std::size_t r = 0; r < data.Rows.size(); ++r)
        rows[r].Diameter = QString::fromUtf8(data.Rows[r].Value);
    for (const HeatEntry &entry : entries) {
        // at() throws std::out_of_range for a Row of 0 or beyond the page.
        HeatRowText &row = rows.at(static_cast<std::size_t>(entry.Row - 1));
        row.Length = QString::fromUtf8(entry.Length);
        if (entry.Diameter)
            row.Diameter = QString::fromUtf8(entry.Diameter);
    }
    return rows;
}

TEST(HeatQuantityTest, WorkedCases)
{
    for (const HeatCase &c : HeatWorkedCases()) {
        SCOPED_TRACE(c.Name);
        const HeatQuantity q = CalcQuantity(c.Page, c.Mode, QString::fromUtf8(c.Thickness), PageRows(c.Page, c.Entries));
        // No worked case flags an empty thickness, not even the Front and radiator cases with "".
        EXPECT_FALSE(q.ThicknessEmpty);
        EXPECT_EQ(q.Text, QString::fromUtf8(c.Text));
        EXPECT_EQ(q.Caption, QString::fromUtf8(c.Caption));
    }
}

// Every row of every pipe page filled: the totals agree with the quantities written out with pi.
TEST(HeatQuantityTest, TotalsAgreeWithTheClosedForms)
{
    // The tolerance of 1e-12 of each total is wider than this constant's relative error of about
    // 2.5e-13.
    const double pi = 3.141592653589;
    const double t = 35;
    for (int page = 0; page < 4; ++page) {
        std::vector<HeatRowText> rows = PageRows(page);
        double painting = 0;
        double layer = 0;
        double volume = 0;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const double l = 1.5 * static_cast<double>(r + 1);
            // Page 1 gets diameters 20, 30, 40, … since its table leaves them empty; the other
            // pages keep their table values, written back through QString::number.
            const double d = page == 1 ? 20.0 + 10.0 * static_cast<double>(r) : rows[r].Diameter.toDouble();
            rows[r].Length = QString::number(l);
            rows[r].Diameter = QString::number(d);
            painting += pi * d / 1000 * l;
            // Layer: the circumference over the diameter d+2.1t plus 0.0082, times the length;
            // volume: the mean diameter d+1.033t times the thickness 1.033t, times π and the
            // length.
            layer += pi * ((d + 2.1 * t) / 1000 + 0.0082) * l;
            volume += pi * ((d + 1.033 * t) / 1000) * (1.033 * t / 1000) * l;
        }
        SCOPED_TRACE(page);
        const QString thickness = QStringLiteral("35");
        EXPECT_NEAR(CalcQuantity(page, HeatMode::Front, thickness, rows).Total, painting, painting * 1e-12);
        EXPECT_NEAR(CalcQuantity(page, HeatMode::After, thickness, rows).Total, layer, layer * 1e-12);
        EXPECT_NEAR(CalcQuantity(page, HeatMode::Bulk, thickness, rows).Total, volume, volume * 1e-12);
    }
}

TEST(HeatQuantityTest, EmptyThicknessStopsOnlyTheModesThatReadIt)
{
    const std::vector<HeatRowText> rows = PageRows(0, {{1, "10"}});
    for (HeatMode mode : {HeatMode::After, HeatMode::Bulk}) {
        // For the two modes that read the thickness, an empty one sets the flag and leaves caption
        // and text empty rather than throwing.
        const HeatQuantity q = CalcQuantity(0, mode, QString(), rows);
        EXPECT_TRUE(q.ThicknessEmpty);
        EXPECT_TRUE(q.Caption.isEmpty());
        EXPECT_TRUE(q.Text.isEmpty());
    }
    // Blanks are not empty: they read as thickness 0.
    EXPECT_EQ(CalcQuantity(0, HeatMode::After, QStringLiteral(" "), rows).Text, QStringLiteral("0.792"));
    // Painting never reads the thickness, so an empty one is not flagged.
    EXPECT_FALSE(CalcQuantity(0, HeatMode::Front, QString(), rows).ThicknessEmpty);
}

// Text that is no number counts as 0, with no message: a garbage length is an empty length,
// a garbage diameter is diameter 0 (the row still counts).
TEST(HeatQuantityTest, GarbageCountsAsZero)
{
    // "1e5000" and the long digit strings lie beyond what can be read and so count as garbage,
    // unlike "1e4000" in the next test, which is read and then overflows the total.
    const QString garbage[] = {
        QStringLiteral("abc"),     QStringLiteral("1..2"),    QStringLiteral("--1"),
        QStringLiteral("1e"),      QStringLiteral("e5"),      QStringLiteral("0x10"),
        QStringLiteral("10m"),     QStringLiteral("1 0"),     QStringLiteral("nan"),
        QStringLiteral("inf"),     QStringLiteral("１０ｍ"),  QStringLiteral("\t"),
        QString(1, QChar(0)),      QStringLiteral("1e5000"),  QString(5000, QLatin1Char('9')),
        QString(100000, QLatin1Char('7')) + QLatin1Char('x'),
    };
    const QString thickness = QStringLiteral("40");
    for (const QString &text : garbage) {
        SCOPED_TRACE(text.left(20).toStdString());
        for (HeatMode mode : {HeatMode::Front, HeatMode::After, HeatMode::Bulk}) {
            std::vector<HeatRowText> rows = PageRows(0, {{2, "7"}});
            // The reference comes first; row 5 starts with an empty length, so garbage there must
            // change nothing.
            const QString expected = CalcQuantity(0, mode, thickness, rows).Text;
            rows[4].Length = text;
            EXPECT_EQ(CalcQuantity(0, mode, thickness, rows).Text, expected);

            // Blanks and control characters make no diameter: the volume leaves such a row out.
            const bool blank = std::all_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() <= 0x20; });
            const bool leftOut = mode == HeatMode::Bulk && blank;
            // A garbage diameter is compared with diameter "0" on the same row. For the volume
            // with blank text the row is dropped, so the reference drops it too by leaving its
            // length empty. Row 3, with diameter 89, keeps the totals nonzero.
            std::vector<HeatRowText> seamless = PageRows(1, {{1, leftOut ? "" : "10", "0"}, {3, "2", "89"}});
            const QString zeroDiameter = CalcQuantity(1, mode, thickness, seamless).Text;
            seamless[0].Length = QStringLiteral("10");
            seamless[0].Diameter = text;
            EXPECT_EQ(CalcQuantity(1, mode, thickness, seamless).Text, zeroDiameter);
        }
        std::vector<HeatRowText> radiators = PageRows(4, {{1, "10"}});
        radiators[1].Length = text;
        // 4.120 is row 1 of length 10 alone; garbage in row 2 adds nothing.
        EXPECT_EQ(CalcQuantity(4, HeatMode::Front, thickness, radiators).Text, QStringLiteral("4.120"));
    }
}

TEST(HeatQuantityTest, TotalsOutOfRangeAreErrorsNotNumbers)
{
    // Extended precision reads it, a double total cannot hold it.
    EXPECT_THROW(CalcQuantity(0, HeatMode::Front, QString(), PageRows(0, {{1, "1e4000"}})), std::overflow_error);
    EXPECT_THROW(CalcQuantity(4, HeatMode::Front, QString(), PageRows(4, {{1, "1e400"}})), std::overflow_error);
    // Length 0 times an infinite layer.
    EXPECT_THROW(CalcQuantity(0, HeatMode::Bulk, QStringLiteral("1e4000"), PageRows(0, {{1, "0"}})),
                 std::domain_error);
    // Also checks the message text carried by the overflow exception.
    try {
        CalcQuantity(0, HeatMode::Front, QString(), PageRows(0, {{1, "1e4000"}}));
    } catch (const std::overflow_error &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("浮点溢出"));
    }
    // Large but representable totals still print.
    EXPECT_EQ(CalcQuantity(4, HeatMode::Front, QString(), PageRows(4, {{6, "1e20"}})).Text,
              QStringLiteral("20000000000000000000.000"));
}

// Lengths, diameters and the thickness take "." as the decimal point whatever the locale;
// a text written with the locale's "," is no number and counts as 0.
TEST(HeatQuantityTest, PointIsTheDecimalPointInEveryLocale)
{
    // t, l and d are the numbers the three texts should read as.
    struct Case
    {
        const char *thickness;
        const char *length;
        const char *diameter;
        double t, l, d;
    };
    const Case cases[] = {
        {"12.5", "2.5", "21.3", 12.5, 2.5, 21.3},
        {"12,5", "2.5", "21.3", 0, 2.5, 21.3},
        {"12.5", "2,5", "21.3", 12.5, 0, 21.3},
        {"12.5", "2.5", "21,3", 12.5, 2.5, 0},
        {"1.000", "1.000", "1.000", 1, 1, 1},
    };
    const double pi = 3.141592653589;
    for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(locale);
        for (const Case &c : cases) {
            SCOPED_TRACE(locale.name().toStdString() + " " + c.thickness + " " + c.length + " " + c.diameter);
            const HeatQuantity q = CalcQuantity(1, HeatMode::After, QString::fromUtf8(c.thickness),
                                                PageRows(1, {{1, c.length, c.diameter}}));
            // The tolerance is absolute here, 1e-12.
            EXPECT_NEAR(q.Total, pi * ((c.d + 2.1 * c.t) / 1000 + 0.0082) * c.l, 1e-12);
            EXPECT_EQ(q.Caption, QStringLiteral("无缝钢管保温厚%1mm保护层面积(m2)：").arg(QString::fromUtf8(c.thickness)));
        }
    }
    // The total itself is shown with the locale's separator.
    EXPECT_EQ(CalcQuantity(1, HeatMode::After, QStringLiteral("12.5"), PageRows(1, {{1, "2.5", "21.3"}})).Text,
              QStringLiteral("0,438"));
    // Restores the C default so later tests in the process do not inherit German.
    QLocale::setDefault(QLocale::c());
}

} // namespace
