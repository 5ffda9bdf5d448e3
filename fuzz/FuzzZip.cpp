// Unpacks arbitrary bytes as a ZIP archive into a folder inside a scratch root and checks
// that nothing lands outside that folder, no link or special file is made, no file carries
// setuid, setgid or sticky bits or lacks owner read and write, the bound holds, and an
// archive that is refused leaves the folder empty.

#include "platform/ZipExtract.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const ZipExtract::Limits Bounds{1 << 20, 64};

QString ScratchRoot()
{
    static const QString root = [] {
        QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/fuzz_zip-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return QString::fromLocal8Bit(pattern);
    }();
    static const bool cleanUp = std::atexit([] { QDir(ScratchRoot()).removeRecursively(); }) == 0;
    Q_UNUSED(cleanUp);
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString root = ScratchRoot();
    const QString dest = root + QStringLiteral("/data");
    QDir(dest).removeRecursively();
    if (!QDir().mkpath(dest))
        std::abort();

    const QByteArray archive(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const ZipExtract::Outcome outcome = ZipExtract::ExtractBytes(archive, dest, Bounds);

    qint64 total = 0;
    int files = 0;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path != dest && !path.startsWith(dest + QLatin1Char('/')))
            __builtin_trap();
        if (path == dest)
            continue;
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            __builtin_trap();
        if (S_ISDIR(st.st_mode))
            continue;
        if (!S_ISREG(st.st_mode) || (st.st_mode & 07000) != 0 || (st.st_mode & 0600) != 0600)
            __builtin_trap();
        total += st.st_size;
        ++files;
    }
    if (total > Bounds.maxTotalBytes || files > Bounds.maxEntries)
        __builtin_trap();
    if (outcome.result != ZipExtract::Result::Extracted && files != 0)
        __builtin_trap();
    return 0;
}
