/*
 * Turns an SVG resource into pixels and keeps them as a checked file in a cache folder. SvgImage
 * tries StoredSvgImage, which reads the file only through ReadOwnRegularFile and accepts it only
 * when Decode finds the stored key equal to one computed now. Otherwise DrawnSvgImage draws the
 * picture with SkinStyle, and Store writes what Encode makes of it. Key, Encode and Decode share
 * the layout fixed below, so a change to it must reach all three.
 */
#include "platform/PictureCache.h"

#include "platform/RegularFile.h"
#include "platform/SkinStyle.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QSaveFile>
#include <QtEndian>

#include <zlib.h>

#include <cstring>

namespace PictureCache {

namespace {

// magic, key, width, height, pixels (rows of premultiplied ARGB, no padding), CRC-32 of
// everything before it. Integers are little-endian.
constexpr char Magic[8] = {'V', 'K', 'P', 'I', 'C', 'T', '0', '1'};
constexpr qsizetype KeySize = 32;
// 8 magic + 32 key + 4 width + 4 height = 48 bytes before the first pixel row.
constexpr qsizetype HeaderSize = sizeof Magic + KeySize + 8;
constexpr qsizetype ChecksumSize = 4;

quint32 Checksum(const char *data, qsizetype size)
{
    return static_cast<quint32>(::crc32(0, reinterpret_cast<const Bytef *>(data), static_cast<uInt>(size)));
}

QString FileName(const char *path, qreal dpr)
{
    return QFileInfo(QString::fromLatin1(path)).completeBaseName() + QLatin1Char('@') + QString::number(dpr)
           + QStringLiteral("x.pixels");
}

// The drawing's bytes feed Key, so an edited SVG changes the key and the stored file is refused.
QByteArray SvgResource(const char *path)
{
    QFile resource(QString::fromLatin1(path));
    return resource.open(QIODevice::ReadOnly) ? resource.readAll() : QByteArray();
}

void Store(const QString &folder, const QString &fileName, const QByteArray &content)
{
    if (content.isEmpty() || !QDir().mkpath(folder))
        return;
    // The folder is made owner-only even when it already existed, since StoredSvgImage ignores
    // files in a folder others can write.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile file(folder + QLatin1Char('/') + fileName);
    // QSaveFile writes a temporary and commit renames it over the old file; on any failure nothing
    // is committed and the old file stays.
    if (file.open(QIODevice::WriteOnly) && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && file.write(content) == content.size())
        file.commit();
}

} // namespace

QByteArray Key(const QByteArray &svg, qreal dpr)
{
    // A family installed or removed may change the face the text is drawn in.
    const QByteArray families = QFontDatabase::families().join(QLatin1Char('\n')).toUtf8();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QByteArray &part : {svg, QByteArray::number(dpr), QByteArray(qVersion()), families}) {
        // The length prefix keeps parts apart: svg "a1" at dpr 2 hashes "2:a11:2" while svg "a" at
        // dpr 12 hashes "1:a2:12", though both join to "a12".
        hash.addData(QByteArray::number(part.size()) + ':');
        hash.addData(part);
    }
    return hash.result();
}

QByteArray Encode(const QImage &image, const QByteArray &key)
{
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const qsizetype rowBytes = qsizetype(pixels.width()) * 4;
    // A 64×32 picture gives 48 + 256×32 + 4 = 8244 bytes.
    const qsizetype size = HeaderSize + rowBytes * pixels.height() + ChecksumSize;
    // MaxFileBytes is the tighter bound for squares: at 4096×4096 the pixels alone take 64 MiB,
    // four times the 16 MiB limit.
    if (key.size() != KeySize || pixels.isNull() || pixels.width() > MaxSide || pixels.height() > MaxSide
        || size > MaxFileBytes)
        return {};
    QByteArray file(size, Qt::Uninitialized);
    char *out = file.data();
    std::memcpy(out, Magic, sizeof Magic);
    std::memcpy(out + sizeof Magic, key.constData(), KeySize);
    qToLittleEndian<quint32>(static_cast<quint32>(pixels.width()), out + sizeof Magic + KeySize);
    qToLittleEndian<quint32>(static_cast<quint32>(pixels.height()), out + sizeof Magic + KeySize + 4);
    for (int y = 0; y < pixels.height(); ++y) {
        char *row = out + HeaderSize + rowBytes * y;
        const auto *source = reinterpret_cast<const quint32 *>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            qToLittleEndian<quint32>(source[x], row + qsizetype(x) * 4);
    }
    // The checksum covers header and pixels, so Decode refuses a cut or altered file.
    qToLittleEndian<quint32>(Checksum(out, size - ChecksumSize), out + size - ChecksumSize);
    return file;
}

std::optional<QImage> Decode(const QByteArray &file, const QByteArray &key)
{
    if (file.size() < HeaderSize + ChecksumSize || file.size() > MaxFileBytes || key.size() != KeySize)
        return std::nullopt;
    const char *in = file.constData();
    // A file drawn for another drawing, ratio, Qt version or font set carries another key and is
    // refused, so SvgImage draws the picture anew.
    if (std::memcmp(in, Magic, sizeof Magic) != 0 || std::memcmp(in + sizeof Magic, key.constData(), KeySize) != 0)
        return std::nullopt;
    const quint32 width = qFromLittleEndian<quint32>(in + sizeof Magic + KeySize);
    const quint32 height = qFromLittleEndian<quint32>(in + sizeof Magic + KeySize + 4);
    if (width == 0 || height == 0 || width > MaxSide || height > MaxSide)
        return std::nullopt;
    const qsizetype rowBytes = qsizetype(width) * 4;
    // The length must match the header exactly before any pixel is read; the side bound keeps this
    // product in range.
    if (file.size() != HeaderSize + rowBytes * qsizetype(height) + ChecksumSize)
        return std::nullopt;
    if (qFromLittleEndian<quint32>(in + file.size() - ChecksumSize) != Checksum(in, file.size() - ChecksumSize))
        return std::nullopt;
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    for (int y = 0; y < image.height(); ++y) {
        const char *row = in + HeaderSize + rowBytes * y;
        auto *target = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            target[x] = qFromLittleEndian<quint32>(row + qsizetype(x) * 4);
    }
    return image;
}

std::optional<QImage> StoredSvgImage(const QString &folder, const char *path, qreal dpr)
{
    // Another user who can write in the folder could otherwise choose what is shown.
    const std::optional<QByteArray> stored =
        ReadOwnRegularFile(QFile::encodeName(folder), QFile::encodeName(FileName(path, dpr)), MaxFileBytes);
    if (!stored)
        return std::nullopt;
    std::optional<QImage> image = Decode(*stored, Key(SvgResource(path), dpr));
    // The file holds no ratio, so it is set again here to make the image paint at its logical
    // size.
    if (image)
        image->setDevicePixelRatio(dpr);
    return image;
}

QImage DrawnSvgImage(const QString &folder, const char *path, qreal dpr)
{
    QImage image = SkinStyle::SvgImage(path, dpr);
    // Storing is best effort: a failed write changes nothing that is returned, and the next start
    // draws the picture again.
    Store(folder, FileName(path, dpr), Encode(image, Key(SvgResource(path), dpr)));
    return image;
}

QImage SvgImage(const QString &folder, const char *path, qreal dpr)
{
    if (std::optional<QImage> stored = StoredSvgImage(folder, path, dpr))
        return *stored;
    return DrawnSvgImage(folder, path, dpr);
}

} // namespace PictureCache
