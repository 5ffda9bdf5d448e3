/*
 * Parses service reply text into a JSON document and reads its members leniently. Parse first runs
 * a cheap scan that rejects text exceeding the nesting, container or value bounds, then parses
 * without exceptions and turns any failure into a null document. FindMember returns null for a
 * non-object or an absent key, so the member readers fall back to empty text, 0 or a shared empty
 * array. ShownText caps text before it reaches a control.
 */
#include "service/JsonReply.h"

#include <cmath>
#include <exception>
#include <limits>
#include <string>

namespace JsonReply {

namespace {

// The returned pointer refers into object and stays valid only while object is unchanged.
const nlohmann::json *FindMember(const nlohmann::json &object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Saturates at the int limits, for example 3e9 gives INT_MAX; callers round fractional values
// first.
int Clamp(long double value)
{
    if (value <= static_cast<long double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (value >= static_cast<long double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

// Accepts an optional sign followed only by digits. "", "+", " 12" and "1.5" all give 0, and
// "-007" gives -7.
int WholeNumberText(const std::string &text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i == text.size())
        return 0;
    long double magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return 0;
        // Saturate early: the clamp below only needs to know the value is out of range.
        if (magnitude < 1e12L)
            magnitude = magnitude * 10 + (text[i] - '0');
    }
    return Clamp(negative ? -magnitude : magnitude);
}

// Brackets and commas outside strings, counted the way the parser reads them, so the
// parser never sees more nesting or more values than the bounds allow. (The parser's own
// per-value callback would do, but it rescans the enclosing container at every closing
// bracket.)
bool WithinBounds(const std::string &text)
{
    // values starts at 1 for the top-level value; each opening bracket and each comma adds one.
    // "[1,2]" counts depth 1, one container and three values.
    int depth = 0;
    std::size_t containers = 0;
    std::size_t values = 1;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Nesting of exactly MaxDepth is allowed; one more level is rejected.
            if (++depth > MaxDepth || ++containers > MaxContainers || ++values > MaxValues)
                return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        } else if (c == ',' && ++values > MaxValues) {
            return false;
        }
    }
    return true;
}

} // namespace

nlohmann::json Parse(const QString &text)
{
    try {
        const std::string bytes = text.toStdString();
        if (!WithinBounds(bytes))
            return nlohmann::json();
        // With exceptions off, malformed text yields a discarded value, which is turned into null
        // here.
        nlohmann::json doc = nlohmann::json::parse(bytes, nullptr, false);
        if (doc.is_discarded())
            return nlohmann::json();
        return doc;
    } catch (const std::exception &) {
        // Only memory exhaustion gets here: a reply too large to hold reads as malformed.
        return nlohmann::json();
    }
}

QString Text(const nlohmann::json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string &>());
    // The dump is compact; invalid UTF-8 is replaced rather than thrown. A null member gives
    // "null", not empty text.
    return QString::fromStdString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

int Integer(const nlohmann::json &value)
{
    if (value.is_number_integer()) {
        // Unsigned values take their own path so that a large uint64 is not read as negative.
        if (value.is_number_unsigned())
            return Clamp(static_cast<long double>(value.get<std::uint64_t>()));
        return Clamp(static_cast<long double>(value.get<std::int64_t>()));
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // std::round rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3; NaN and
        // infinity give 0.
        return std::isfinite(d) ? Clamp(std::round(static_cast<long double>(d))) : 0;
    }
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_string())
        return WholeNumberText(value.get_ref<const std::string &>());
    return 0;
}

QString MemberText(const nlohmann::json &object, std::string_view key)
{
    const nlohmann::json *member = FindMember(object, key);
    return member ? Text(*member) : QString();
}

int MemberInt(const nlohmann::json &object, std::string_view key)
{
    const nlohmann::json *member = FindMember(object, key);
    return member ? Integer(*member) : 0;
}

const nlohmann::json &MemberArray(const nlohmann::json &object, std::string_view key)
{
    // A function-local static, so the returned reference stays valid after the call.
    static const nlohmann::json empty = nlohmann::json::array();
    const nlohmann::json *member = FindMember(object, key);
    return member && member->is_array() ? *member : empty;
}

QString ShownText(QString text)
{
    if (text.size() > MaxShownText) {
        // If character 999, the last one kept, is a high surrogate, the cut moves to 999 so the
        // pair is not split.
        const qsizetype end = text.at(MaxShownText - 1).isHighSurrogate() ? MaxShownText - 1 : MaxShownText;
        text.truncate(end);
    }
    return text;
}

QString MemberShownText(const nlohmann::json &object, std::string_view key)
{
    return ShownText(MemberText(object, key));
}

} // namespace JsonReply
