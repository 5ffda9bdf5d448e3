#pragma once

#include <QByteArray>
#include <QImage>

namespace JpegImage {

// Decodes JPEG bytes into an RGB image. Anything that is not a complete, sound JPEG
// picture (other data, truncated or corrupt streams, pictures larger than MaxPixels or
// MaxSide, progressive pictures with more scans than their size allows) gives a null
// image; nothing is thrown. The bounds keep any picture's decoding well under a second.
inline constexpr int MaxSide = 16384;
inline constexpr qint64 MaxPixels = 40'000'000;
// Each scan of a progressive picture walks the whole picture again: the scans are
// bounded by count and by scans times pixels.
inline constexpr int MaxScans = 100;
inline constexpr qint64 MaxScanPixels = 1'000'000'000;

QImage Decode(const QByteArray &bytes);

} // namespace JpegImage
