// Feeds arbitrary file contents to the reader of stored pictures. The key is taken from
// the input itself, so the fuzzer reaches past the key check; a file that reads as a
// picture stores back as exactly the same bytes.

#include "platform/PictureCache.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray file(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QByteArray key = file.mid(8, 32).leftJustified(32, '\0');
    const std::optional<QImage> image = PictureCache::Decode(file, key);
    if (image && PictureCache::Encode(*image, key) != file)
        __builtin_trap();
    return 0;
}
