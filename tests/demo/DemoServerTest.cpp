/*
 * Drives a demo::DemoServer over real HTTP the way the client program does, and checks its
 * replies. JSON list replies must carry the codes and lists the client compares, every category
 * leaf and advertisement address must lead to a served UTF-8 page, calculator tables must use only
 * known names, and the archive and update files must be well formed. One server is started on a
 * free port in SetUpTestSuite and shared through s_server, and each request opens a fresh httplib
 * client against it. The helpers textOf and intOf read JSON members leniently, and forEachItem
 * walks nested "children" trees with a depth counter that the tests use to check tree shape. The
 * update test runs its own server with publishing turned on, so the shared server keeps offering
 * no update.
 */
#include "app/UpdateInstall.h"
#include "demo/DemoServer.h"
#include "demo/DemoUpdate.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QString>
#include <QXmlStreamReader>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <zip.h>

#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Session fields appended to every call that takes a logged-in session; the text is passed along
// unchanged.
const std::string kSession = "LogName=00-11-22-33-44-55&LogPwd=0123456789abcdef0123456789abcdef&HdId=WD-1234";

// Members are read the way the client reads them: a string gives its text, any other
// value its JSON text; an integer from a number, true, or a string of digits.
std::string textOf(const json &object, const char *key)
{
    // A missing member, or a value that is not an object, gives an empty string, so
    // textOf(json::array(), "code") is "".
    if (!object.is_object() || !object.contains(key))
        return {};
    const json &value = object[key];
    // A non-string member is serialized, so {"code":500} yields "500" and a JSON null yields
    // "null", which the illustration check rejects explicitly.
    return value.is_string() ? value.get<std::string>() : value.dump();
}

int intOf(const json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key))
        return 0;
    const json &value = object[key];
    // Numbers round half away from zero: 2.5 becomes 3 and -2.5 becomes -3, while whole numbers
    // pass through unchanged.
    if (value.is_number())
        return static_cast<int>(value.get<double>() + (value.get<double>() < 0 ? -0.5 : 0.5));
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_string()) {
        try {
            // std::stoi reads a leading integer, so "12abc" gives 12; text with no leading digits,
            // or out of int range, throws and falls through to 0.
            return std::stoi(value.get<std::string>());
        } catch (...) {
        }
    }
    return 0;
}

bool isLeaf(const json &item)
{
    // Short-circuiting means the children member is read only after contains has confirmed it
    // exists.
    return !item.contains("children") || item["children"].empty();
}

template <typename Visit>
void forEachItem(const json &items, int depth, Visit &&visit)
{
    // Pre-order walk: each item is visited before its children, which receive depth + 1, so with
    // roots at depth 1 a grandchild reports depth 3.
    for (const auto &item : items) {
        visit(item, depth);
        if (item.contains("children"))
            forEachItem(item["children"], depth + 1, visit);
    }
}

// Names a formula uses that are neither functions of the evaluator nor in the given set;
// "<bad>" stands for a character the evaluator has no token for.
std::set<std::string> unknownNames(const std::string &formula, const std::set<std::string> &names)
{
    // Lower-case only, because words are folded to lower case before lookup.
    static const std::set<std::string> functions = {
        "cos", "sin", "tan", "ctg", "abs", "sgn", "sign", "sqrt", "ln", "log", "exp", "arcsin", "arccos",
        "arctg", "arctan", "arcctg", "sh", "sinh", "ch", "cosh", "th", "tanh", "cth", "coth", "int",
        "sec", "cosec", "sech", "sqr"};
    std::set<std::string> unknown;
    for (size_t i = 0; i < formula.size();) {
        const unsigned char c = static_cast<unsigned char>(formula[i]);
        // A run of digits and dots is skipped as one number, so "1.2.3" is passed over and never
        // reported.
        if (std::isdigit(c) || c == '.') {
            while (i < formula.size() && (std::isdigit(static_cast<unsigned char>(formula[i])) || formula[i] == '.'))
                ++i;
        } else if (std::isalpha(c) || c == '_') {
            std::string word;
            // An identifier continues through letters, digits and underscores and is folded to
            // lower case, so "X1" and "x1" are the same name; the result is a set, so a repeated
            // unknown word is reported once.
            while (i < formula.size() && (std::isalnum(static_cast<unsigned char>(formula[i])) || formula[i] == '_'))
                word += static_cast<char>(std::tolower(static_cast<unsigned char>(formula[i++])));
            if (!functions.contains(word) && !names.contains(word))
                unknown.insert(word);
        } else {
            // Only operators, parentheses and space pass; any other byte, such as a comma or a
            // non-ASCII byte, adds "<bad>".
            if (std::string_view("+-*/^() ").find(static_cast<char>(c)) == std::string_view::npos)
                unknown.insert("<bad>");
            ++i;
        }
    }
    return unknown;
}

std::string lower(std::string text)
{
    for (auto &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class DemoServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Port 0 lets the server take any free port, which the tests read back through port().
        s_server = std::make_unique<demo::DemoServer>();
        ASSERT_TRUE(s_server->start(0));
    }
    // Resetting the pointer destroys the shared server after the last test of the suite.
    static void TearDownTestSuite() { s_server.reset(); }

    static httplib::Result get(const std::string &path)
    {
        // A new client for each request, so no connection state carries over between calls.
        httplib::Client client("127.0.0.1", s_server->port());
        return client.Get(path);
    }

    static json getJson(const std::string &path)
    {
        const auto reply = get(path);
        // Failures are recorded with EXPECT, so the caller still gets a value. An unreachable
        // server yields an empty json, and a body that is not JSON parses to a discarded value
        // (exceptions are off) that fails the is_object check.
        EXPECT_TRUE(reply) << path;
        if (!reply)
            return {};
        EXPECT_EQ(reply->status, 200) << path;
        EXPECT_FALSE(reply->body.empty()) << path;
        json parsed = json::parse(reply->body, nullptr, false);
        EXPECT_TRUE(parsed.is_object()) << path;
        return parsed;
    }

    // A page the program shows: served as UTF-8 HTML and plainly marked as sample content.
    static void expectPage(const std::string &path)
    {
        const auto reply = get(path);
        ASSERT_TRUE(reply) << path;
        EXPECT_EQ(reply->status, 200) << path;
        // The header is searched case-sensitively for lower-case "utf-8".
        EXPECT_NE(reply->get_header_value("Content-Type").find("utf-8"), std::string::npos) << path;
        EXPECT_NE(reply->body.find("示例内容"), std::string::npos) << path;
    }

    // An address the client opens in a browser: this service's own address, and served.
    static void expectServedAddress(const std::string &address)
    {
        const std::string base = s_server->baseUrl();
        // rfind from position 0 matches only a prefix, so the address must begin with the base URL
        // and a slash. The rest, slash included, is fetched as a path: base + "/AD/x.html" fetches
        // "/AD/x.html".
        ASSERT_EQ(address.rfind(base + "/", 0), 0u) << address;
        expectPage(address.substr(base.size()));
    }

    static std::unique_ptr<demo::DemoServer> s_server;
};

// Out-of-class definition of the static member that holds the shared server.
std::unique_ptr<demo::DemoServer> DemoServerTest::s_server;

TEST_F(DemoServerTest, ListRepliesCarryTheCodesTheClientCompares)
{
    struct Case {
        std::string path;
        const char *code;
        const char *list;
    };
    // Each case pairs a call with the code the client expects, as text, and the array member that
    // must be non-empty. Codes differ per call, for example "101" for the session poll and "4000"
    // for the advertisement lists.
    const Case cases[] = {
        {"/port/GetLifeMen?" + kSession, "500", "lifeNodeMen"},
        {"/port/LogionTimeSession?" + kSession + "&ModelTypeId=1", "101", "notice"},
        {"/port/GetVelKorinTypeList?" + kSession, "500", "VelKorinTypeList"},
        {"/VelKorinMarket/GetVelKorinMarketTypeList?" + kSession, "500", "VelKorinTypeList"},
        {"/port/GetVelKorinManualTypeList?" + kSession, "500", "VelKorinTypeList"},
        {"/port/GetVelkCountTypeList?" + kSession, "500", "VelkCountTypeList"},
        {"/port/GetAdTextList?ModelTypeId=1", "4000", "AdTextList"},
        {"/port/GetPNoticeList?ModelTypeId=1", "4000", "NoticeList"},
        {"/port/GetAdFalshList?" + kSession + "&ModelTypeId=1", "4000", "AdFalshList"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const json reply = getJson(c.path);
        // Comparing through textOf lets a numeric 500 and a string "500" match alike.
        EXPECT_EQ(textOf(reply, "code"), c.code);
        ASSERT_TRUE(reply.contains(c.list) && reply[c.list].is_array());
        EXPECT_FALSE(reply[c.list].empty());
        for (const auto &element : reply[c.list]) {
            // Only elements that have a Contents member are required to give non-empty text.
            if (element.contains("Contents")) {
                EXPECT_FALSE(textOf(element, "Contents").empty());
            }
        }
    }
}

TEST_F(DemoServerTest, LogInOpensTheSessionAndSignOffAnswers)
{
    const auto reply = get("/port/PortUserOnline?" + kSession);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    // The body must be none of these bare replies; it must be a JSON object that has a code other
    // than "120".
    for (const char *failure : {"", "404", "500"})
        EXPECT_NE(reply->body, failure);
    const json parsed = json::parse(reply->body, nullptr, false);
    ASSERT_TRUE(parsed.is_object());
    EXPECT_TRUE(parsed.contains("code"));
    EXPECT_NE(textOf(parsed, "code"), "120");

    // The sign-off's query starts with "?&"; its reply is ignored but must not fail.
    const auto signOff = get("/port/ExtqlSEnd?&LogName=00-11-22-33-44-55&HdId=WD-1234");
    ASSERT_TRUE(signOff);
    EXPECT_EQ(signOff->status, 200);
}

TEST_F(DemoServerTest, UnknownAddressesAnswerNotFound)
{
    // Each path must get 404, including an unknown category id and the update file spelled in
    // lower case, which the version test fetches as "/Update/Version.XML".
    for (const char *path : {"/", "/port/NoSuchCall", "/AD/Missing.html", "/Content/VelKorinWeb/Missing.html",
                             "/CountImg/missing.jpg", "/VelKorinMarket/VelKorinMarketIndex?VelkTypeId=999999",
                             "/update/version.xml"}) {
        const auto reply = get(path);
        ASSERT_TRUE(reply) << path;
        EXPECT_EQ(reply->status, 404) << path;
    }
}

TEST_F(DemoServerTest, ModuleListOffersTheFiveModulesWithDistinctIcons)
{
    const json reply = getJson("/port/GetLifeMen?" + kSession);
    std::set<int> ids, icons;
    for (const auto &module : reply["lifeNodeMen"]) {
        EXPECT_FALSE(textOf(module, "Name").empty());
        ids.insert(intOf(module, "Id"));
        icons.insert(intOf(module, "Icon"));
    }
    // Compared as sets, so the checks are on which ids (2 to 6) and which icons (0 to 4) occur,
    // whatever the order of the modules.
    EXPECT_EQ(ids, (std::set<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(icons, (std::set<int>{0, 1, 2, 3, 4}));
}

TEST_F(DemoServerTest, SessionPollHoldsOneAnnouncementAndOneInstantMessage)
{
    const json reply = getJson("/port/LogionTimeSession?" + kSession + "&ModelTypeId=1");
    EXPECT_EQ(intOf(reply, "code"), 101);
    // A multiset keeps repeats, so exactly one notice of type 2 and one of type 3 must appear, in
    // either order.
    std::multiset<int> types;
    for (const auto &notice : reply["notice"])
        types.insert(intOf(notice, "Type"));
    EXPECT_EQ(types, (std::multiset<int>{2, 3}));
}

// Every category tree has roots, two or more levels, and every leaf leads to a page.
TEST_F(DemoServerTest, EveryCategoryLeafLeadsToAServedPage)
{
    struct Module {
        std::string list;
        std::string indexPage;
        std::string pageCall;     // empty: the leaf opens the market page directly
        std::string detailFolder;
    };
    // Each entry holds the tree call, the index page the module opens with, the call that maps a
    // leaf to a page name, and the folder of those pages. The market entry leaves the last two
    // empty.
    const Module modules[] = {
        {"/port/GetVelKorinTypeList?" + kSession, "/AD/WeightIndex.html", "/port/GetVelKorinType", "/Content/VelKorinWeb/"},
        {"/port/GetVelKorinManualTypeList?" + kSession, "/AD/BookIndex.html", "/port/GetVelKorinManualType",
         "/Content/VelKorinManualWeb/"},
        {"/VelKorinMarket/GetVelKorinMarketTypeList?" + kSession, "/AD/PriceIndex.html", "", ""},
    };
    for (const auto &module : modules) {
        SCOPED_TRACE(module.list);
        expectPage(module.indexPage);
        const json reply = getJson(module.list);
        int deepest = 0, leaves = 0;
        for (const auto &root : reply["VelKorinTypeList"])
            EXPECT_EQ(intOf(root, "ParentId"), 0);
        // Roots start at depth 1, so deepest >= 2 below means at least one root has children.
        forEachItem(reply["VelKorinTypeList"], 1, [&](const json &item, int depth) {
            EXPECT_FALSE(textOf(item, "text").empty());
            deepest = std::max(deepest, depth);
            if (!isLeaf(item))
                return;
            ++leaves;
            // The id is read through intOf and printed back, so "7", 7 and 7.0 all give "7".
            const std::string id = std::to_string(intOf(item, "id"));
            if (module.pageCall.empty()) {
                expectPage("/VelKorinMarket/VelKorinMarketIndex?VelkTypeId=" + id + "&" + kSession);
                return;
            }
            const json page = getJson(module.pageCall + "?VelkTypeId=" + id + "&" + kSession);
            // The page call must answer code 100, and its velkText names the detail page: a
            // velkText of "abc" leads to detailFolder + "abc.html".
            EXPECT_EQ(intOf(page, "code"), 100) << id;
            expectPage(module.detailFolder + textOf(page, "velkText") + ".html");
        });
        EXPECT_GE(deepest, 2);
        EXPECT_GE(leaves, 3);
    }
    // The futures page takes no category and is only checked for being served.
    expectPage("/Futures/FuturesIndex?" + kSession);
}

TEST_F(DemoServerTest, CalculatorTablesAreComputableInBothModes)
{
    expectPage("/AD/VelkCalcIndex.html");
    const json list = getJson("/port/GetVelkCountTypeList?" + kSession);
    std::set<int> kinds;
    // Only leaf tables are examined; the depth argument is unused here.
    forEachItem(list["VelkCountTypeList"], 1, [&](const json &item, int) {
        if (!isLeaf(item))
            return;
        const std::string id = std::to_string(intOf(item, "id"));
        SCOPED_TRACE("table " + id);
        // CalcType decides where a table declares its input names: kind 1 in marked rows, kind 2
        // in the Remark of its columns. The final check requires both kinds to occur.
        const int kind = intOf(item, "CalcType");
        kinds.insert(kind);
        const json titles = getJson("/port/GetVelkCountTitleList?CountTypeId=" + id + "&" + kSession);
        const json rows = getJson("/port/GetVelkCountList?CountTypeId=" + id + "&" + kSession);
        ASSERT_EQ(textOf(titles, "code"), "500");
        ASSERT_EQ(textOf(rows, "code"), "500");

        // Roles as the frame assigns them, the last entry of a type winning.
        std::map<int, size_t> roleColumn;
        std::set<std::string> columnNames;
        const json &columns = titles["VelkCountTitleList"];
        for (size_t c = 0; c < columns.size(); ++c) {
            // A later column overwrites an earlier one of the same ColType: with ColTypes 2, 3, 2
            // the result role goes to column index 2.
            roleColumn[intOf(columns[c], "ColType")] = c;
            if (kind == 2 && !textOf(columns[c], "Remark").empty())
                columnNames.insert(lower(textOf(columns[c], "Remark")));
        }
        // ColType 2 marks the result column and 3 the formula column, and both are required. Only
        // kind 1 looks up ColType 1, and at() throws if it is absent, which gtest reports as a
        // failure.
        ASSERT_TRUE(roleColumn.contains(2) && roleColumn.contains(3));
        const size_t resultCol = roleColumn[2], formulaCol = roleColumn[3];
        const size_t nameCol = kind == 1 ? roleColumn.at(1) : 0;
        EXPECT_EQ(nameCol, 0u) << "row markers are read from the first column";

        // names starts from the column names and grows as rows are read, so a formula may use only
        // names from the columns or from rows above it.
        std::set<std::string> names = columnNames;
        std::set<std::string> markers;
        size_t nameCount = columnNames.size();
        for (const auto &row : rows["VelkCountList"]) {
            ASSERT_EQ(row.size(), columns.size());
            const std::string marker = row[nameCol].get<std::string>();
            const std::string formula = row[formulaCol].get<std::string>();
            // Rows marked "#" or with an empty marker are skipped entirely, formula included.
            if (marker == "#" || marker.empty())
                continue;
            // In kind 1 any marker other than "*" declares an input name, lowered to match
            // unknownNames. The "*" rows, and every marked row of kind 2, are formula rows that
            // must use known names and carry a result.
            if (kind == 1 && marker != "*") {
                names.insert(lower(marker));
                ++nameCount;
                continue;
            }
            markers.insert(marker);
            ASSERT_FALSE(formula.empty());
            EXPECT_TRUE(unknownNames(formula, names).empty()) << formula;
            EXPECT_FALSE(row[resultCol].get<std::string>().empty()) << formula;
        }
        // At most eleven input names per table. nameCount counts repeated row names that the set
        // would merge.
        EXPECT_LE(nameCount, 11u);
        if (kind == 1) {
            EXPECT_TRUE(markers.contains("*"));
        }

        // The illustration address as the frame forms it from "ImgUrl".
        std::string path = textOf(item, "ImgUrl");
        ASSERT_NE(path, "null");
        // Each doubled backslash becomes one slash first, then any single backslash does, so both
        // spellings of a backslash path end up as "/CountImg/a.jpg". substr(1) then drops that
        // leading character and "/" puts it back.
        for (auto at = path.find("\\\\"); at != std::string::npos; at = path.find("\\\\"))
            path.replace(at, 2, "/");
        for (auto &ch : path)
            if (ch == '\\')
                ch = '/';
        const auto picture = get("/" + path.substr(1));
        ASSERT_TRUE(picture);
        ASSERT_EQ(picture->status, 200);
        QImage image;
        // The body must decode as JPEG through Qt's image loader.
        EXPECT_TRUE(image.loadFromData(QByteArray::fromStdString(picture->body), "JPEG"));
    });
    EXPECT_EQ(kinds, (std::set<int>{1, 2}));
}

TEST_F(DemoServerTest, AdvertisementArchiveHoldsConfigurationAndPictures)
{
    const auto reply = get("/AD/TopAD.zip");
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200);

    zip_error_t error;
    zip_error_init(&error);
    // The archive is read in memory from the reply body. freep 0 leaves the buffer owned by the
    // string, which outlives the archive.
    zip_source_t *source = zip_source_buffer_create(reply->body.data(), reply->body.size(), 0, &error);
    ASSERT_NE(source, nullptr);
    // On success the archive takes over the source; on failure, error holds the reason that is
    // printed.
    zip_t *archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr) << zip_error_strerror(&error);
    // Reads a whole entry by name. A missing entry or a short read gives an empty string, which
    // then fails the XML or image check that uses it.
    const auto entry = [&](const std::string &name) -> std::string {
        zip_stat_t stat;
        if (zip_stat(archive, name.c_str(), 0, &stat) != 0)
            return {};
        std::string data(stat.size, '\0');
        zip_file_t *file = zip_fopen(archive, name.c_str(), 0);
        const auto read = zip_fread(file, data.data(), data.size());
        zip_fclose(file);
        return read == static_cast<zip_int64_t>(data.size()) ? data : std::string();
    };

    QXmlStreamReader xml(QByteArray::fromStdString(entry("ADConfig.XML")));
    // The first start element is the root. The loop then visits only its direct children, because
    // skipCurrentElement after each one passes over anything nested inside.
    ASSERT_TRUE(xml.readNextStartElement());
    int count = 0;
    while (xml.readNextStartElement()) {
        // ADList is matched case-insensitively, and the entries must be named AD1, AD2, AD3 in
        // order. Each needs a PNG banner of that name that is 70 pixels high and a Url served by
        // this service.
        if (xml.name().compare(QLatin1String("ADList"), Qt::CaseInsensitive) == 0) {
            ++count;
            const std::string name = xml.attributes().value(QLatin1String("Name")).toString().toStdString();
            EXPECT_EQ(name, "AD" + std::to_string(count));
            QImage banner;
            EXPECT_TRUE(banner.loadFromData(QByteArray::fromStdString(entry(name + ".png")), "PNG")) << name;
            EXPECT_EQ(banner.height(), 70);
            expectServedAddress(xml.attributes().value(QLatin1String("Url")).toString().toStdString());
        }
        xml.skipCurrentElement();
    }
    EXPECT_FALSE(xml.hasError());
    EXPECT_EQ(count, 3);
    zip_close(archive);
}

TEST_F(DemoServerTest, AdvertisementAddressesAndPopupPageAreServed)
{
    for (const char *path : {"/port/GetAdTextList?ModelTypeId=1", "/port/GetPNoticeList?ModelTypeId=1"}) {
        const json reply = getJson(path);
        // Every array member of the reply is checked, whatever its key, and each element's Url
        // must be a page of this service.
        for (const auto &[key, list] : reply.items()) {
            if (!list.is_array())
                continue;
            for (const auto &element : list)
                expectServedAddress(textOf(element, "Url"));
        }
    }

    // Only the first popup entry is examined.
    const json popup = getJson("/port/GetAdFalshList?" + kSession + "&ModelTypeId=1")["AdFalshList"][0];
    EXPECT_GE(intOf(popup, "ShowTime"), 5000);
    EXPECT_GT(intOf(popup, "FormWidth"), 0);
    EXPECT_GT(intOf(popup, "FormHeight"), 0);
    EXPECT_FALSE(textOf(popup, "Name").empty());
    // The popup's Url is a page name relative to /AD/.
    expectPage("/AD/" + textOf(popup, "Url"));

    // Pages that are not reached through the lists; the feedback page gets a sample user name.
    for (const char *page : {"/Index.html", "/description.html", "/Reg/RegisterFeedback?UserName=x"})
        expectPage(page);
}

// The update check reads the root's first child; the published version equals the
// program's, so no update is offered.
TEST_F(DemoServerTest, VersionFilePublishesTheProgramsOwnVersion)
{
    const auto reply = get("/Update/Version.XML");
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200);
    QXmlStreamReader xml(QByteArray::fromStdString(reply->body));
    ASSERT_TRUE(xml.readNextStartElement());
    // readNext advances a single token, and whitespace counts as one, so nothing may stand between
    // the root's start tag and the release element.
    xml.readNext();
    ASSERT_TRUE(xml.isStartElement()) << "the release element must be the root's first child";
    EXPECT_EQ(xml.attributes().value(QLatin1String("version")).toString(), QStringLiteral("4.2"));
    EXPECT_FALSE(xml.attributes().value(QLatin1String("Date")).isEmpty());
    // The release element must hold text.
    EXPECT_FALSE(xml.readElementText().isEmpty());
}

// Asked to, the service announces a newer version; the program it publishes is signed,
// with that version, by the demo key whose public half the demo run gives the program.
TEST(DemoUpdateTest, SignedUpdateMatchesTheDemoRunsKey)
{
    demo::DemoServer server;
    // A separate server, so the shared suite server keeps announcing no update; start(0) takes a
    // free port.
    server.setPublishUpdate(true);
    ASSERT_TRUE(server.start(0));
    httplib::Client client("127.0.0.1", server.port());
    const auto version = client.Get("/Update/Version.XML");
    const auto program = client.Get("/Update/VelkorinNew.exe");
    const auto signature = client.Get("/Update/VelkorinNew.exe.sig");
    ASSERT_TRUE(version && program && signature);
    EXPECT_NE(version->body.find("version=\"4.3\""), std::string::npos);
    // An Ed25519 signature is exactly 64 bytes, and the published program is a shell script.
    ASSERT_EQ(signature->body.size(), 64u);
    EXPECT_TRUE(program->body.starts_with("#!/bin/sh\n"));

    // The public key is published in base64 and must decode to the 32 raw bytes that Ed25519 uses.
    const QByteArray key = QByteArray::fromBase64(QByteArray::fromStdString(demo::demoUpdatePublicKey()));
    ASSERT_EQ(key.size(), 32);
    EVP_PKEY *pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                 reinterpret_cast<const unsigned char *>(key.constData()), 32);
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    // Ed25519 takes no separate digest, so the digest type is null and the whole message is passed
    // to EVP_DigestVerify.
    EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey);
    // The signature covers the announced version with the program's digest.
    const QByteArray message = UpdateInstall::SignedMessage(
        "4.3", QCryptographicHash::hash(QByteArray::fromStdString(program->body), QCryptographicHash::Sha256));
    // EVP_DigestVerify returns 1 only when the signature matches this message under the key.
    EXPECT_EQ(EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char *>(signature->body.data()), 64,
                               reinterpret_cast<const unsigned char *>(message.constData()),
                               static_cast<size_t>(message.size())),
              1);
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pkey);

    // RUN_DEMO_SCRIPT names the script that starts the demo run; it must set VELKORIN_UPDATE_KEY
    // to the same base64 key.
    QFile script(QStringLiteral(RUN_DEMO_SCRIPT));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    EXPECT_TRUE(script.readAll().contains("VELKORIN_UPDATE_KEY=\"" + QByteArray::fromStdString(demo::demoUpdatePublicKey()) + "\""));
}

TEST_F(DemoServerTest, BaseAddressAndPortInUse)
{
    // The base address is the loopback IP with the bound port. A second server must fail to start
    // on that port while the shared one holds it.
    EXPECT_EQ(s_server->baseUrl(), "http://127.0.0.1:" + std::to_string(s_server->port()));
    demo::DemoServer second;
    EXPECT_FALSE(second.start(s_server->port()));
}

} // namespace
