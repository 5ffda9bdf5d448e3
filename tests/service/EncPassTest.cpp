/*
 * Tests EncPass, which stores a password as upper-case hex text with two digits for each UTF-8
 * byte, under a 16-bit start key. Every round trip is tried under the default start key and under
 * keys whose bytes are all zeros or all ones. The lower-level ScrambleBytes, UnscrambleBytes,
 * StrToHex and HexToStr are checked on their own, including how leniently hex text is read back.
 */
#include "service/EncPass.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

// The default key, plus keys whose high and low bytes are each all zeros or all ones.
const quint16 StartKeys[] = {EncPass::StartKey(), 0x0000, 0x00FF, 0xFF00, 0xFFFF};

QByteArray AllNonZeroBytes()
{
    QByteArray bytes;
    for (int b = 1; b <= 255; ++b)
        bytes.append(static_cast<char>(b));
    return bytes;
}

TEST(EncPass, PasswordsSurviveTheRoundTrip)
{
    const QString passwords[] = {
        QString(),
        QStringLiteral("a"),
        QStringLiteral("secret"),
        QStringLiteral(" pass word "),
        QStringLiteral("      "),
        QStringLiteral("代理密码"),
        QStringLiteral("密码 with blanks 和 中文 "),
        QStringLiteral("p@$$w0rd!~\"'\\"),
    };
    const QRegularExpression upperHex(QStringLiteral("^([0-9A-F]{2})*$"));
    for (const quint16 key : StartKeys) {
        for (const QString &password : passwords) {
            SCOPED_TRACE(password.toStdString() + " key " + std::to_string(key));
            const QString stored = EncPass::EncryptPassword(password, key);
            EXPECT_TRUE(upperHex.match(stored).hasMatch()) << stored.toStdString();
            // Two hex digits per UTF-8 byte: "代理密码" is four characters of three UTF-8 bytes each,
            // so it is stored as 24 characters.
            EXPECT_EQ(stored.size(), 2 * password.toUtf8().size());
            EXPECT_EQ(EncPass::DecryptPassword(stored, key), password);
        }
    }
}

TEST(EncPass, EveryNonZeroByteSurvivesAndNoStoredByteIsZero)
{
    // Each byte alone meets every start key's high byte once, which exercises the
    // zero-byte rule; the full run carries the key through all values in sequence.
    QList<QByteArray> clears{AllNonZeroBytes()};
    for (int b = 1; b <= 255; ++b)
        clears.append(QByteArray(1, static_cast<char>(b)) + "tail");
    for (const quint16 key : StartKeys) {
        for (const QByteArray &clear : clears) {
            const QByteArray stored = EncPass::ScrambleBytes(clear, key);
            // ASSERT ends the test at the first failure, so one bad key cannot flood the output
            // with hundreds of messages.
            ASSERT_FALSE(stored.contains('\0')) << "key " << key << " clear " << clear.toHex().constData();
            // The stored bytes also go through hex text and back, as a stored password does.
            ASSERT_EQ(EncPass::UnscrambleBytes(EncPass::HexToStr(EncPass::StrToHex(stored)), key), clear)
                << "key " << key << " clear " << clear.toHex().constData();
        }
    }
}

TEST(EncPass, ClearByteEqualToKeyHighByteIsStoredAsItself)
{
    const quint16 key = 0x4100;
    // 'A' is 0x41, the high byte of key 0x4100, and it comes out unchanged, so its hex text is
    // "41".
    EXPECT_EQ(EncPass::ScrambleBytes(QByteArray("A"), key), QByteArray("A"));
    EXPECT_EQ(EncPass::EncryptPassword(QStringLiteral("A"), key), QStringLiteral("41"));
}

TEST(EncPass, LengthsOfStoredText)
{
    EXPECT_EQ(EncPass::EncryptPassword(QString(), EncPass::StartKey()), QString());
    // Six ASCII characters are six UTF-8 bytes, which gives 12 hex digits.
    EXPECT_EQ(EncPass::EncryptPassword(QStringLiteral("abc123"), EncPass::StartKey()).size(), 12);
    EXPECT_EQ(EncPass::DecryptPassword(QString(), EncPass::StartKey()), QString());
}

TEST(EncPass, HexFormatting)
{
    EXPECT_EQ(EncPass::StrToHex(QByteArray("\x0A\xFF", 2)), QStringLiteral("0AFF"));
    // Each byte, zero included, is written as exactly two upper-case digits.
    EXPECT_EQ(EncPass::StrToHex(QByteArray("\x00\x01\x10", 3)), QStringLiteral("000110"));
    EXPECT_EQ(EncPass::StrToHex(QByteArray()), QString());
}

TEST(EncPass, HexReadingIsLenient)
{
    struct Case {
        const char *text;
        QByteArray bytes;
    };
    // A pair of digits gives 16 times the first digit's value plus the second's, and only the low
    // byte is kept. "ff" gives 16*47+47 = 799, which leaves 31 once 768 is taken off. "zz" gives
    // 1139, which leaves 115. " 1" gives 16*(-23)+1 = -367, whose low byte is 145.
    const Case cases[] = {
        {"0AFF", QByteArray("\x0A\xFF", 2)},
        {"0AFF1", QByteArray("\x0A\xFF", 2)}, // odd last character ignored
        {"F", QByteArray()},
        {"", QByteArray()},
        {"ff", QByteArray(1, static_cast<char>(16 * 47 + 47 - 768))}, // lower case is not hex here
        {"zz", QByteArray(1, static_cast<char>((16 * 67 + 67) % 256))},
        {"0G", QByteArray(1, static_cast<char>(16))},
        {" 1", QByteArray(1, static_cast<char>((16 * -23 + 1) & 0xFF))},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EncPass::HexToStr(QString::fromLatin1(c.text)), c.bytes) << c.text;
    // Lower-case digits give a different byte from upper-case ones.
    EXPECT_NE(EncPass::HexToStr(QStringLiteral("ff")), EncPass::HexToStr(QStringLiteral("FF")));
}

TEST(EncPass, HexCharValue)
{
    // A digit maps to its value and every other character to its code minus 55, read as an
    // unsigned byte: 'A' is 65-55 = 10, 'a' is 97-55 = 42, ' ' is 32-55 = -23, and '\xFF' is
    // 255-55 = 200.
    const std::pair<char, int> cases[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'G', 16},
                                          {'a', 42}, {'f', 47}, {' ', -23}, {'\xFF', 200}};
    for (const auto &[c, value] : cases)
        EXPECT_EQ(EncPass::HexCharValue(c), value) << c;
}

TEST(EncPass, MalformedStoredTextStillDecodes)
{
    const QString inputs[] = {QStringLiteral("xyz!"), QStringLiteral("密码"), QStringLiteral("0"),
                              QStringLiteral("GGGGGG")};
    for (const QString &input : inputs)
        EXPECT_NO_THROW(EncPass::DecryptPassword(input, EncPass::StartKey()));
}

} // namespace
