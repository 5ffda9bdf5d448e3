#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Scrambler for the proxy password kept in the settings store. The stored form is
// upper-case hexadecimal text, two digits per scrambled byte. Text is converted to
// and from bytes as UTF-8, the platform's code page.
namespace EncPass {

// The three 16-bit constants come from the build (CMake cache variables), so that
// every reader and writer of one build shares them.
quint16 StartKey();
quint16 Multiplier();
quint16 Addend();

QString EncryptPassword(const QString &clear, quint16 startKey);
QString DecryptPassword(const QString &hex, quint16 startKey);

// Byte-level forms of the two above, without the hexadecimal step.
QByteArray ScrambleBytes(const QByteArray &clear, quint16 startKey);
QByteArray UnscrambleBytes(const QByteArray &stored, quint16 startKey);

QString StrToHex(const QByteArray &bytes);
// Lenient: any text decodes to some bytes; an odd last character is ignored.
QByteArray HexToStr(const QString &text);
// The code of c minus 48 for a decimal digit, otherwise minus 55; never an error.
int HexCharValue(char c);

} // namespace EncPass
