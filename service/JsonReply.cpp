#include "service/JsonReply.h"

#include <cmath>
#include <exception>
#include <limits>
#include <string>

namespace JsonReply {

namespace {

const nlohmann::json *FindMember(const nlohmann::json &object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

int Clamp(long double value)
{
    if (value <= static_cast<long double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (value >= static_cast<long double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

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

} // namespace

nlohmann::json Parse(const QString &text)
{
    // The parser itself keeps its nesting on the heap; the bound protects every later
    // walk of the document (dump, destruction, the callers' loops).
    bool tooDeep = false;
    const nlohmann::json::parser_callback_t bound = [&tooDeep](int depth, nlohmann::json::parse_event_t event,
                                                               nlohmann::json &) {
        if ((event == nlohmann::json::parse_event_t::object_start
             || event == nlohmann::json::parse_event_t::array_start)
            && depth >= MaxDepth) {
            tooDeep = true;
            return false;
        }
        return true;
    };
    try {
        nlohmann::json doc = nlohmann::json::parse(text.toStdString(), bound, false);
        if (tooDeep || doc.is_discarded())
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
    return QString::fromStdString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

int Integer(const nlohmann::json &value)
{
    if (value.is_number_integer()) {
        if (value.is_number_unsigned())
            return Clamp(static_cast<long double>(value.get<std::uint64_t>()));
        return Clamp(static_cast<long double>(value.get<std::int64_t>()));
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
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
    static const nlohmann::json empty = nlohmann::json::array();
    const nlohmann::json *member = FindMember(object, key);
    return member && member->is_array() ? *member : empty;
}

} // namespace JsonReply
