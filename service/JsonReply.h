#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

// One reading of service replies for every caller: lenient parsing and the member rules
// (text of a non-string is its JSON text; integers from numbers, true or whole-number
// strings; absent members empty or 0).
namespace JsonReply {

// The deepest nesting of arrays and objects a reply may have.
inline constexpr int MaxDepth = 100;
// The most arrays and objects, and the most values, a reply may hold: a reply within the
// client's size bound could otherwise take some forty times its size to hold (a 32 MiB
// run of "{}," about 1.2 GB). The largest lists of the service hold a few hundred thousand.
inline constexpr std::size_t MaxContainers = std::size_t(1) << 20;
inline constexpr std::size_t MaxValues = std::size_t(1) << 22;

// Parses a reply text; malformed text, nesting deeper than MaxDepth or more containers or
// values than the bounds above give a null document. Never throws.
nlohmann::json Parse(const QString &text);

// A JSON string gives its own text, any other value its compact JSON text.
QString Text(const nlohmann::json &value);
// A number gives the nearest whole number (halves away from zero, clamped to the int
// range), true gives 1, a string holding only an optionally signed run of decimal digits
// gives that number (clamped), anything else 0.
int Integer(const nlohmann::json &value);

// Members of an object; an absent member, or a document that is no object, reads as the
// empty text or 0.
QString MemberText(const nlohmann::json &object, std::string_view key);
int MemberInt(const nlohmann::json &object, std::string_view key);
// The member when it is an array, otherwise an empty array, so callers can always iterate:
// for (const auto &item : JsonReply::MemberArray(reply, "VelKorinTypeList")) ...
const nlohmann::json &MemberArray(const nlohmann::json &object, std::string_view key);

// The most items a reply's list may put into a control (one widget each): a forged list of
// thousands would hold the window for minutes. Real lists hold a handful.
inline constexpr int MaxListItems = 300;
// The longest service text a control is given: a text of millions of characters holds the
// window for seconds each time it is laid out, shown or hovered. Real texts are one line.
inline constexpr qsizetype MaxShownText = 1000;

// The text cut to MaxShownText characters, never between the halves of a surrogate pair.
QString ShownText(QString text);
// MemberText cut the same way: every service text meant for a control is read with it.
QString MemberShownText(const nlohmann::json &object, std::string_view key);

} // namespace JsonReply
