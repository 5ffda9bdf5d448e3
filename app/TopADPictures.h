#pragma once

#include <QImage>
#include <QMutex>
#include <QString>

#include <functional>
#include <unordered_map>

// A top picture of the data folder: a null image when the file is missing, larger than
// 8 MiB or 4096 pixels a side, or no PNG.
QImage ReadTopADPicture(const QString &path);

// The top pictures, each decoded once. Unpacking the archive again may replace a picture,
// so one is decoded again whenever its file changed: another file under the name, another
// size, or another modification or status-change time. What is kept stays within a bound of
// memory and of entries; the picture used longest ago goes first. A picture larger than the
// whole bound is decoded at each use. Any thread may call it.
class TopADPictureCache
{
public:
    using Decoder = std::function<QImage(const QString &path)>;
    static constexpr qint64 DefaultMaxBytes = 32 << 20;
    static constexpr std::size_t MaxEntries = 1024;

    explicit TopADPictureCache(Decoder decode = &ReadTopADPicture, qint64 maxBytes = DefaultMaxBytes);

    // The picture in the file at path; a null image when the decoder gives none. While the
    // file is unchanged and kept, the same image comes back (the same cacheKey()).
    QImage picture(const QString &path);
    qint64 keptBytes() const;

private:
    struct FileIdentity
    {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modified = 0; // nanoseconds
        qint64 changed = 0;  // nanoseconds
        bool operator==(const FileIdentity &) const = default;
    };
    struct Entry
    {
        FileIdentity identity;
        QImage image;
        quint64 lastUse = 0;
    };

    static bool IdentityOf(const QString &path, FileIdentity &identity);
    void drop(const QString &path);
    void keep(const QString &path, const FileIdentity &identity, const QImage &image);

    Decoder m_decode;
    qint64 m_maxBytes;
    mutable QMutex m_mutex;
    std::unordered_map<QString, Entry> m_entries;
    qint64 m_bytes = 0;
    quint64 m_uses = 0;
};
