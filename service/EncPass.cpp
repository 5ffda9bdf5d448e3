/*
 * Stores passwords as uppercase hex of scrambled UTF-8 bytes. Each byte is XORed with the high
 * byte of a 16-bit key, and the key then advances through a multiply-add modulo 65536 that takes
 * in the byte just produced. Unscrambling rebuilds the same key sequence from the stored bytes, so
 * both directions must advance the key identically. The key constants come from build-time macros,
 * and HexToStr reverses StrToHex.
 */
#include "service/EncPass.h"

namespace EncPass {

namespace {

quint8 HighByte(quint16 key)
{
    return static_cast<quint8>(key >> 8);
}

quint16 NextKey(quint16 key, quint8 added)
{
    // Unsigned 16-bit arithmetic wraps modulo 65536 as the scheme requires.
    const unsigned sum = static_cast<quint16>(key + added);
    // The product of an unsigned sum can exceed 65535, so the final cast keeps only the low 16
    // bits.
    return static_cast<quint16>(sum * Multiplier() + Addend());
}

} // namespace

quint16 StartKey()
{
    return VELKORIN_PWD_START_KEY;
}

quint16 Multiplier()
{
    return VELKORIN_PWD_MULTIPLIER;
}

quint16 Addend()
{
    return VELKORIN_PWD_ADDEND;
}

QByteArray ScrambleBytes(const QByteArray &clear, quint16 startKey)
{
    QByteArray stored;
    stored.reserve(clear.size());
    quint16 key = startKey;
    for (const char ch : clear) {
        const auto b = static_cast<quint8>(ch);
        const auto s = static_cast<quint8>(b ^ HighByte(key));
        // The key advances on s, which is 0 in the substituted case. Unscrambling sees the same
        // value, which keeps both key sequences in step.
        key = NextKey(key, s);
        // A scrambled zero would end the stored text early, so the clear byte
        // (equal to the key's high byte) stands in its place.
        stored.append(static_cast<char>(s == 0 ? b : s));
    }
    return stored;
}

QByteArray UnscrambleBytes(const QByteArray &stored, quint16 startKey)
{
    QByteArray clear;
    clear.reserve(stored.size());
    quint16 key = startKey;
    for (const char ch : stored) {
        const auto c = static_cast<quint8>(ch);
        // A stored byte equal to the key's high byte is the substituted case: it is copied as is
        // and the key advances with 0. For example, a high byte 0x41 and clear 'A' (0x41) scramble
        // to 0, so 0x41 is stored and read back unchanged.
        if (c == HighByte(key)) {
            clear.append(static_cast<char>(c));
            key = NextKey(key, 0);
        } else {
            clear.append(static_cast<char>(c ^ HighByte(key)));
            key = NextKey(key, c);
        }
    }
    return clear;
}

QString EncryptPassword(const QString &clear, quint16 startKey)
{
    return StrToHex(ScrambleBytes(clear.toUtf8(), startKey));
}

QString DecryptPassword(const QString &hex, quint16 startKey)
{
    return QString::fromUtf8(UnscrambleBytes(HexToStr(hex), startKey));
}

QString StrToHex(const QByteArray &bytes)
{
    // toHex writes lowercase digits. Uppercasing them matches what HexCharValue decodes.
    return QString::fromLatin1(bytes.toHex().toUpper());
}

int HexCharValue(char c)
{
    const int code = static_cast<quint8>(c);
    // Digits subtract '0' (48). Anything else subtracts 55, which maps 'A' (65) to 10 through 'F'
    // to 15.
    return (c >= '0' && c <= '9') ? code - 48 : code - 55;
}

QByteArray HexToStr(const QString &text)
{
    const QByteArray chars = text.toUtf8();
    // A trailing odd character is ignored: "ABC" gives the single byte 0xAB.
    const qsizetype n = chars.size() / 2;
    QByteArray bytes(n, '\0');
    for (qsizetype i = 0; i < n; ++i) {
        const int value = 16 * HexCharValue(chars[2 * i]) + HexCharValue(chars[2 * i + 1]);
        // Masking keeps one byte of the value.
        bytes[i] = static_cast<char>(value & 0xFF);
    }
    return bytes;
}

} // namespace EncPass
