/*
 * Tests the picture cache: the byte form that Encode writes and Decode checks, and the
 * folder-backed lookups that draw an SVG through SkinStyle on a miss and store the result. Decode
 * must accept a file only when it is whole and was made for the given key. The stored-file lookups
 * must ignore files that anyone but the user could have written. The helpers build sample images
 * and hand-edited files whose CRC-32 still matches, so that each case exercises one check.
 */
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/PictureCache.h"
#include "platform/SkinStyle.h"
#include "resources/Pictures.h"

namespace {

// Offsets of the stored form: magic 8, key 32, width and height 4 each, pixels, CRC-32.
constexpr qsizetype WidthAt = 40;
// Pixels follow the two 4-byte sides: 40 + 4 + 4 = 48.
constexpr qsizetype PixelsAt = 48;

// Gives each pixel a distinct, partly transparent colour so that any misplaced pixel fails the
// comparison. Channel values stay in range only while the width is at most 4 and the height at
// most 3 (alpha 100 + 50 * 3 = 250, green 90 * 2 = 180); the tests use 3 by 2.
QImage Sample(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor(40 * x, 90 * y, 200, 100 + 50 * x));
    return image;
}

// A file whose checksum fits its (changed) content, so only the other checks can refuse it.
QByteArray Resealed(QByteArray file)
{
    // The sum covers every byte but the last four and is written little-endian into those four, so
    // the file must already end with the four checksum bytes it replaces.
    const auto sum = static_cast<quint32>(
        ::crc32(0, reinterpret_cast<const Bytef *>(file.constData()), static_cast<uInt>(file.size() - 4)));
    qToLittleEndian<quint32>(sum, file.data() + file.size() - 4);
    return file;
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, which Decode refuses like any other empty
    // input.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Round-trips a 3 by 2 image, then feeds Decode one altered file per case and expects each to be
// refused. Key must give 32 bytes and must differ when only the scale differs.
TEST(PictureCacheTest, StoredFormReadsBackOnlyWholeAndUnderItsKey)
{
    const QByteArray key = PictureCache::Key("<svg/>", 1);
    const QByteArray otherKey = PictureCache::Key("<svg/>", 2);
    ASSERT_EQ(key.size(), 32);
    ASSERT_NE(key, otherKey);
    const QImage image = Sample(3, 2);
    const QByteArray file = PictureCache::Encode(image, key);
    const std::optional<QImage> back = PictureCache::Decode(file, key);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, image);

    // Each change works on its own copy of the sealed file, so edits do not pile up across cases.
    // Without Resealed, a change is caught by the checksum alone.
    const auto changed = [&file](std::function<void(QByteArray &)> change) {
        QByteArray copy = file;
        change(copy);
        return copy;
    };
    // Returns an edit that overwrites the two stored sides in place and leaves the pixel bytes
    // untouched.
    const auto size = [](quint32 width, quint32 height) {
        return [width, height](QByteArray &f) {
            qToLittleEndian<quint32>(width, f.data() + WidthAt);
            qToLittleEndian<quint32>(height, f.data() + WidthAt + 4);
        };
    };
    // A file that is whole in every other respect, so only the bound on the sides refuses it.
    const QByteArray tooWide = [&] {
        // Pixel bytes for MaxSide + 1 pixels of 4 bytes each, plus 4 bytes that Resealed
        // overwrites with the checksum, so the length agrees with the stated sides of (MaxSide +
        // 1) by 1.
        QByteArray f = file.left(PixelsAt) + QByteArray(4 * (PictureCache::MaxSide + 1) + 4, '\0');
        size(PictureCache::MaxSide + 1, 1)(f);
        return Resealed(f);
    }();
    struct Case
    {
        const char *label;
        QByteArray file;
        QByteArray key;
    };
    // 'rows longer than the file' claims 4 by 2 = 32 pixel bytes where the 3 by 2 sample stored
    // 24. 'no width' claims zero width with height 6. 'a pixel changed' keeps the old checksum, so
    // only the CRC-32 can catch it.
    const Case cases[] = {
        {"another key", file, otherKey},
        {"empty", QByteArray(), key},
        {"cut short", file.chopped(1), key},
        {"a byte more", file + '\0', key},
        {"a pixel changed", changed([](QByteArray &f) { f[PixelsAt + 5] = char(f[PixelsAt + 5] ^ 1); }), key},
        {"another magic", Resealed(changed([](QByteArray &f) { f[0] = 'X'; })), key},
        {"no width", Resealed(changed(size(0, 6))), key},
        {"rows longer than the file", Resealed(changed(size(4, 2))), key},
        {"wider than any picture", tooWide, key},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(PictureCache::Decode(c.file, c.key)) << c.label;

    // Encode signals refusal with an empty result; both an image one pixel wider than MaxSide and
    // a 2100 by 2100 image must get it.
    EXPECT_TRUE(PictureCache::Encode(QImage(PictureCache::MaxSide + 1, 1, QImage::Format_ARGB32_Premultiplied), key).isEmpty());
    EXPECT_TRUE(PictureCache::Encode(QImage(2100, 2100, QImage::Format_ARGB32_Premultiplied), key).isEmpty());
}

// The drawing is stored privately on the first call and taken from the folder on later
// ones; a damaged file is drawn again and replaced.
TEST(PictureCacheTest, DrawingIsKeptForALaterStart)
{
    // QTemporaryDir removes everything afterwards. The pictures folder inside it does not exist
    // yet, so the first SvgImage call must create it.
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("pictures"));
    const char *path = Pictures::NoNetworkPicture;
    // The test relies on this exact file name for scale 1 when it overwrites and truncates the
    // stored form.
    const QString stored = folder + QStringLiteral("/nonet@1x.pixels");
    const QImage drawn = SkinStyle::SvgImage(path, 1);

    EXPECT_EQ(PictureCache::SvgImage(folder, path, 1), drawn);
    ASSERT_TRUE(QFileInfo::exists(stored));
    // 0x0077 covers every group and other bit in Qt's permission flags, so the folder must be open
    // to its owner only. The file must carry owner read and write and nothing else.
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0);
    EXPECT_EQ(QFileInfo(stored).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                   | QFileDevice::ReadUser | QFileDevice::WriteUser);

    // What the folder holds is what a later call shows.
    QFile source(QString::fromLatin1(path));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // The key is built from the SVG file's bytes and the scale. It must match the key the cache
    // computes, so that the hand-written marker is taken as the stored drawing.
    const QByteArray key = PictureCache::Key(source.readAll(), 1);
    QImage marker(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    marker.fill(Qt::red);
    {
        QFile file(stored);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(PictureCache::Encode(marker, key));
    }
    // A red marker in place of the drawing proves that the later call reads the file instead of
    // drawing again.
    EXPECT_EQ(PictureCache::SvgImage(folder, path, 1), marker);
    // Drawing on purpose replaces what the folder holds.
    EXPECT_EQ(PictureCache::DrawnSvgImage(folder, path, 1), drawn);
    // DrawnSvgImage must also rewrite the file, so the marker is gone afterwards.
    EXPECT_EQ(PictureCache::Decode(ReadAll(stored), key), drawn);

    // Cutting the file to 100 bytes breaks it. SvgImage must then draw afresh and rewrite the file
    // with the drawing.
    ASSERT_TRUE(QFile::resize(stored, 100));
    EXPECT_EQ(PictureCache::SvgImage(folder, path, 1), drawn);
    EXPECT_EQ(PictureCache::Decode(ReadAll(stored), key), drawn);

    // At scale 2 the image doubles in pixels and carries device pixel ratio 2, both when drawn and
    // when read back from its stored file on the second call.
    const QImage sharp = PictureCache::SvgImage(folder, path, 2);
    EXPECT_EQ(sharp.size(), drawn.size() * 2);
    EXPECT_EQ(sharp.devicePixelRatio(), 2);
    EXPECT_EQ(PictureCache::SvgImage(folder, path, 2).devicePixelRatio(), 2);
}

// A stored picture counts only when nobody but the user can have written it; otherwise
// another user of a shared cache folder would choose what the window shows.
TEST(PictureCacheTest, OnlyWhatTheUserAloneCanHaveWrittenIsRead)
{
    // Each case plants a valid marker file in a fresh private folder, then changes the mode,
    // ownership or link. StoredSvgImage must return the marker only while the folder is the user's
    // alone and the file is a plain file of the user's own.
    const char *path = Pictures::NoNetworkPicture;
    QFile source(QString::fromLatin1(path));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QImage marker(8, 8, QImage::Format_ARGB32_Premultiplied);
    marker.fill(Qt::red);
    const QByteArray planted = PictureCache::Encode(marker, PictureCache::Key(source.readAll(), 1));
    constexpr uid_t Other = 65534;
    // Only root can give a file to another user, so the cases marked needsRoot are skipped and
    // reported for any other user.
    const bool root = ::getuid() == 0;

    struct Case
    {
        const char *what;
        std::function<void(const QString &folder, const QString &file)> change;
        bool read;
        bool needsRoot = false;
    };
    const auto folderMode = [](mode_t mode) {
        return [mode](const QString &folder, const QString &) { ::chmod(QFile::encodeName(folder), mode); };
    };
    const auto givenAway = [](bool folderToo) {
        return [folderToo](const QString &folder, const QString &file) {
            ASSERT_EQ(::chown(QFile::encodeName(folderToo ? folder : file), Other, Other), 0);
        };
    };
    const Case cases[] = {
        {"the user's own, in a private folder", folderMode(0700), true},
        {"a folder others may write in", folderMode(0777), false},
        {"a folder the group may write in", folderMode(0770), false},
        {"a link to the picture",
         [](const QString &, const QString &file) {
             // The picture becomes a symbolic link to the same valid bytes, so only its being a
             // link can make the lookup refuse it.
             QFile::rename(file, file + QStringLiteral(".real"));
             QFile::link(file + QStringLiteral(".real"), file);
         },
         false},
        {"a file of another user", givenAway(false), false, true},
        {"a folder of another user", givenAway(true), false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root) {
            std::printf("skipped \"%s\": only root can give a file to another user\n", c.what);
            continue;
        }
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("pictures"));
        ASSERT_TRUE(QDir().mkdir(folder));
        // mkdir follows the umask, so the mode is set explicitly to make the first case private
        // whatever umask the test runs under.
        ASSERT_EQ(::chmod(QFile::encodeName(folder), 0700), 0);
        const QString file = folder + QStringLiteral("/nonet@1x.pixels");
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(planted);
        }
        c.change(folder, file);
        // StoredSvgImage only reads and does not draw, so a refused file shows as an empty
        // optional and not as a fresh drawing.
        const std::optional<QImage> stored = PictureCache::StoredSvgImage(folder, path, 1);
        EXPECT_EQ(stored.has_value(), c.read);
        if (stored) {
            EXPECT_EQ(*stored, marker);
        }
    }
}

} // namespace
