#pragma once

#include <QString>

// Number formatting and reading as the calculators show and take numbers: masks of the
// kind "0.###", "0.00" or "0" and the decimal separator of the user's locale (QLocale()).

// Formats value with a mask made of an integer part ("0" digits always shown, "#" digits
// only when needed), optionally "." and a fraction part of "0" (always shown) followed by
// "#" (shown when not zero). Rounds half away from zero on the value's decimal digits (18
// significant digits), never prints "-0", no digit grouping. Infinities and NaN give
// "INF", "-INF" and "NAN".
QString FormatFloat(const QString &mask, long double value);

// Reads a decimal number written with the locale's decimal separator, optional sign and
// exponent, surrounding blanks ignored. Empty, malformed or out-of-range text gives 0.
// Digits, point and minus typed full-width count as their ASCII forms.
long double ReadNumber(const QString &text);
// The same with a decimal separator of the caller's choosing instead of the locale's.
long double ReadNumber(const QString &text, const QString &separator);

// The ASCII form of a digit, point or minus typed full-width ("２", "．", "－"), as a Chinese
// input method gives them in its full-width mode; any other character as it is.
QChar HalfWidthNumberChar(QChar ch);
