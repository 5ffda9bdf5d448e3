// Reads arbitrary text as the advertisement configuration: the picture count and the
// picture addresses must never fail, and an address is only ever found in a configuration
// that counts at least one picture.

#include "app/ADContent.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QStringList config =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)).split(lineBreak);
    const int count = ADContent::TopADCount(config);
    if (count < 0)
        __builtin_trap();
    for (int n = 0; n <= 4; ++n) {
        const QString url = ADContent::TopADUrl(config, n);
        if (!url.isEmpty() && count == 0)
            __builtin_trap();
    }
    return 0;
}
