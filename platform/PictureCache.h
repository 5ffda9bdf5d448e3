#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QtGlobal>

#include <optional>

// SVG pictures drawn once and kept in a folder where a later start finds them: laying out
// the text inside a picture costs more than building a whole window. A file holds one
// picture's pixels under a key of everything that decides them (the drawing, the pixel
// ratio, the Qt version, the installed font families) and a checksum of the whole; a file
// that is damaged, foreign to the key or out of bounds, or that another user could have
// written (the file or folder not the user's own, or the folder writable by others), is
// ignored and the picture drawn again. Every function may run on any thread.
namespace PictureCache {

inline constexpr int MaxSide = 4096;
inline constexpr qint64 MaxFileBytes = 16 << 20;

// The picture of the SVG resource at path for dpr: the stored copy in folder when it is
// valid, otherwise drawn and stored there (privately, replacing the file in one step).
QImage SvgImage(const QString &folder, const char *path, qreal dpr);
// Only the stored copy: nothing when folder holds no valid one.
std::optional<QImage> StoredSvgImage(const QString &folder, const char *path, qreal dpr);
// Drawn now, whatever folder holds, and stored there.
QImage DrawnSvgImage(const QString &folder, const char *path, qreal dpr);

// What decides the pixels of the drawing svg at dpr.
QByteArray Key(const QByteArray &svg, qreal dpr);
// A file's content for image under key; empty when the picture is beyond the bounds.
QByteArray Encode(const QImage &image, const QByteArray &key);
// The picture of a file's content; nothing unless it is whole, under key and in bounds.
std::optional<QImage> Decode(const QByteArray &file, const QByteArray &key);

} // namespace PictureCache
