/*
 * Tests how VelkCalcSheet loads a count table into a DataGrid and how it recalculates formula
 * results. Each test builds JSON replies with Reply, Titles and Rows and passes them through
 * Table::Load. Load hands LoadCountTable the column reply and a callback that returns the row
 * reply and counts how often it was asked for. The tests then check the grid's columns, cells and
 * colours and the ColumnRoles that loading filled in. Recalculation tests load a table first, call
 * Recalculate with a kind and a row, and read the results back. Column 0 and row 0 are headers, so
 * data starts at index 1 throughout.
 */
#include "modules/VelkCalcSheet.h"

#include "calc/CalcClass.h"
#include "platform/DataGrid.h"

#include "LocaleScope.h"

#include <QStringList>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using nlohmann::json;
using VelkCalcSheet::ColumnRoles;

namespace {

// Puts the list under listKey next to a status code. Every load that is expected to succeed uses
// the default code; the failure cases pass "501" or "400" instead.
QString Reply(const char *listKey, const json &list, const char *code = "500")
{
    return QString::fromStdString(json{{"code", code}, {listKey, list}}.dump());
}

QString Titles(const json &list)
{
    return Reply("VelkCountTitleList", list);
}

QString Rows(const json &list)
{
    return Reply("VelkCountList", list);
}

// A visible, editable, left-aligned column with the given role.
json Column(const char *title, int colType, const char *remark = "")
{
    // IsNoEdit "1" leaves the cells editable, because only a value that reads as the text "0"
    // locks a column, as ColumnSettingsFollowTheTitleEntry shows.
    return json{{"TitleName", title}, {"TitleWidth", 80}, {"IsNoEdit", "1"},  {"IsColVisible", 1},
                {"TitleAlign", 0},    {"ColType", colType}, {"Remark", remark}};
}

// Pairs a grid with the roles that Load fills in. rowRequests counts the calls to the row
// callback, so a test can tell whether LoadCountTable asked for rows at all.
struct Table
{
    DataGrid grid;
    ColumnRoles roles;
    int rowRequests = 0;

    bool Load(int calcType, const QString &titles, const QString &rows)
    {
        // The row reply is captured by value and handed out only when the callback runs, so
        // LoadCountTable decides whether rows are fetched; the failed-reply test depends on this.
        return VelkCalcSheet::LoadCountTable(grid, calcType, titles, [this, rows] {
            ++rowRequests;
            return rows;
        }, roles);
    }

    QStringList Column(int col) const
    {
        QStringList texts;
        // Starts at row 1 to skip the header row, so the list has one entry per data row.
        for (int r = 1; r < grid.RowCount(); ++r)
            texts << grid.CellText(col, r);
        return texts;
    }
};

// ---- building --------------------------------------------------------------------------

struct ColumnCase
{
    const char *what;
    json entry;
    bool visible;
    int width;
    Qt::Alignment alignment;
    bool locked;
};

TEST(VelkCalcSheetBuild, ColumnSettingsFollowTheTitleEntry)
{
    // A missing member gives a hidden column of width 0, left-aligned and unlocked. Locking needs
    // IsNoEdit to read as the text "0": the number 0 locks, while "" and "00" do not.
    const std::vector<ColumnCase> cases = {
        {"all members", {{"TitleName", "长度"}, {"TitleWidth", 90}, {"IsNoEdit", "1"}, {"IsColVisible", 1}, {"TitleAlign", 2}},
         true, 90, Qt::AlignRight, false},
        {"absent members", json::object(), false, 0, Qt::AlignLeft, false},
        {"hidden by 0", {{"IsColVisible", 0}, {"TitleWidth", 50}}, false, 50, Qt::AlignLeft, false},
        {"visible by any other value", {{"IsColVisible", "7"}}, true, 0, Qt::AlignLeft, false},
        {"centred", {{"TitleAlign", 1}, {"IsColVisible", 1}}, true, 0, Qt::AlignHCenter, false},
        {"unknown alignment keeps the default", {{"TitleAlign", 5}, {"IsColVisible", 1}}, true, 0, Qt::AlignLeft, false},
        {"text 0 locks", {{"IsNoEdit", "0"}, {"IsColVisible", 1}}, true, 0, Qt::AlignLeft, true},
        {"number 0 reads as the text 0", {{"IsNoEdit", 0}, {"IsColVisible", 1}}, true, 0, Qt::AlignLeft, true},
        {"empty text does not lock", {{"IsNoEdit", ""}, {"IsColVisible", 1}}, true, 0, Qt::AlignLeft, false},
        {"00 does not lock", {{"IsNoEdit", "00"}, {"IsColVisible", 1}}, true, 0, Qt::AlignLeft, false},
    };
    for (const ColumnCase &c : cases) {
        SCOPED_TRACE(c.what);
        Table t;
        // Two data rows are loaded so that the lock check covers more than one row. The single
        // entry becomes grid column 1, after the row header.
        ASSERT_TRUE(t.Load(1, Titles(json::array({c.entry})), Rows(json::array({json::array({"x"}), json::array({"y"})}))));
        ASSERT_EQ(t.grid.ColCount(), 2);
        EXPECT_EQ(t.grid.ColVisible(1), c.visible);
        EXPECT_EQ(t.grid.ColWidth(1), c.width);
        EXPECT_EQ(t.grid.ColAlignment(1), c.alignment);
        // The row-header column keeps its fixed width whatever the entry says.
        EXPECT_EQ(t.grid.ColWidth(0), VelkCalcSheet::RowHeaderWidth);
        for (int r = 1; r <= 2; ++r) {
            // CanEditCell must always be the inverse of CellLocked for the same cell.
            EXPECT_EQ(t.grid.CellLocked(1, r), c.locked);
            EXPECT_EQ(t.grid.CanEditCell(1, r), !c.locked);
        }
    }
}

struct RoleCase
{
    const char *what;
    int calcType;
    json titles;
    ColumnRoles roles;
    QStringList names; // column Name of data columns 1..n
};

TEST(VelkCalcSheetBuild, RolesAndNamesDependOnTheKind)
{
    const json three = json::array({Column("名称", 1, "n"), Column("数值", 2, "v"), Column("公式", 3, "f")});
    // ColType 1 claims the name role, 2 the result role and 3 the formula role, but only in kinds
    // 1 and 2. Kind 2 ignores the name role and copies each Remark into the column Name. Example
    // for the last claim winning: types 2,3,2,3,1 in columns 1..5 give name 5, result 3 (the later
    // of 1 and 3) and formula 4 (the later of 2 and 4).
    const std::vector<RoleCase> cases = {
        {"sheet mode", 1, three, {1, 2, 3}, {"", "", ""}},
        {"row mode ignores the name role and takes names", 2, three, {-1, 2, 3}, {"n", "v", "f"}},
        {"other kind: no role, no name", 0, three, {-1, -1, -1}, {"", "", ""}},
        {"kind 3 as well", 3, three, {-1, -1, -1}, {"", "", ""}},
        {"the last claim wins", 1,
         json::array({Column("a", 2), Column("b", 3), Column("c", 2), Column("d", 3), Column("e", 1)}),
         {5, 3, 4}, {"", "", "", "", ""}},
        {"row mode: empty remark gives no name", 2, json::array({Column("a", 0, ""), Column("b", 2, "b")}),
         {-1, 2, -1}, {"", "b"}},
        {"unknown types give no role", 1, json::array({Column("a", 4), Column("b", 0)}), {-1, -1, -1}, {"", ""}},
    };
    for (const RoleCase &c : cases) {
        SCOPED_TRACE(c.what);
        Table t;
        // With an empty row list, the roles and names come from the column reply alone.
        ASSERT_TRUE(t.Load(c.calcType, Titles(c.titles), Rows(json::array())));
        EXPECT_EQ(t.roles.FNameCol, c.roles.FNameCol);
        EXPECT_EQ(t.roles.FResultCol, c.roles.FResultCol);
        EXPECT_EQ(t.roles.FFormulaCol, c.roles.FFormulaCol);
        QStringList names;
        for (int col = 1; col < t.grid.ColCount(); ++col)
            names << t.grid.ColName(col);
        EXPECT_EQ(names, c.names);
    }
}

TEST(VelkCalcSheetBuild, ANewTableForgetsTheRolesAndSettingsOfThePreviousOne)
{
    Table t;
    // The first load claims result at column 1 and formula at column 2. The second load claims
    // nothing and must not inherit those roles.
    ASSERT_TRUE(t.Load(2, Titles(json::array({Column("a", 2, "x"), Column("b", 3, "y")})),
                       Rows(json::array({json::array({"1", "2"})}))));
    ASSERT_TRUE(t.Load(2, Titles(json::array({Column("c", 0)})), Rows(json::array({json::array({"9"})}))));
    EXPECT_EQ(t.roles.FResultCol, -1);
    EXPECT_EQ(t.roles.FFormulaCol, -1);
    EXPECT_EQ(t.grid.ColCount(), 2);
    EXPECT_EQ(t.grid.RowCount(), 2);
    EXPECT_EQ(t.grid.ColName(1), QString());
    EXPECT_EQ(t.grid.CellText(1, 0), QStringLiteral("c"));
    // Only the result column is tinted, so with no result role no cell has a background colour.
    EXPECT_FALSE(t.grid.CellBgColor(1, 1).isValid()); // no result column: nothing tinted
    // Without result and formula roles, kind 2 has nothing to compute on edit.
    EXPECT_FALSE(VelkCalcSheet::ComputesOnEdit(2, t.roles));
}

TEST(VelkCalcSheetBuild, RowEntriesFillOnlyTheDataColumns)
{
    Table t;
    const json rows = json::array({
        json::array({"a", "b", "c", "d", "e"}), // longer than the columns
        json::array({"p"}),                     // shorter
        json::object({{"x", 1}}),               // no array: an empty row
        json::array({2.5, 500, true}),          // non-strings show their JSON text
    });
    // Three columns plus the row header give 4 grid columns; four entries plus the header row give
    // 5 grid rows.
    ASSERT_TRUE(t.Load(1, Titles(json::array({Column("1", 1), Column("2", 2), Column("3", 3)})), Rows(rows)));
    ASSERT_EQ(t.grid.RowCount(), 5);
    ASSERT_EQ(t.grid.ColCount(), 4);
    // Cells past the third are dropped, missing cells stay empty, and the number 500 shows as
    // "500", not as a status code.
    EXPECT_EQ(t.Column(1), QStringList({"a", "p", "", "2.5"}));
    EXPECT_EQ(t.Column(2), QStringList({"b", "", "", "500"}));
    EXPECT_EQ(t.Column(3), QStringList({"c", "", "", "true"}));
}

TEST(VelkCalcSheetBuild, ResultColumnIsTintedOnEveryRow)
{
    Table t;
    // The second row leaves its result cell empty, yet it is tinted like the first.
    ASSERT_TRUE(t.Load(1, Titles(json::array({Column("n", 1), Column("v", 2), Column("f", 3)})),
                       Rows(json::array({json::array({"a", "1"}), json::array({"*", "", "a"})}))));
    for (int r = 1; r <= 2; ++r) {
        EXPECT_EQ(t.grid.CellBgColor(2, r), VelkCalcSheet::ResultTint());
        EXPECT_FALSE(t.grid.CellBgColor(1, r).isValid());
        EXPECT_FALSE(t.grid.CellBgColor(3, r).isValid());
    }
}

TEST(VelkCalcSheetBuild, FailedRepliesAndTheUpdateBracket)
{
    Table t;
    int changes = 0;
    // Counts CellValueChanged signals to show that building the table emits none.
    QObject::connect(&t.grid, &DataGrid::CellValueChanged, [&changes](int, int) { ++changes; });
    const QString titles = Titles(json::array({Column("n", 1), Column("v", 2)}));
    ASSERT_TRUE(t.Load(1, titles, Rows(json::array({json::array({"a", "1"})}))));
    EXPECT_EQ(changes, 0) << "cells written while building raise no value change";
    EXPECT_EQ(t.rowRequests, 1);

    // An empty column reply stops before the grid and the row request.
    EXPECT_FALSE(t.Load(1, QString(), Rows(json::array())));
    EXPECT_EQ(t.rowRequests, 1);
    EXPECT_EQ(t.grid.ColCount(), 3);
    EXPECT_EQ(t.Column(1), QStringList({"a"}));
    EXPECT_EQ(t.roles.FResultCol, 2);

    // Columns that do not come through still clear the grid; the rows are asked for anyway.
    for (const QString &bad : {QStringLiteral("not json"), Reply("VelkCountTitleList", json::array({Column("n", 1)}), "501"),
                               QStringLiteral(R"({"code":"500"})")}) {
        SCOPED_TRACE(bad.toStdString());
        const int before = t.rowRequests;
        ASSERT_TRUE(t.Load(1, bad, Rows(json::array({json::array({"a"})}))));
        EXPECT_EQ(t.rowRequests, before + 1);
        EXPECT_EQ(t.grid.ColCount(), 1);
        EXPECT_EQ(t.grid.RowCount(), 2) << "the row is added though it has no cell to show";
        EXPECT_EQ(t.roles.FNameCol, -1);
    }

    // Rows that do not come through leave the columns alone.
    for (const QString &bad : {QString(), QStringLiteral("[1,2"), Reply("VelkCountList", json::array({json::array({"a"})}), "400")}) {
        ASSERT_TRUE(t.Load(1, titles, bad));
        EXPECT_EQ(t.grid.ColCount(), 3);
        EXPECT_EQ(t.grid.RowCount(), 1);
    }
}

// Each cell is an item: a small forged reply must not ask for columns times rows without end.
TEST(VelkCalcSheetBuild, ColumnsAndCellsOfAForgedReplyAreBounded)
{
    using VelkCalcSheet::MaxCells;
    using VelkCalcSheet::MaxColumns;
    struct Case
    {
        const char *what;
        int columns;
        qint64 rows;
        int expectColumns;
        qint64 expectRows;
    };
    // With MaxColumns data columns, tallRows rows give at most MaxCells data cells. Integer
    // division rounds down, so the count never passes the bound even when it does not divide
    // evenly.
    const qint64 tallRows = MaxCells / MaxColumns;
    const std::vector<Case> cases = {
        {"columns past the bound are left out", MaxColumns + 40, 3, MaxColumns, 3},
        {"rows stop where the data cells would pass the bound", MaxColumns, tallRows + 25, MaxColumns, tallRows},
        // So many rows are more arrays than any reply may hold: the list reads as none.
        {"rows without data columns are bounded too", 0, MaxCells + 10, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string titles = R"({"code":"500","VelkCountTitleList":[)";
        for (int k = 0; k < c.columns; ++k)
            titles += k ? R"(,{"IsNoEdit":"0"})" : R"({"IsNoEdit":"0"})";
        titles += "]}";
        std::string rows = R"({"code":"500","VelkCountList":[)";
        for (qint64 k = 0; k < c.rows; ++k)
            rows += k ? ",[]" : "[]";
        rows += "]}";
        Table t;
        ASSERT_TRUE(t.Load(1, QString::fromStdString(titles), QString::fromStdString(rows)));
        // Subtracting 1 removes the header column and header row from the counts.
        EXPECT_EQ(t.grid.ColCount() - 1, c.expectColumns);
        EXPECT_EQ(t.grid.RowCount() - 1, c.expectRows);
        if (c.expectColumns > 0) {
            // Checks that the last kept cell exists and took its column's settings, since the
            // locked state comes from IsNoEdit "0".
            EXPECT_TRUE(t.grid.CellLocked(c.expectColumns, static_cast<int>(c.expectRows)));
        }
    }
}

// ---- marker colours --------------------------------------------------------------------

TEST(VelkCalcSheetColour, MarkersInColumnOneColourTheWholeDataRow)
{
    struct Case
    {
        const char *marker;
        QColor expected;
    };
    // Stands for whatever colour the caller already had. MarkerColor replaces it only when column
    // 1 holds exactly "*" or "#".
    const QColor styled(1, 2, 3);
    // Matching is exact: " *", "**" and "# " leave the colour as it was.
    const std::vector<Case> cases = {
        {"*", QColor::fromRgb(VelkCalcSheet::FormulaRowColor)},
        {"#", QColor::fromRgb(VelkCalcSheet::ExcludedRowColor)},
        {" *", styled},
        {"**", styled},
        {"# ", styled},
        {"", styled},
        {"a", styled},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.marker);
        Table t;
        // Names in column 2: the colour still follows column 1.
        ASSERT_TRUE(t.Load(1, Titles(json::array({Column("m", 0), Column("n", 1), Column("v", 2)})),
                           Rows(json::array({json::array({c.marker, "a", "1"})}))));
        for (int col = 1; col <= 3; ++col) {
            QColor color = styled;
            // MarkerColor writes the row colour through its last argument, for any data column of
            // the row.
            VelkCalcSheet::MarkerColor(t.grid, col, 1, color);
            EXPECT_EQ(color, c.expected) << "column " << col;
        }
        QColor header = styled;
        // Column 0 is the row header and never takes the marker colour.
        VelkCalcSheet::MarkerColor(t.grid, 0, 1, header);
        EXPECT_EQ(header, styled);
    }
}

// ---- illustration path -----------------------------------------------------------------

TEST(VelkCalcSheetPicture, BackslashesBecomeSlashesAndTheFirstCharacterGoes)
{
    // A doubled backslash becomes one slash, as does a single backslash, and then the first
    // character is dropped. For example, three backslashes before Img give "//Img", which becomes
    // "/Img". A one-character or empty input gives an empty path.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("/Img/a.jpg"), QStringLiteral("Img/a.jpg")},
        {QStringLiteral("\\Img\\a.jpg"), QStringLiteral("Img/a.jpg")},
        {QStringLiteral("\\\\Img\\\\a.jpg"), QStringLiteral("Img/a.jpg")},
        {QStringLiteral("\\\\\\Img"), QStringLiteral("/Img")},
        {QStringLiteral("Img/a.jpg"), QStringLiteral("mg/a.jpg")},
        {QStringLiteral("x"), QString()},
        {QString(), QString()},
    };
    for (const auto &[url, path] : cases)
        EXPECT_EQ(VelkCalcSheet::PicturePath(url), path) << url.toStdString();
}

// ---- recalculation ---------------------------------------------------------------------

struct SheetRow
{
    std::string name;
    std::string value; // value of a name row, result of a formula row
    std::string formula;
};

// A sheet-mode table with columns name, value/result and formula, as the service lays it out.
void LoadSheet(Table &t, const std::vector<SheetRow> &rows)
{
    json list = json::array();
    for (const SheetRow &row : rows)
        list.push_back(json::array({row.name, row.value, row.formula}));
    // ASSERT_TRUE in a void helper returns only from the helper, so a caller goes on with whatever
    // was loaded.
    ASSERT_TRUE(t.Load(1, Titles(json::array({Column("名称", 1), Column("数值", 2), Column("公式", 3)})), Rows(list)));
}

struct SheetCase
{
    const char *what;
    std::vector<SheetRow> rows;
    QStringList results; // column 2 after one run
};

TEST(VelkCalcSheetRecalc, SheetModeComputesEveryFormulaRowFromTheNamesAbove)
{
    // Results are compared as text, so the test runs under QLocale::c() to fix the decimal
    // separator.
    const LocaleScope pointLocale(QLocale::c());
    // Sheet mode rounds to three decimals and drops trailing zeros (1/3 gives 0.333, 5/2 gives
    // 2.5, 4/2 gives 2). Names are looked up case-insensitively among the rows above only, and the
    // first of two equal names wins. Rows marked "#" or with an empty name take no part, and text
    // that is not a number counts as 0.
    const std::vector<SheetCase> cases = {
        {"product", {{"a", "2", ""}, {"b", "3", ""}, {"*", "", "a*b"}}, {"2", "3", "6"}},
        {"masks", {{"*", "", "1/3"}, {"*", "", "5/2"}, {"*", "", "4/2"}, {"*", "", "0-2/3"}}, {"0.333", "2.5", "2", "-0.667"}},
        {"names below are not seen", {{"a", "2", ""}, {"*", "", "a+c"}, {"c", "5", ""}}, {"2", "2", "5"}},
        {"the upper of two equal names counts", {{"a", "2", ""}, {"a", "7", ""}, {"*", "", "a"}}, {"2", "7", "2"}},
        {"excluded and empty rows take no part",
         {{"#", "9", "1/0"}, {"", "4", "x"}, {"a", "1", ""}, {"*", "", "a*10"}}, {"9", "4", "1", "10"}},
        {"a typed result is replaced", {{"a", "1", ""}, {"*", "123", "a+1"}}, {"1", "2"}},
        {"results are not names", {{"a", "1", ""}, {"*", "", "a+1"}, {"*", "", "a*3"}}, {"1", "2", "3"}},
        {"names match regardless of case", {{"Len", "4", ""}, {"*", "", "LEN*len"}}, {"4", "16"}},
        {"text that is no number counts as 0", {{"a", "abc", ""}, {"b", "", ""}, {"*", "", "a+b+1"}}, {"abc", "", "1"}},
        {"a name row keeps its index even with a blank value", {{"a", "", ""}, {"b", "5", ""}, {"*", "", "b"}}, {"", "5", "5"}},
    };
    for (const SheetCase &c : cases) {
        SCOPED_TRACE(c.what);
        Table t;
        LoadSheet(t, c.rows);
        // In sheet mode this one call computes every formula row, whatever the last argument is.
        VelkCalcSheet::Recalculate(t.grid, 1, t.roles, 1);
        EXPECT_EQ(t.Column(2), c.results);
    }
}

// Fourteen names are loaded, and the formula uses the twelfth and the fourteenth: 12*100+14 gives
// 1214.
TEST(VelkCalcSheetRecalc, MoreThanElevenNamesAllCount)
{
    for (const int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        Table t;
        const int count = 14;
        if (kind == 1) {
            std::vector<SheetRow> rows;
            for (int i = 1; i <= count; ++i)
                rows.push_back({"n" + std::to_string(i), std::to_string(i), ""});
            rows.push_back({"*", "", "n12*100+n14"});
            LoadSheet(t, rows);
        } else {
            json titles = json::array();
            json row = json::array();
            for (int i = 1; i <= count; ++i) {
                // In kind 2 the names come from each column's Remark, and the row's cells supply
                // the values.
                titles.push_back(Column("x", 0, ("n" + std::to_string(i)).c_str()));
                row.push_back(std::to_string(i));
            }
            titles.push_back(Column("f", 3));
            titles.push_back(Column("r", 2));
            row.push_back("n12*100+n14");
            ASSERT_TRUE(t.Load(2, Titles(titles), Rows(json::array({row}))));
        }
        VelkCalcSheet::Recalculate(t.grid, kind, t.roles, 1);
        const int resultCol = t.roles.FResultCol;
        // The formula row is the last row in both kinds, so its result sits at RowCount() - 1.
        EXPECT_EQ(t.grid.CellText(resultCol, t.grid.RowCount() - 1), QStringLiteral("1214"));
    }
}

TEST(VelkCalcSheetRecalc, AnErrorStopsTheSheetAndKeepsWhatWasWritten)
{
    Table t;
    // With a = 0, row 2 gets 1, row 3 throws on 1/a, and row 4 is never reached, so "old2" and
    // "old3" stay.
    LoadSheet(t, {{"a", "0", ""}, {"*", "old1", "a+1"}, {"*", "old2", "1/a"}, {"*", "old3", "a+3"}});
    try {
        VelkCalcSheet::Recalculate(t.grid, 1, t.roles, 1);
        // Reached only if Recalculate returns without throwing.
        FAIL() << "division by zero must reach the caller";
    } catch (const ECalcError &error) {
        EXPECT_FALSE(QString::fromUtf8(error.what()).isEmpty());
    }
    EXPECT_EQ(t.Column(2), QStringList({"0", "1", "old2", "old3"}));
}

struct RowCase
{
    const char *what;
    std::vector<std::string> cells; // label, a, b, formula, result
    std::string result;
};

TEST(VelkCalcSheetRecalc, RowModeComputesTheEditedRowFromItsNamedColumns)
{
    const LocaleScope pointLocale(QLocale::c());
    // Column 1 is a label without a name; a hidden column still supplies its name.
    json hidden = Column("c", 0, "c");
    hidden["IsColVisible"] = 0;
    const QString titles = Titles(json::array({Column("项目", 0), Column("A", 0, "a"), Column("B", 0, "B"), hidden,
                                               Column("公式", 3), Column("结果", 2)}));
    // Row mode rounds to two decimals (1/3 gives 0.33, unlike 0.333 in sheet mode). Names match
    // regardless of case, as a/B shows. "#" keeps the old result, "*" has no effect, and an empty
    // formula leaves the result alone.
    const std::vector<RowCase> cases = {
        {"third", {"x", "1", "3", "0", "a/b", "old"}, "0.33"},
        {"two and a half", {"x", "5", "2", "0", "a/B", "old"}, "2.5"},
        {"exact", {"x", "4", "2", "0", "a/b", "old"}, "2"},
        {"hidden named column", {"x", "1", "1", "7", "c*2", "old"}, "14"},
        {"excluded row", {"#", "1", "3", "0", "a/b", "old"}, "old"},
        {"a star means nothing here", {"*", "1", "3", "0", "a+b", "old"}, "4"},
        {"empty formula keeps the result", {"x", "1", "3", "0", "", "old"}, "old"},
        {"letters and blanks are 0", {"x", "abc", "", "0", "a+b+1", "old"}, "1"},
    };
    for (const RowCase &c : cases) {
        SCOPED_TRACE(c.what);
        Table t;
        // Row 1 holds "keep" as its result; row 2 is the edited row that is passed to Recalculate.
        json other = json::array({"y", "1", "1", "0", "a+b", "keep"});
        ASSERT_TRUE(t.Load(2, titles, Rows(json::array({other, c.cells}))));
        VelkCalcSheet::Recalculate(t.grid, 2, t.roles, 2);
        EXPECT_EQ(t.grid.CellText(6, 2).toStdString(), c.result);
        EXPECT_EQ(t.grid.CellText(6, 1), QStringLiteral("keep")) << "only the edited row is computed";
    }
}

TEST(VelkCalcSheetRecalc, ComputesOnlyWithTheRolesItsKindNeeds)
{
    struct Case
    {
        int kind;
        ColumnRoles roles;
        bool computes;
    };
    // Kind 1 needs all three roles. Kind 2 needs only result and formula, so {-1,2,3} computes. No
    // other kind computes.
    const std::vector<Case> cases = {
        {1, {1, 2, 3}, true},   {1, {-1, 2, 3}, false}, {1, {1, -1, 3}, false}, {1, {1, 2, -1}, false},
        {2, {-1, 2, 3}, true},  {2, {1, -1, 3}, false}, {2, {1, 2, -1}, false}, {0, {1, 2, 3}, false},
        {3, {1, 2, 3}, false}, {-1, {1, 2, 3}, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(VelkCalcSheet::ComputesOnEdit(c.kind, c.roles), c.computes)
            << c.kind << ": " << c.roles.FNameCol << c.roles.FResultCol << c.roles.FFormulaCol;
        // A kind that does not compute leaves every cell as it was.
        Table t;
        LoadSheet(t, {{"a", "2", ""}, {"*", "old", "a*2"}});
        // The roles are overwritten after loading, so Recalculate sees the case's roles rather
        // than the sheet's real ones.
        t.roles = c.roles;
        VelkCalcSheet::Recalculate(t.grid, c.kind, t.roles, 2);
        if (!c.computes) {
            // Checked only for cases that do not compute, since a computing case may rewrite
            // "old".
            EXPECT_EQ(t.Column(2), QStringList({"2", "old"}));
        }
    }
}

} // namespace
