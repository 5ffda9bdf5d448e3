/*
 * Extracts in two passes over the archive. The first pass stats every entry, skips names that are
 * unsafe, too deep, encrypted or not regular files, and adds up the declared sizes against the
 * bound. The second inflates each accepted entry into a temporary file in the destination and
 * counts the real bytes. Only when every inflation succeeded are the temporaries renamed onto
 * their final paths, with missing folders created on the way, and TempFiles removes any temporary
 * left unrenamed when Extract returns. ExtractFile and ExtractBytes only open the archive, from a
 * path or from a buffer, and share Extract.
 */
#include "platform/ZipExtract.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <zip.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

namespace ZipExtract {

namespace {

// File-type field of a Unix st_mode, and its value for a regular file. Unix packers keep st_mode
// in the upper 16 bits of the external attributes.
constexpr unsigned TypeMask = 0170000;
constexpr unsigned RegularType = 0100000;
// MS-DOS directory attribute bit in the low byte. It is used for archives made on other systems.
constexpr unsigned DosDirectory = 0x10;
// Files of archives made elsewhere carry no Unix mode.
constexpr unsigned PlainFileMode = 0644;

// zip_discard closes the archive without writing anything back, which suits an archive opened
// read-only.
struct ArchiveCloser
{
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser
{
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

// An accepted entry between the passes. It holds the index, the name reported back, the checked
// path components, the mode to apply, the size the archive claims if it gives one, and the
// temporary file the entry was inflated into.
struct Planned
{
    zip_uint64_t index = 0;
    QString name;
    QStringList parts;
    unsigned mode = PlainFileMode;
    std::optional<zip_uint64_t> declaredSize;
    QString tempPath;
};

// Removes the temporary files of an unpack that did not finish.
class TempFiles
{
public:
    ~TempFiles()
    {
        for (const QString &path : m_paths)
            QFile::remove(path);
    }
    void add(const QString &path) { m_paths.append(path); }
    // Called once a temporary has been renamed into place, so the destructor does not delete the
    // finished file.
    void release(const QString &path) { m_paths.removeOne(path); }

private:
    QStringList m_paths;
};

// Whether an entry is a regular file, and the mode stored with it.
bool RegularEntry(zip_t *archive, zip_uint64_t index, const QString &name, unsigned &mode)
{
    // A trailing slash marks a directory entry, whatever its attributes say.
    if (name.endsWith(QLatin1Char('/')))
        return false;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // An entry whose attributes cannot be read counts as not regular and is skipped.
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0)
        return false;
    if (opsys == ZIP_OPSYS_UNIX) {
        // For example, stored attributes 0100755 << 16 shift back to 0100755, whose type is
        // 0100000 and whose permissions are 0755.
        const unsigned stored = attributes >> 16;
        const unsigned type = stored & TypeMask;
        // Some packers store the permission bits alone.
        if (type != RegularType && type != 0)
            return false;
        // A stored 0100444 becomes 0644 here, because owner read and write are always added.
        mode = FileMode(stored);
        return true;
    }
    if (attributes & DosDirectory)
        return false;
    mode = FileMode(PlainFileMode);
    return true;
}

// A directory on the way to an entry: it must be a real directory (never a link), and is
// created when missing.
bool PrepareDirectory(const QString &path)
{
    const QFileInfo info(path);
    // Checked before exists(): isDir follows links, so a link to a directory would otherwise pass
    // and let writes leave the folder.
    if (info.isSymLink())
        return false;
    if (info.exists())
        return info.isDir();
    // mkdir makes a single level, which is why Extract walks the components in order. New folders
    // are owner-only.
    return QDir().mkdir(path) && QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                 | QFileDevice::ExeOwner);
}

Result Inflate(zip_t *archive, Planned &entry, const QString &destDir, qint64 &total, const Limits &limits,
               TempFiles &temps)
{
    // The temporary lives in the destination folder, so the later rename stays within one file
    // system.
    QTemporaryFile temp(destDir + QStringLiteral("/.unpack-XXXXXX"));
    // The file must outlive this function. TempFiles, not QTemporaryFile, removes it when the
    // unpack does not finish.
    temp.setAutoRemove(false);
    if (!temp.open())
        return Result::WriteFailed;
    entry.tempPath = temp.fileName();
    // Registered before any read, so every early return below still leaves the file for TempFiles
    // to remove.
    temps.add(entry.tempPath);

    const Entry file(zip_fopen_index(archive, entry.index, 0));
    if (!file)
        return Result::Damaged;
    std::array<char, 65536> buffer;
    zip_uint64_t entryBytes = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
        if (n < 0)
            return Result::Damaged;
        if (n == 0)
            break;
        entryBytes += static_cast<zip_uint64_t>(n);
        // total is shared by all entries, so the bound covers the whole archive, not each file.
        total += n;
        // The declared sizes are only a claim; the inflated bytes are what counts.
        if (total > limits.maxTotalBytes)
            return Result::TooLarge;
        // Reading stops as soon as an entry passes its declared size, without inflating the rest
        // of the stream.
        if (entry.declaredSize && entryBytes > *entry.declaredSize)
            return Result::Damaged;
        if (temp.write(buffer.data(), n) != n)
            return Result::WriteFailed;
    }
    if (entry.declaredSize && entryBytes != *entry.declaredSize)
        return Result::Damaged;
    // The flush moves Qt's buffered bytes to the descriptor. fchmod then sets the mode on that
    // open descriptor, not on a path.
    if (!temp.flush() || ::fchmod(temp.handle(), entry.mode) != 0)
        return Result::WriteFailed;
    temp.close();
    return Result::Extracted;
}

Outcome Extract(zip_t *archive, const QString &destDirIn, const Limits &limits)
{
    Outcome outcome;
    // Cleaned so that components can be joined with one slash to a folder with no trailing slash
    // or dot segments.
    const QString destDir = QDir::cleanPath(destDirIn);
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) {
        outcome.result = Result::NotZip;
        return outcome;
    }
    if (count > limits.maxEntries) {
        outcome.result = Result::TooLarge;
        return outcome;
    }

    std::vector<Planned> planned;
    qint64 declaredTotal = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, i, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) {
            outcome.result = Result::Damaged;
            return outcome;
        }
        const QString name = QString::fromUtf8(stat.name);
        Planned entry;
        entry.index = i;
        entry.name = name;
        const std::optional<QStringList> parts = SafeRelativePath(name);
        const bool encrypted = (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE;
        // parts holds the folders plus the file name, so size - 1 counts the folders. For example,
        // "a/b/c.txt" passes through 2.
        const bool tooDeep = parts && parts->size() - 1 > limits.maxDepth;
        // RegularEntry is asked only when the cheaper checks pass, and it fills entry.mode only
        // for a regular file. A skipped entry does not fail the run.
        if (!parts || tooDeep || encrypted || !RegularEntry(archive, i, name, entry.mode)) {
            outcome.skipped.append(name);
            continue;
        }
        entry.parts = *parts;
        if (stat.valid & ZIP_STAT_SIZE) {
            entry.declaredSize = stat.size;
            const auto bound = static_cast<zip_uint64_t>(limits.maxTotalBytes);
            // Each claim is clamped to bound + 1 before it is added, so one huge claim cannot
            // overflow the sum yet still breaks the bound. With the default 64 MiB, a claim of
            // 2^63 adds 67108865 and fails at once.
            declaredTotal += static_cast<qint64>(std::min(stat.size, bound + 1));
            if (declaredTotal > limits.maxTotalBytes) {
                outcome.result = Result::TooLarge;
                // A broken bound means nothing is written, so the skip list is emptied and only
                // the failure is reported.
                outcome.skipped.clear();
                return outcome;
            }
        }
        planned.push_back(std::move(entry));
    }

    TempFiles temps;
    qint64 total = 0;
    for (Planned &entry : planned) {
        // Every entry is inflated before any is renamed, so a failure here leaves the
        // destination's existing files untouched. TempFiles removes the temporaries made so far.
        const Result result = Inflate(archive, entry, destDir, total, limits, temps);
        if (result != Result::Extracted) {
            outcome.result = result;
            outcome.skipped.clear();
            return outcome;
        }
    }

    // Every entry inflated within the bounds: now they replace their namesakes.
    for (Planned &entry : planned) {
        QString path = destDir;
        bool reachable = true;
        // Folders are checked and created from the top down. One that is a link or a plain file
        // makes the entry unreachable and stops the walk.
        for (qsizetype k = 0; k + 1 < entry.parts.size() && reachable; ++k) {
            path += QLatin1Char('/') + entry.parts[k];
            reachable = PrepareDirectory(path);
        }
        // last() is the file name. SafeRelativePath never returns an empty list.
        path += QLatin1Char('/') + entry.parts.last();
        // rename() replaces a link at the target itself, never what it points to.
        if (reachable && std::rename(QFile::encodeName(entry.tempPath).constData(),
                                     QFile::encodeName(path).constData()) == 0) {
            // Released only after a successful rename, so the temporary of a failed rename is
            // removed with the rest.
            temps.release(entry.tempPath);
            outcome.written.append(entry.name);
        } else {
            // An unreachable entry or a failed rename only skips that entry. The run as a whole
            // still reports Extracted.
            outcome.skipped.append(entry.name);
        }
    }
    outcome.result = Result::Extracted;
    return outcome;
}

} // namespace

std::optional<QStringList> SafeRelativePath(const QString &entryName)
{
    // Backslashes are refused outright rather than read as separators.
    if (entryName.isEmpty() || entryName.startsWith(QLatin1Char('/')) || entryName.contains(QLatin1Char('\\')))
        return std::nullopt;
    QStringList parts;
    for (const QString &part : entryName.split(QLatin1Char('/'))) {
        // Empty and "." segments are dropped, so "a//b/" gives a, b.
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return std::nullopt;
        parts.append(part);
    }
    // A name made only of "." and slashes, such as "./", leaves nothing to write.
    if (parts.isEmpty())
        return std::nullopt;
    return parts;
}

unsigned FileMode(unsigned storedMode)
{
    // For example, stored 04755 gives 0755 with setuid dropped, and stored 0 gives 0600.
    return (storedMode & 0777u) | 0600u;
}

Outcome ExtractFile(const QString &archivePath, const QString &destDir, const Limits &limits)
{
    // libzip takes an empty file for an empty archive; it is no ZIP archive.
    if (QFileInfo(archivePath).size() == 0)
        return Outcome{Result::NotZip, {}, {}};
    int error = 0;
    // ZIP_CHECKCONS has libzip check the archive's consistency when opening it. ZIP_RDONLY means
    // the archive is only read.
    const Archive archive(zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive)
        return Outcome{Result::NotZip, {}, {}};
    return Extract(archive.get(), destDir, limits);
}

Outcome ExtractBytes(const QByteArray &bytes, const QString &destDir, const Limits &limits)
{
    if (bytes.isEmpty())
        return Outcome{Result::NotZip, {}, {}};
    zip_error_t error;
    zip_error_init(&error);
    // Passing 0 for freep leaves the bytes owned by the QByteArray, which lives through the
    // Extract call below.
    zip_source_t *source = zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &error);
    Archive archive(source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr);
    // The libzip error is only needed by the calls above. The Outcome carries no libzip detail.
    zip_error_fini(&error);
    if (!archive) {
        // Without an archive the source still belongs to us.
        if (source)
            zip_source_free(source);
        return Outcome{Result::NotZip, {}, {}};
    }
    return Extract(archive.get(), destDir, limits);
}

} // namespace ZipExtract
