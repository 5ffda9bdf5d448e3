/*
 * Checks, under a German default locale, how four calculator windows treat "," and "." as the
 * decimal separator. Each SeparatorCase pairs a driver function with the texts to type and the one
 * result text expected. The driver builds a fresh window, shows it, types or fills a grid cell,
 * triggers the calculation where one is needed and reads back a single result edit. The cases come
 * in pairs that differ only in the separator, so each pair shows which form a calculator parses
 * and which it counts as no number.
 */
#include "ToolTestSupport.h"

#include "platform/DataGrid.h"
#include "tools/Earthwork.h"
#include "tools/Heat.h"
#include "tools/Peg.h"
#include "tools/SteelDZ.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <functional>
#include <utility>
#include <vector>

namespace {

using Typed = std::vector<std::pair<const char *, const char *>>;

// One row of the table: a label for failure output, the window driver, the edit texts it types,
// and the exact text expected from the driver's result edit.
struct SeparatorCase
{
    const char *name;
    std::function<QString(const Typed &)> run;
    Typed typed;
    const char *expected;
};

class DecimalSeparatorTest : public ToolTest
{
protected:
    // Types into the named edits of a window, in order.
    static void TypeAll(QWidget *window, const Typed &typed)
    {
        // Edits are found by object name among all descendants, so edits on any tab page are
        // reached too.
        for (const auto &[name, text] : typed)
            Type(window->findChild<QLineEdit *>(QLatin1String(name)), QString::fromUtf8(text));
    }

    static QString Earthwork(const Typed &typed)
    {
        TFrmEarthwork form;
        form.show();
        // Selects the rectangular pit shape before typing, so the width, length and breadth fields
        // decide the volume.
        QTest::mouseClick(form.RBtnPower, Qt::LeftButton, {}, QPoint(6, 10));
        TypeAll(&form, typed);
        QTest::mouseClick(form.BtnSum, Qt::LeftButton);
        // Only the total volume is compared, and it is read after BtnSum, since the earthwork
        // window computes nothing before that click.
        return form.Txtbulk->text();
    }

    static QString Peg(const Typed &typed)
    {
        TFrmPeg form;
        form.show();
        TypeAll(&form, typed);
        // No button is clicked: the pile result is read straight after typing, so the window
        // recomputes as its edits change.
        return form.findChild<QLineEdit *>(QStringLiteral("TxtRFL"))->text();
    }

    static QString SteelC(const Typed &typed)
    {
        TFrmSteelDZ form;
        form.show();
        // Switches to tab page 1 before typing, as the TxtC_ edits being typed and read belong to
        // that section.
        form.PageControl1->setCurrentIndex(1);
        TypeAll(&form, typed);
        return form.findChild<QLineEdit *>(QStringLiteral("TxtC_ZL"))->text();
    }

    // The first length of the welded-pipe page, painting area.
    static QString HeatPainting(const Typed &typed)
    {
        TFrmHeat form;
        form.show();
        // Only the first typed value is used and its name is ignored, so typed must not be empty.
        // The value is written directly into row 1, column 1 of the EGridH grid, not typed key by
        // key.
        form.findChild<DataGrid *>(QStringLiteral("EGridH"))->SetCellText(1, 1, QString::fromUtf8(typed.front().second));
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("BtnSum")), Qt::LeftButton);
        return form.findChild<QLineEdit *>(QStringLiteral("TxtAreaNew"))->text();
    }
};

// Under a locale that writes "," the earthwork, pile and section-steel calculators read
// and show ","; the insulation calculator reads only "." and counts "10,5" as 0.
TEST_F(DecimalSeparatorTest, EachCalculatorKeepsItsOwnRule)
{
    // German writes "," for decimals and "." for grouping, and this default is what locale-aware
    // parsing and formatting in the windows pick up.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // With points, the earthwork window reads width 0.5 and slope 0.33 as 0, so the volume falls
    // to the bare box 10·8·2 = 160,00000. The comma pair reproduces the 225,56160 of the C-locale
    // case. The insulation pair runs the other way: 10.5 scales the 0.534 painting of a 10 m
    // length to 0,561, still printed with a comma.
    const SeparatorCase cases[] = {
        {"earthwork", Earthwork,
         {{"TxtWidth", "0,5"}, {"TxtGDepth", "2"}, {"TxtSDepth", "1"}, {"TxtKLength", "10"}, {"TxtKWith", "8"},
          {"TxtUp", "0,33"}},
         "225,56160"},
        {"earthwork, point", Earthwork,
         {{"TxtWidth", "0.5"}, {"TxtGDepth", "2"}, {"TxtSDepth", "1"}, {"TxtKLength", "10"}, {"TxtKWith", "8"},
          {"TxtUp", "0.33"}},
         "160,00000"},
        {"pile", Peg, {{"TxtZS", "10"}, {"TxtZD", "0,8"}, {"TxtZYXC", "20"}}, "100,531"},
        {"pile, point", Peg, {{"TxtZS", "10"}, {"TxtZD", "0.8"}, {"TxtZYXC", "20"}}, "0"},
        {"section steel", SteelC, {{"TxtC_H", "100"}, {"TxtC_B", "50"}, {"TxtC_C", "20"}, {"TxtC_T", "2,5"}}, "4,71"},
        {"section steel, point", SteelC, {{"TxtC_H", "100"}, {"TxtC_B", "50"}, {"TxtC_C", "20"}, {"TxtC_T", "2.5"}},
         "0"},
        {"insulation", HeatPainting, {{"length", "10.5"}}, "0,561"},
        {"insulation, comma", HeatPainting, {{"length", "10,5"}}, "0,000"},
    };
    // Every case runs even after a failure, and the case name is appended to the failure output.
    for (const SeparatorCase &c : cases)
        EXPECT_EQ(c.run(c.typed).toStdString(), c.expected) << c.name;
    // No message box may appear in any case, the ones typed with the wrong separator included.
    EXPECT_TRUE(messages.empty());
}

} // namespace
