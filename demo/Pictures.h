#pragma once

#include <QByteArray>
#include <QString>

namespace demo {

// Top advertisement banner, 900 x 70, as PNG: a gradient from one colour to another
// (colour names as "#rrggbb") with a title and a line of text.
QByteArray drawBanner(const QString &title, const QString &text, const QString &from, const QString &to);

// Illustration of a calculator table, 480 x 200, as JPEG. kind: "plate", "pipe",
// "triangle" or "solids"; any other kind draws the caption alone.
QByteArray drawIllustration(const QString &kind, const QString &caption);

} // namespace demo
