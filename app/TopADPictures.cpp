/*
 * Decodes PNG pictures from files, refusing oversized files or dimensions, and caches the decoded
 * images by path. Each cached image is checked against the file's stat identity: device, inode,
 * size, and modification and status-change times in nanoseconds. picture() reads that identity
 * before taking the lock. On an exact match it returns the kept image; otherwise it drops the
 * entry, decodes through the injected decoder and hands the result to keep(). keep() evicts the
 * least recently used entries until both the byte bound and the entry bound hold. One mutex guards
 * the entries, the byte total and the use counter, and the decoder runs while it is held.
 */
#include "app/TopADPictures.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutexLocker>

#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace {

// 8 << 20 is 8,388,608 bytes. The file size is checked before QImageReader opens the file.
constexpr qint64 MaxPictureBytes = 8 << 20;
constexpr int MaxPictureSide = 4096;

qint64 Nanoseconds(const timespec &time)
{
    // For example, tv_sec 2 and tv_nsec 5 give 2,000,000,005.
    return static_cast<qint64>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

QImage ReadTopADPicture(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > MaxPictureBytes)
        return {};
    // The format is fixed to PNG, so a file in another format reads as a null image.
    QImageReader reader(path, "png");
    // Only the header is read here. The dimensions are rejected before read() allocates the
    // pixels, and an unreadable header gives an invalid size.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > MaxPictureSide || size.height() > MaxPictureSide)
        return {};
    return reader.read();
}

TopADPictureCache::TopADPictureCache(Decoder decode, qint64 maxBytes)
    : m_decode(std::move(decode)), m_maxBytes(maxBytes)
{
}

bool TopADPictureCache::IdentityOf(const QString &path, FileIdentity &identity)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.size = status.st_size;
    identity.modified = Nanoseconds(status.st_mtim);
    // The status-change time also moves on a chmod or on a rewrite that restores the modification
    // time.
    identity.changed = Nanoseconds(status.st_ctim);
    return true;
}

QImage TopADPictureCache::picture(const QString &path)
{
    // Taken before the file is read: a change while it is read shows at the next use.
    FileIdentity identity;
    const bool exists = IdentityOf(path, identity);
    QMutexLocker lock(&m_mutex);
    const auto found = m_entries.find(path);
    // A hit counts as a use, making the entry the most recent one for eviction.
    if (exists && found != m_entries.end() && found->second.identity == identity) {
        found->second.lastUse = ++m_uses;
        return found->second.image;
    }
    // The stale entry is dropped even when the file is now missing, so its bytes stop counting.
    drop(path);
    if (!exists)
        return {};
    // A null result is kept too, with 0 bytes, so an unchanged unreadable file is not decoded
    // again.
    const QImage image = m_decode(path);
    keep(path, identity, image);
    return image;
}

qint64 TopADPictureCache::keptBytes() const
{
    QMutexLocker lock(&m_mutex);
    return m_bytes;
}

void TopADPictureCache::drop(const QString &path)
{
    const auto found = m_entries.find(path);
    if (found == m_entries.end())
        return;
    m_bytes -= found->second.image.sizeInBytes();
    m_entries.erase(found);
}

void TopADPictureCache::keep(const QString &path, const FileIdentity &identity, const QImage &image)
{
    const qint64 bytes = image.sizeInBytes();
    if (bytes > m_maxBytes)
        return;
    // Example: bound 32 MiB, 30 MiB kept and a 4 MiB image arriving gives 34 > 32. The least
    // recently used entry goes, and the loop repeats until the image fits.
    while (!m_entries.empty() && (m_bytes + bytes > m_maxBytes || m_entries.size() >= MaxEntries)) {
        const auto oldest = std::min_element(m_entries.begin(), m_entries.end(), [](const auto &a, const auto &b) {
            return a.second.lastUse < b.second.lastUse;
        });
        m_bytes -= oldest->second.image.sizeInBytes();
        m_entries.erase(oldest);
    }
    // The path is never present here, since picture() dropped it, so m_bytes counts each image
    // once.
    m_entries[path] = Entry{identity, image, ++m_uses};
    m_bytes += bytes;
}
