#include "platform/NumberText.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

struct MaskShape
{
    int minIntDigits = 0;
    int minFracDigits = 0;
    int maxFracDigits = 0;
};

MaskShape ParseMask(const QString &mask)
{
    MaskShape shape;
    const qsizetype dot = mask.indexOf(QLatin1Char('.'));
    const QString intPart = dot < 0 ? mask : mask.left(dot);
    for (const QChar ch : intPart)
        if (ch == QLatin1Char('0'))
            ++shape.minIntDigits;
    if (dot >= 0) {
        for (const QChar ch : mask.mid(dot + 1)) {
            if (ch == QLatin1Char('0')) {
                ++shape.minFracDigits;
                ++shape.maxFracDigits;
            } else if (ch == QLatin1Char('#')) {
                ++shape.maxFracDigits;
            }
        }
    }
    return shape;
}

// Decimal digits of |value| and the position of the decimal point within them, so that
// value = 0.d1d2d3... * 10^pointPos.
struct Decimal
{
    std::string digits;
    int pointPos = 0;
};

Decimal ToDecimal(long double magnitude)
{
    char buf[64];
    // 18 significant digits: every extended value prints back as the decimal it was
    // meant to be (2.675 stays 2.675, not 2.67499...).
    std::snprintf(buf, sizeof buf, "%.17Le", magnitude);
    Decimal d;
    const std::string text(buf);
    const auto ePos = text.find('e');
    for (std::size_t i = 0; i < ePos; ++i)
        if (text[i] >= '0' && text[i] <= '9')
            d.digits.push_back(text[i]);
    d.pointPos = std::stoi(text.substr(ePos + 1)) + 1;
    return d;
}

// Rounds the digits half away from zero so that at most fracDigits remain after the point.
void RoundTo(Decimal &d, int fracDigits)
{
    const int keep = d.pointPos + fracDigits;
    if (keep >= static_cast<int>(d.digits.size()))
        return;
    if (keep < 0) {
        d.digits.assign(1, '0');
        d.pointPos = 1;
        return;
    }
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int i = keep - 1;
        for (; i >= 0; --i) {
            if (d.digits[static_cast<std::size_t>(i)] == '9') {
                d.digits[static_cast<std::size_t>(i)] = '0';
            } else {
                ++d.digits[static_cast<std::size_t>(i)];
                break;
            }
        }
        if (i < 0) {
            d.digits = std::string(1, '1').append(d.digits);
            ++d.pointPos;
        }
    }
}

} // namespace

QString FormatFloat(const QString &mask, long double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");

    const MaskShape shape = ParseMask(mask);
    Decimal d = ToDecimal(std::fabs(value));
    RoundTo(d, shape.maxFracDigits);

    std::string intDigits;
    std::string fracDigits;
    for (int i = 0; i < static_cast<int>(d.digits.size()); ++i) {
        if (i < d.pointPos)
            intDigits.push_back(d.digits[static_cast<std::size_t>(i)]);
        else
            fracDigits.push_back(d.digits[static_cast<std::size_t>(i)]);
    }
    if (d.pointPos > static_cast<int>(d.digits.size()))
        intDigits.append(static_cast<std::size_t>(d.pointPos) - d.digits.size(), '0');
    if (d.pointPos < 0)
        fracDigits.insert(0, static_cast<std::size_t>(-d.pointPos), '0');
    if (static_cast<int>(fracDigits.size()) > shape.maxFracDigits)
        fracDigits.resize(static_cast<std::size_t>(shape.maxFracDigits));

    const auto firstNonZero = intDigits.find_first_not_of('0');
    intDigits = firstNonZero == std::string::npos ? std::string() : intDigits.substr(firstNonZero);
    if (static_cast<int>(intDigits.size()) < shape.minIntDigits)
        intDigits.insert(0, static_cast<std::size_t>(shape.minIntDigits) - intDigits.size(), '0');
    while (static_cast<int>(fracDigits.size()) > shape.minFracDigits && !fracDigits.empty()
           && fracDigits.back() == '0')
        fracDigits.pop_back();
    if (static_cast<int>(fracDigits.size()) < shape.minFracDigits)
        fracDigits.append(static_cast<std::size_t>(shape.minFracDigits) - fracDigits.size(), '0');

    const bool isZero = intDigits.find_first_not_of('0') == std::string::npos
                        && fracDigits.find_first_not_of('0') == std::string::npos;
    QString out;
    if (value < 0 && !isZero)
        out += QLatin1Char('-');
    out += QString::fromLatin1(intDigits.data(), static_cast<qsizetype>(intDigits.size()));
    if (!fracDigits.empty()) {
        out += QLocale().decimalPoint();
        out += QString::fromLatin1(fracDigits.data(), static_cast<qsizetype>(fracDigits.size()));
    }
    return out;
}

long double ReadNumber(const QString &text)
{
    return ReadNumber(text, QLocale().decimalPoint());
}

QChar HalfWidthNumberChar(QChar ch)
{
    // The full-width forms of the ASCII characters lie 0xFEE0 above them.
    constexpr char16_t FullWidthOffset = 0xFEE0;
    const char16_t ascii = static_cast<char16_t>(ch.unicode() - FullWidthOffset);
    if ((ascii >= u'0' && ascii <= u'9') || ascii == u'.' || ascii == u'-')
        return QChar(ascii);
    return ch;
}

long double ReadNumber(const QString &text, const QString &separator)
{
    QString halfWidth = text;
    for (QChar &ch : halfWidth)
        ch = HalfWidthNumberChar(ch);
    const QString trimmed = halfWidth.trimmed();
    std::string ascii;
    bool sawDigit = false;
    bool sawPoint = false;
    bool sawExponent = false;
    qsizetype i = 0;
    auto takeSign = [&] {
        if (i < trimmed.size() && (trimmed[i] == QLatin1Char('+') || trimmed[i] == QLatin1Char('-'))) {
            if (trimmed[i] == QLatin1Char('-'))
                ascii.push_back('-');
            ++i;
        }
    };
    takeSign();
    while (i < trimmed.size()) {
        const QChar ch = trimmed[i];
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) {
            ascii.push_back(static_cast<char>(ch.unicode()));
            sawDigit = true;
            ++i;
        } else if (!sawPoint && !sawExponent && !separator.isEmpty()
                   && QStringView(trimmed).mid(i).startsWith(separator)) {
            ascii.push_back('.');
            sawPoint = true;
            i += separator.size();
        } else if (!sawExponent && sawDigit && (ch == QLatin1Char('e') || ch == QLatin1Char('E'))) {
            ascii.push_back('e');
            sawExponent = true;
            sawDigit = false;
            ++i;
            takeSign();
        } else {
            return 0;
        }
    }
    if (!sawDigit)
        return 0;
    long double value = 0;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (ec != std::errc() || end != ascii.data() + ascii.size())
        return 0;
    return value;
}
