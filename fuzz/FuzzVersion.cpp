// Feeds arbitrary bytes to the reader of the published version file, as the update check
// and the update dialog receive them from the service.

#include "app/UpdateCheck.h"

#include <QByteArray>
#include <QLocale>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QLocale::setDefault(QLocale::c());
    const std::optional<UpdateCheck::Release> release = UpdateCheck::ReadRelease(body);
    const bool newer = UpdateCheck::NewerVersionPublished(body);
    // The start-up decision and the dialog's must agree.
    if (newer != (release && UpdateCheck::IsNewer(release->version)))
        std::abort();
    // And neither may depend on the user's decimal separator.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    if (UpdateCheck::NewerVersionPublished(body) != newer)
        std::abort();
    return 0;
}
