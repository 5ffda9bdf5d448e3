// Feeds arbitrary bytes to the JPEG decoder: it gives a null image or one within its
// bounds, and never crashes or hangs.

#include "platform/JpegImage.h"

#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QImage image = JpegImage::Decode(bytes);
    if (image.isNull())
        return 0;
    if (image.width() > JpegImage::MaxSide || image.height() > JpegImage::MaxSide
        || static_cast<qint64>(image.width()) * image.height() > JpegImage::MaxPixels
        || image.format() != QImage::Format_RGB888)
        __builtin_trap();
    return 0;
}
