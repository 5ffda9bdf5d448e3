#pragma once

#include <QByteArray>
#include <QString>

// Removes blanks and control characters (codes 0 to 32) from both ends; every other
// character, wide spaces included, stays.
QString TrimControls(const QString &text);
QByteArray TrimControls(const QByteArray &bytes);
