#include "platform/TextTrim.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using namespace std::string_view_literals;

struct TrimCase
{
    std::u16string_view text;
    std::u16string_view trimmed;
};

// Codes up to 32 go at both ends only; DEL, the no-break and the ideographic space stay.
const TrimCase TrimCases[] = {
    {u""sv, u""sv},
    {u" \t\r\n\x01\x1f "sv, u""sv},
    {u"\x00\x20" u"a b\tc\r\n"sv, u"a b\tc"sv},
    {u"\x7f" u"a\x7f"sv, u"\x7f" u"a\x7f"sv},
    {u"\u00a0端口\u3000"sv, u"\u00a0端口\u3000"sv},
};

TEST(TextTrimTest, RemovesControlCodesAtBothEndsOfTextAndBytes)
{
    for (const TrimCase &c : TrimCases) {
        const QString text = QStringView(c.text).toString();
        EXPECT_EQ(TrimControls(text), QStringView(c.trimmed).toString()) << text.toStdString();
        // The bytes of a reply: the same rule on each byte, so UTF-8 sequences stay whole.
        EXPECT_EQ(TrimControls(text.toUtf8()), QStringView(c.trimmed).toString().toUtf8()) << text.toStdString();
    }
}

} // namespace
