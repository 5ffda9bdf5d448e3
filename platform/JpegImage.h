#pragma once

#include <QByteArray>
#include <QImage>

namespace JpegImage {

// Decodes JPEG bytes into an RGB image. Anything that is not a complete, sound JPEG
// picture (other data, truncated or corrupt streams, pictures larger than MaxPixels or
// MaxSide) gives a null image; nothing is thrown.
inline constexpr int MaxSide = 16384;
inline constexpr qint64 MaxPixels = 64LL * 1024 * 1024;

QImage Decode(const QByteArray &bytes);

} // namespace JpegImage
