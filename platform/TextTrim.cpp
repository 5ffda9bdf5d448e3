/*
 * One template trims codes 0 to 32 from both ends of the text. The QString and QByteArray
 * overloads only supply how a character becomes its code.
 */
#include "platform/TextTrim.h"

namespace {

template <class Text, class Code>
Text Trim(const Text &text, Code code)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && code(text.at(begin)) <= 0x20)
        ++begin;
    while (end > begin && code(text.at(end - 1)) <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString TrimControls(const QString &text)
{
    return Trim(text, [](QChar c) { return c.unicode(); });
}

QByteArray TrimControls(const QByteArray &bytes)
{
    // Casting through uchar keeps bytes 128 to 255 above 32. As signed chars they would be
    // negative and get trimmed.
    return Trim(bytes, [](char c) { return static_cast<uchar>(c); });
}
