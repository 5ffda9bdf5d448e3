/*
 * Tests JsonReply, which parses a server reply with nlohmann::json and reads its members
 * leniently. A missing member, a member of the wrong type, or a malformed or oversized reply reads
 * as empty text, zero or an empty array instead of failing. Parse returns a null document when the
 * text is not JSON or breaks a bound on nesting depth, container count or value count, so every
 * later accessor gives the same empty answers. ShownText separately cuts text to a bounded length
 * without splitting a character.
 */
#include "service/JsonReply.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using nlohmann::json;

// One parsed reply, shared by the read-only tests below, covers each JSON type, numeric strings in
// several forms and values past the int range.
const json Reply = JsonReply::Parse(QStringLiteral(R"({
  "code": 500, "codeText": "500", "big": 5000, "frac": 2.5, "negFrac": -2.5, "small": 2.4,
  "yes": true, "no": false, "nothing": null, "whole": "42", "neg": "-7", "plus": "+3",
  "spaced": " 42", "decimal": "4.0", "word": "abc", "empty": "", "obj": {"a": [1, "x"]},
  "arr": [1, 2], "huge": 1e30, "hugeText": "99999999999", "chinese": "钢材",
  "list": [{"id": 1}, {"id": 2}, {"id": 3}]
})"));

TEST(JsonReply, MemberTextIsOwnTextForStringsAndJsonTextOtherwise)
{
    ASSERT_TRUE(Reply.is_object());
    // A string member gives its own text without quotes. Any other value gives compact JSON text,
    // so null reads as "null" and an object loses its spaces.
    const struct
    {
        const char *key;
        QString expected;
    } cases[] = {
        {"code", QStringLiteral("500")},        {"codeText", QStringLiteral("500")},
        {"big", QStringLiteral("5000")},        {"frac", QStringLiteral("2.5")},
        {"yes", QStringLiteral("true")},        {"nothing", QStringLiteral("null")},
        {"obj", QStringLiteral(R"({"a":[1,"x"]})")}, {"arr", QStringLiteral("[1,2]")},
        {"empty", QString()},                   {"chinese", QStringLiteral("钢材")},
        {"absent", QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(JsonReply::MemberText(Reply, c.key), c.expected) << c.key;
    // An absent member and an empty string both read as empty, so MemberText cannot tell them
    // apart.
    EXPECT_TRUE(JsonReply::MemberText(Reply, "absent").isEmpty());
}

TEST(JsonReply, MemberIntFromNumbersTrueAndWholeNumberStrings)
{
    // Numbers round half away from zero: 2.5 gives 3, -2.5 gives -3, 2.4 gives 2. true is 1. A
    // string counts only if it is a whole number with an optional sign and no spaces or point.
    // Anything else is 0, and values above the int range, whether the number 1e30 or the text
    // "99999999999", clamp to its maximum.
    const struct
    {
        const char *key;
        int expected;
    } cases[] = {
        {"code", 500},     {"codeText", 500},  {"frac", 3},       {"negFrac", -3},
        {"small", 2},      {"yes", 1},         {"no", 0},         {"nothing", 0},
        {"whole", 42},     {"neg", -7},        {"plus", 3},       {"spaced", 0},
        {"decimal", 0},    {"word", 0},        {"empty", 0},      {"obj", 0},
        {"arr", 0},        {"absent", 0},      {"huge", std::numeric_limits<int>::max()},
        {"hugeText", std::numeric_limits<int>::max()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(JsonReply::MemberInt(Reply, c.key), c.expected) << c.key;
}

TEST(JsonReply, ShownTextsAreCutAtACharacterBoundary)
{
    constexpr qsizetype Max = JsonReply::MaxShownText;
    const QString pair = QString::fromUtf8("\xF0\x9F\x94\xA9"); // one character, two UTF-16 units
    // a is one unit short of the bound, so the character after it decides whether the text fits.
    const QString a(Max - 1, QLatin1Char('a'));
    // The cut falls after MaxShownText UTF-16 units and moves back one unit when it would split a
    // surrogate pair. a plus the pair is Max+1 units, so only a is kept. Max-2 'a's plus the pair
    // is exactly Max units, so the pair stays and 'c' is dropped.
    const struct
    {
        const char *label;
        QString text;
        QString shown;
    } cases[] = {
        {"empty", QString(), QString()},
        {"at the bound", a + QLatin1Char('b'), a + QLatin1Char('b')},
        {"one past it", a + QStringLiteral("bc"), a + QLatin1Char('b')},
        {"a pair across the bound", a + pair, a},
        {"a pair just inside", a.left(Max - 2) + pair + QLatin1Char('c'), a.left(Max - 2) + pair},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(JsonReply::ShownText(c.text), c.shown) << c.label;
        // The member is given the same text through UTF-8 and must be cut the same way.
        const nlohmann::json object{{"text", c.text.toStdString()}};
        EXPECT_EQ(JsonReply::MemberShownText(object, "text"), c.shown) << c.label;
    }
}

TEST(JsonReply, MalformedRepliesReadAsEmpty)
{
    // Empty text, plain words, an unclosed object and HTML all give a null document, and every
    // accessor on it gives its empty answer.
    for (const QString &text : {QString(), QStringLiteral("not json"), QStringLiteral("{\"code\": 500"),
                                QStringLiteral("<html>500</html>")}) {
        const json doc = JsonReply::Parse(text);
        EXPECT_TRUE(doc.is_null()) << text.toStdString();
        EXPECT_TRUE(JsonReply::MemberText(doc, "code").isEmpty());
        EXPECT_EQ(JsonReply::MemberInt(doc, "code"), 0);
        EXPECT_TRUE(JsonReply::MemberArray(doc, "list").empty());
    }
    // Valid JSON that is no object has no members either.
    const json array = JsonReply::Parse(QStringLiteral("[500]"));
    EXPECT_TRUE(JsonReply::MemberText(array, "code").isEmpty());
}

// Nested(2, "[", "1", "]") gives "[[1]]": depth copies of open, then middle, then depth copies of
// close.
QString Nested(int depth, const std::string &open, const std::string &middle, const std::string &close)
{
    std::string text;
    text.reserve(depth * (open.size() + close.size()) + middle.size());
    for (int i = 0; i < depth; ++i)
        text += open;
    text += middle;
    for (int i = 0; i < depth; ++i)
        text += close;
    return QString::fromStdString(text);
}

// Nesting is bounded when a reply is read, so nothing later walks a hostile depth.
TEST(JsonReply, NestingDeeperThanTheBoundReadsAsMalformed)
{
    // Arrays and objects count alike toward depth. The member case puts MaxDepth arrays inside one
    // object, which is one level too many.
    const int bound = JsonReply::MaxDepth;
    // Escaped quotes do not end a string. In the last case, however, the backslash is itself
    // escaped, so the next quote ends the string and the brackets after it count as nesting again.
    const struct
    {
        const char *name;
        QString text;
        bool accepted;
    } cases[] = {
        {"arrays at the bound", Nested(bound, "[", "1", "]"), true},
        {"objects at the bound", Nested(bound, "{\"a\":", "1", "}"), true},
        {"arrays past the bound", Nested(bound + 1, "[", "1", "]"), false},
        {"object member past the bound", Nested(1, "{\"a\":", Nested(bound, "[", "", "]").toStdString(), "}"),
         false},
        {"100000 unclosed", QString(100000, QLatin1Char('[')), false},
        {"100000 closed", Nested(100000, "[", "", "]"), false},
        {"100000 objects", Nested(100000, "{\"children\":[", "", "]}"), false},
        // Brackets inside strings are text, not nesting.
        {"brackets in a string", QStringLiteral("{\"a\":\"") + QString(100000, QLatin1Char('[')) + "\"}", true},
        {"brackets after an escaped quote", QStringLiteral("{\"a\":\"\\\"") + QString(100000, QLatin1Char('[')) + "\"}",
         true},
        {"brackets after an escaped backslash", QStringLiteral("{\"a\":\"\\\\\",\"b\":")
                                                    + Nested(bound, "[", "", "]") + "}",
         false},
    };
    // An accepted document must print back as non-empty text, and a refused one must read as
    // empty.
    for (const auto &c : cases) {
        const json doc = JsonReply::Parse(c.text);
        EXPECT_EQ(!doc.is_null(), c.accepted) << c.name;
        // The whole document reads back as text without trouble.
        if (c.accepted)
            EXPECT_FALSE(JsonReply::Text(doc).isEmpty()) << c.name;
        else
            EXPECT_TRUE(JsonReply::MemberText(doc, "a").isEmpty()) << c.name;
    }
}

TEST(JsonReply, RepliesWithTooManyContainersOrValuesReadAsMalformed)
{
    // The reply holds a code string and one list of count items.
    const auto list = [](std::size_t count, const char *item) {
        std::string text = "{\"code\":\"500\",\"list\":[";
        for (std::size_t i = 0; i < count; ++i)
            text += (i ? "," : "") + std::string(item);
        return QString::fromStdString(text + "]}");
    };
    // The document, its list, then the items: one container or value each.
    const std::size_t containersLeft = JsonReply::MaxContainers - 2;
    // Three values come before the items: the document, the "500" string and the list.
    const std::size_t valuesLeft = JsonReply::MaxValues - 3;
    // One item more than the number left is enough to refuse the whole reply.
    const struct
    {
        const char *name;
        QString text;
        bool accepted;
    } cases[] = {
        {"objects at the bound", list(containersLeft, "{}"), true},
        {"objects past the bound", list(containersLeft + 1, "{}"), false},
        {"numbers at the bound", list(valuesLeft, "1"), true},
        {"numbers past the bound", list(valuesLeft + 1, "1"), false},
        // Commas and brackets inside strings are text.
        {"punctuation in a string", QStringLiteral("{\"a\":\"") + QString(JsonReply::MaxValues + 1, QLatin1Char(','))
                                        + QStringLiteral("\"}"), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(!JsonReply::Parse(c.text).is_null(), c.accepted) << c.name;
}

TEST(JsonReply, ArrayMembersIterateInOrderAndOthersAreEmpty)
{
    std::vector<int> ids;
    // MemberArray gives the elements in document order. Members that are not arrays, including
    // objects and null, give an empty range.
    for (const json &item : JsonReply::MemberArray(Reply, "list"))
        ids.push_back(JsonReply::MemberInt(item, "id"));
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(JsonReply::MemberArray(Reply, "obj").empty());
    EXPECT_TRUE(JsonReply::MemberArray(Reply, "nothing").empty());
    EXPECT_TRUE(JsonReply::MemberArray(Reply, "absent").empty());
    // Elements of an array read as values by the same rules.
    const json &arr = Reply["arr"];
    // Element 1 of [1, 2] reads as "2". Integer on a lone string "12" follows the same
    // whole-number string rule as MemberInt.
    EXPECT_EQ(JsonReply::Text(arr[1]), QStringLiteral("2"));
    EXPECT_EQ(JsonReply::Integer(json("12")), 12);
}

TEST(JsonReply, RepliesNestedTooDeeplyReadAsEmpty)
{
    const auto nested = [](int depth, const char *inner) {
        return QString(depth, QLatin1Char('[')) + QLatin1String(inner) + QString(depth, QLatin1Char(']'));
    };
    // Brackets inside strings do not count.
    const QString fine = QStringLiteral("{\"code\":\"4000\",\"a\":") + nested(JsonReply::MaxDepth - 1, "\"[[{\\\"\"") + QLatin1Char('}');
    EXPECT_EQ(JsonReply::MemberText(JsonReply::Parse(fine), "code"), QStringLiteral("4000"));
    // The 300000 levels make the whole reply refused: the document is null, so even the valid code
    // member is lost.
    const QString deep = QStringLiteral("{\"code\":\"4000\",\"a\":") + nested(300000, "1") + QLatin1Char('}');
    const json document = JsonReply::Parse(deep);
    EXPECT_TRUE(document.is_null());
    EXPECT_TRUE(JsonReply::MemberText(document, "a").isEmpty());
}

} // namespace
