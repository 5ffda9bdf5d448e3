// Feeds arbitrary bytes to the reply path every service routine uses: the UTF-8 check,
// the JSON reader and the member rules, on every member and array element it finds.

#include "service/JsonReply.h"
#include "service/WebClass.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

void ReadMembers(const nlohmann::json &object)
{
    if (!object.is_object())
        return;
    for (const auto &[key, value] : object.items()) {
        (void)JsonReply::MemberText(object, key);
        (void)JsonReply::MemberInt(object, key);
        (void)JsonReply::Integer(value);
    }
}

void ReadReply(const QString &text)
{
    const nlohmann::json doc = JsonReply::Parse(text);
    ReadMembers(doc);
    if (doc.is_object()) {
        for (const auto &[key, value] : doc.items()) {
            for (const nlohmann::json &item : JsonReply::MemberArray(doc, key)) {
                ReadMembers(item);
                (void)JsonReply::Text(item);
            }
        }
    }
    // An object or array that was read writes out as JSON text that reads again.
    const QString written = JsonReply::Text(doc);
    if (doc.is_structured() && JsonReply::Parse(written).is_null())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString decoded = WebClass::DecodeReply(bytes);
    // Well-formed UTF-8 decodes exactly as Qt decodes it; anything else decodes to nothing.
    if (!decoded.isEmpty() && decoded != QString::fromUtf8(bytes))
        __builtin_trap();
    ReadReply(decoded);
    if (decoded.isEmpty())
        ReadReply(QString::fromUtf8(bytes));
    return 0;
}
