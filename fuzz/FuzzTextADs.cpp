// Reads arbitrary text as a text-advertisement, announcement and pop-up reply. Every line
// read has a text before its first "=", the address found for a text is the value of the
// first line with that text, its two parts are cut to the shown length without splitting a
// surrogate pair, and the pop-up's caption, show time and window stay within their rules.

#include "app/ADContent.h"
#include "service/JsonReply.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

// No half of a surrogate pair stands alone.
void CheckPairs(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && (i + 1 == text.size() || !text.at(i + 1).isLowSurrogate()))
            __builtin_trap();
        if (text.at(i).isLowSurrogate() && (i == 0 || !text.at(i - 1).isHighSurrogate()))
            __builtin_trap();
    }
}

void CheckLines(const std::optional<QStringList> &read)
{
    if (!read)
        return;
    const QStringList &lines = *read;
    for (const QString &line : lines) {
        // Contents and Url, each cut, and the "=" between them.
        if (line.size() > 2 * JsonReply::MaxShownText + 1)
            __builtin_trap();
        CheckPairs(line);
        if (!line.contains(QLatin1Char('=')))
            __builtin_trap();
        const QString name = ADContent::LineName(line);
        if (name.contains(QLatin1Char('=')))
            __builtin_trap();
        const QString value = ADContent::ValueOf(lines, name);
        for (const QString &first : lines) {
            if (ADContent::LineName(first) == name) {
                if (first != name + QLatin1Char('=') + value)
                    __builtin_trap();
                break;
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString reply = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    CheckLines(ADContent::ReplyLines(reply, "AdTextList"));
    CheckLines(ADContent::ReplyLines(reply, "NoticeList"));
    if (const auto ad = ADContent::ParsePopupAD(reply)) {
        if (ad->Name.size() > JsonReply::MaxShownText)
            __builtin_trap();
        CheckPairs(ad->Name);
        const int time = ADContent::PopupShowTime(ad->ShowTime);
        if (time < 5000)
            __builtin_trap();
        const QSize area(1920, 1040);
        const QRect window = ADContent::PopupADGeometry(area, ad->FormWidth, ad->FormHeight);
        if (!QRect(QPoint(0, 0), area).contains(window) && !window.isEmpty())
            __builtin_trap();
        if (window.height() < ADContent::PopupCaptionHeight || window.width() < 0)
            __builtin_trap();
    }
    return 0;
}
