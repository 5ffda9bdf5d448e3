#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Unpacks a ZIP archive into a folder that the archive's author does not control the
// shape of: only regular files are written, every name stays inside the folder, and the
// entry count and the unpacked size are bounded. Either every accepted entry is written or
// (bound broken, unreadable or damaged archive, write failure) none is: each file is first
// inflated to a temporary name in the folder and renamed over its namesake at the end.
namespace ZipExtract {

struct Limits
{
    qint64 maxTotalBytes = qint64(64) << 20;
    int maxEntries = 1000;
    // Folders one entry's name may pass through: each is made on disk, so without a bound
    // a small archive of long names leaves millions of them.
    int maxDepth = 16;
};

enum class Result {
    Extracted,   // the accepted entries were written (possibly none)
    NotZip,      // the archive cannot be read as ZIP
    TooLarge,    // too many entries, or more bytes than the bound (declared or inflated)
    Damaged,     // an entry could not be inflated (bad data, checksum, unknown method)
    WriteFailed, // the folder could not take a file
};

struct Outcome
{
    Result result = Result::NotZip;
    // Relative names written, in archive order.
    QStringList written;
    // Entries left out: links, directories and other non-regular entries, encrypted
    // entries, names that would leave the folder, pass through a link or go deeper than
    // the bound.
    QStringList skipped;
};

Outcome ExtractFile(const QString &archivePath, const QString &destDir, const Limits &limits = {});
Outcome ExtractBytes(const QByteArray &archive, const QString &destDir, const Limits &limits = {});

// The components of an entry name when it is a relative path that stays below the folder
// ("a/./b" gives a, b); nothing for an absolute name, any "..", a backslash or an empty name.
std::optional<QStringList> SafeRelativePath(const QString &entryName);

// The mode a written file gets from the mode stored with its entry: permission bits only
// (never setuid, setgid or sticky), always readable and writable by the owner.
unsigned FileMode(unsigned storedMode);

} // namespace ZipExtract
