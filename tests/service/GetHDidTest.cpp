/*
 * Tests GetHDid's helpers, which turn machine details into identifiers: drive serials from ATA
 * identify data or a SCSI VPD page 0x80, register text from the processor, network adapter
 * addresses, and the choice among them. DeriveHdId prefers the trimmed disk serial and falls back
 * to the processor text. DeriveMacId prefers the adapter address and falls back to that hd id.
 * LogPwdFor gives a lower-case MD5 hex digest of a log name. Most checks use inputs built here;
 * only GetCpuIdText and FontInstalled read the machine the test runs on.
 */
#include "service/GetHDid.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QRegularExpression>

using namespace GetHDid;

namespace {

// A 512-byte identify block whose serial field holds text as a drive sends it: each
// 16-bit word with its two characters swapped.
QByteArray IdentifyBlockWithSerial(const QByteArray &serialField)
{
    // The 0x5A filler keeps every byte outside the serial field nonzero, so a read that strays
    // from the field would show.
    QByteArray block(512, '\x5A');
    // leftJustified with truncation pads the serial with zeros, or cuts it, to exactly 20 bytes.
    QByteArray field = serialField.leftJustified(20, '\0', true);
    for (int i = 0; i + 1 < field.size(); i += 2)
        std::swap(field[i], field[i + 1]);
    // The serial field is the 20 bytes at offset 20, which are words 10 to 19 of the block.
    block.replace(20, 20, field);
    return block;
}

TEST(GetHDid, SerialFromIdentifyData)
{
    struct Case {
        QByteArray field;
        QString serial;
    };
    // Leading and trailing spaces are kept as the drive sent them. The text stops at the first
    // zero byte, and a field of zeros gives no serial.
    const Case cases[] = {
        {"     WD-ABC789      ", QStringLiteral("     WD-ABC789      ")},
        {"S3Z1NB0K123456X     ", QStringLiteral("S3Z1NB0K123456X     ")},
        {QByteArray("AB\0CDEFGH", 9), QStringLiteral("AB")}, // ends at the first zero byte
        {QByteArray(20, '\0'), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SerialFromIdentifyData(IdentifyBlockWithSerial(c.field)), c.serial) << c.field.constData();
    // A 30-byte block is too short to hold the 40 bytes the field needs, so the serial is empty.
    EXPECT_EQ(SerialFromIdentifyData(QByteArray(30, 'x')), QString());
}

TEST(GetHDid, SwapBytePairsLeavesAnOddLastByte)
{
    unsigned char buffer[] = {'1', '2', '3', '4', '5'};
    // With five bytes the pairs 12 and 34 swap, and 5 has no partner, so it stays in place.
    SwapBytePairs(buffer, 5);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(buffer), 5), QByteArray("21435"));
}

TEST(GetHDid, HdIdFromDiskSerialOrProcessor)
{
    const QString serial = SerialFromIdentifyData(IdentifyBlockWithSerial("     WD-ABC789      "));
    // The disk serial is trimmed, and a non-empty one wins over the processor text.
    EXPECT_EQ(DeriveHdId(serial, QStringLiteral("1-2-3-4")), QStringLiteral("WD-ABC789"));

    // With no serial, or one of only spaces and control characters, the processor text is returned
    // unchanged.
    const std::pair<QString, QString> fallbacks[] = {
        {QString(), QStringLiteral("591594-17827840-2147154943--1075053569")},
        {QStringLiteral(" \t\r\n\x01 "), QStringLiteral("0")},
        {QString(), QStringLiteral(" 0 ")}, // the processor text is taken as it is
    };
    for (const auto &[diskSerial, cpuText] : fallbacks)
        EXPECT_EQ(DeriveHdId(diskSerial, cpuText), cpuText);
}

TEST(GetHDid, ProcessorText)
{
    // Without register values the text is "0".
    EXPECT_EQ(ProcessorText(std::nullopt), QStringLiteral("0"));
    const CpuIdRegisters topBitsSet{0x000906EA, 0x01100800, 0x7FFAFBFF, static_cast<qint32>(0xBFEBFBFFu)};
    // The four registers are printed as signed decimals joined by '-'. A register with its top bit
    // set is negative and so produces a doubled dash.
    EXPECT_EQ(ProcessorText(topBitsSet), QStringLiteral("591594-17827840-2147154943--1075053569"));
    // Default registers print as -1 each.
    EXPECT_EQ(ProcessorText(CpuIdRegisters{}), QStringLiteral("-1--1--1--1"));

    // This machine's text, whatever the processor: "0" or four signed decimals.
    const QRegularExpression form(QStringLiteral("^(0|-?\\d+-(-?\\d+)-(-?\\d+)-(-?\\d+))$"));
    EXPECT_TRUE(form.match(GetCpuIdText()).hasMatch()) << GetCpuIdText().toStdString();
}

TEST(GetHDid, AdapterAddressAndMacId)
{
    const QByteArray bytes = ParseHardwareAddress(QStringLiteral("00:1A:2B:3C:4D:5E"));
    const QString address = AdapterAddressText(bytes);
    EXPECT_EQ(address, QStringLiteral("00-1A-2B-3C-4D-5E"));
    // Parsing accepts hex digits in either case, and the text form is upper case with dashes.
    EXPECT_EQ(AdapterAddressText(ParseHardwareAddress(QStringLiteral("00:1a:2b:3c:4d:5e"))), address);
    EXPECT_EQ(DeriveMacId(address, QStringLiteral("WD-ABC789")), address);

    // Only six colon-separated groups of exactly two hex digits parse. Too few or too many groups,
    // a one-digit group or a non-hex digit all give an empty result.
    for (const char *malformed : {"", "00:1A:2B:3C:4D", "00:1A:2B:3C:4D:5E:6F", "0:1A:2B:3C:4D:5E", "00:1A:2B:3C:4D:ZZ"})
        EXPECT_TRUE(ParseHardwareAddress(QString::fromLatin1(malformed)).isEmpty()) << malformed;
    // An address that is not six bytes long has no text form.
    EXPECT_EQ(AdapterAddressText(QByteArray(8, '\x11')), QString());

    // A missing or blank adapter address falls back to the hd id.
    for (const QString &none : {QString(), QStringLiteral("  \n")})
        EXPECT_EQ(DeriveMacId(none, QStringLiteral("WD-ABC789")), QStringLiteral("WD-ABC789"));
}

TEST(GetHDid, AdapterSelection)
{
    const auto mac = [](const char *text) { return ParseHardwareAddress(QString::fromLatin1(text)); };
    // Listed out of index order, with adapters that do not count.
    const QList<NetAdapter> adapters{
        {3, false, mac("52:54:00:00:00:03")},
        {1, true, QByteArray(6, '\0')},     // loopback
        {5, false, QByteArray()},           // tunnel without an address
        {2, false, mac("52:54:00:00:00:02")},
        {4, false, QByteArray(6, '\0')},    // all zeros
        {6, false, QByteArray(20, '\x11')}, // not an Ethernet-sized address
        {7, true, mac("52:54:00:00:00:07")},
    };
    // An adapter counts only if it is not flagged loopback and its address is six bytes and not
    // all zeros. That leaves indexes 2 and 3, taken in index order, so 0 picks index 2 and 1 picks
    // index 3, although index 3 is listed first. Index 7 has a valid address but is flagged
    // loopback. Picks out of range or negative give empty.
    const std::pair<int, QString> cases[] = {
        {0, QStringLiteral("52-54-00-00-00-02")},
        {1, QStringLiteral("52-54-00-00-00-03")},
        {2, QString()},
        {-1, QString()},
    };
    for (const auto &[index, expected] : cases)
        EXPECT_EQ(SelectAdapterAddress(adapters, index), expected) << index;
    EXPECT_EQ(SelectAdapterAddress({}, 0), QString());
}

TEST(GetHDid, FirstPhysicalDisk)
{
    const QList<BlockDevice> devices{
        {QStringLiteral("sdb"), true, false}, {QStringLiteral("loop0"), false, false},
        {QStringLiteral("sr0"), true, true},  {QStringLiteral("sda"), true, false},
        {QStringLiteral("dm-0"), false, false},
    };
    // sda wins although sdb is listed first. Devices whose first flag is false (loop0, dm-0) or
    // whose second flag is true (sr0) are passed over.
    EXPECT_EQ(FirstPhysicalDisk(devices), QStringLiteral("sda"));
    // When no device qualifies the result is empty.
    EXPECT_EQ(FirstPhysicalDisk({{QStringLiteral("loop0"), false, false}, {QStringLiteral("sr0"), true, true}}),
              QString());
}

TEST(GetHDid, SerialFromVpdPage)
{
    // Byte 1 must be page code 0x80, and bytes 2 and 3 hold the serial's length (0x0C, which is
    // 12). The serial follows the four-byte header with its spaces kept.
    EXPECT_EQ(SerialFromVpdPage80(QByteArray("\x00\x80\x00\x0C    S3Z1NB0K", 16)), QStringLiteral("    S3Z1NB0K"));
    // A length of 0x40, beyond the three bytes present, is cut to the bytes that are there.
    EXPECT_EQ(SerialFromVpdPage80(QByteArray("\x00\x80\x00\x40WD1", 7)), QStringLiteral("WD1")); // length past the end
    // A page code other than 0x80, or a block shorter than the header, gives an empty serial.
    EXPECT_EQ(SerialFromVpdPage80(QByteArray("\x00\x83\x00\x03" "abc", 7)), QString());
    EXPECT_EQ(SerialFromVpdPage80(QByteArray("\x00\x80", 2)), QString());
}

TEST(GetHDid, LogPwdIsTheMd5OfLogName)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("00-1A-2B-3C-4D-5E"), QStringLiteral("3542869c3b6ec293a0013a9484664e4d")},
        {QStringLiteral("WD-ABC789"), QStringLiteral("07ee0a92537d37f45177097ef0d15ce0")},
        {QStringLiteral("0"), QStringLiteral("cfcd208495d565ef66e7dff9f98764da")},
        {QStringLiteral("微软雅黑"), QStringLiteral("971f54e2a4d4f1678001c5817a748739")},
        {QString(), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e")},
    };
    // Each result is a 32-digit lower-case hex digest. The empty name gets one too, so an empty
    // log name still yields a password.
    for (const auto &[logName, logPwd] : cases)
        EXPECT_EQ(LogPwdFor(logName), logPwd) << logName.toStdString();
}

TEST(GetHDid, FontTestIgnoresCase)
{
    const QStringList list{QStringLiteral("Arial"), QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans")};
    // Matching ignores case but needs the whole family name, so "Aria" does not match "Arial".
    EXPECT_TRUE(FontListContains(list, QStringLiteral("arial")));
    EXPECT_TRUE(FontListContains(list, QStringLiteral("NOTO SANS")));
    EXPECT_TRUE(FontListContains(list, QStringLiteral("微软雅黑")));
    EXPECT_FALSE(FontListContains(list, QStringLiteral("Aria")));
    EXPECT_FALSE(FontListContains({}, QStringLiteral("Arial")));

    // FontInstalled is checked against this machine's families, so the test is skipped where none
    // are installed.
    const QStringList installed = QFontDatabase::families();
    if (installed.isEmpty())
        GTEST_SKIP() << "no fonts installed";
    EXPECT_TRUE(FontInstalled(installed.first().toLower()));
    EXPECT_TRUE(FontInstalled(installed.first().toUpper()));
    EXPECT_FALSE(FontInstalled(QStringLiteral("No Such Font Family 4711")));
}

} // namespace
