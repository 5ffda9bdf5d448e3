/*
 * Tests ZipExtract, which unpacks a ZIP archive, given as bytes or as a file, into a destination
 * folder and returns an Outcome holding a Result plus the entry names it wrote and skipped. The
 * name and mode rules are checked first as plain functions. The fixture tests build archives in
 * memory with ZipBuilder, unpack them into the folder data under a temporary root, and compare the
 * whole tree under that root, so any write beside or above the destination fails the comparison.
 * Breaking a bound on size, entry count or depth, and damaged data, must leave the folder as it
 * was.
 */
#include "platform/ZipExtract.h"

#include "ZipBuilder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

namespace {

using ZipExtract::Result;

// A temporary root with the destination folder "data" inside it, so that anything written
// beside or above the destination shows up.
class ZipExtractTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // QTemporaryDir removes the root and everything under it when the fixture is destroyed, so
        // each test starts from an empty data folder.
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir(m_root.path()).mkdir(QStringLiteral("data")));
    }

    QString dest() const { return m_root.filePath(QStringLiteral("data")); }
    QString inDest(const QString &name) const { return dest() + QLatin1Char('/') + name; }

    // Every path below the root, relative to it, links not followed.
    QStringList tree() const
    {
        QStringList paths;
        // Hidden and System also list dot-files and broken links. Without FollowSymlinks a link is
        // listed as one entry and its target is not walked, so a planted link shows up as a single
        // path.
        QDirIterator it(m_root.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << QDir(m_root.path()).relativeFilePath(it.next());
        // Sorting makes the comparison independent of the order in which the directory is walked.
        paths.sort();
        return paths;
    }

    static QByteArray read(const QString &path)
    {
        QFile file(path);
        // A file that cannot be opened reads as "<missing>", so any expectation of real content
        // fails instead of matching an empty read.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    static unsigned mode(const QString &path)
    {
        struct stat st {};
        // lstat describes the entry itself, never a link's target. The mode includes the file type
        // bits, so a regular 0755 file reads as 0100755, and 0 means the path is absent.
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
    }

    QTemporaryDir m_root;
};

TEST(ZipExtractNames, OnlyRelativeNamesThatStayBelowTheFolder)
{
    // parts holds the path components the name splits into, or nullopt where the name must be
    // refused.
    struct Case { const char *name; std::optional<QStringList> parts; };
    // Empty components and "." are dropped, so "./a//b" gives a and b. Any "..", a leading slash,
    // a backslash, or a name with no component left is refused, while "..." is an ordinary name.
    const Case cases[] = {
        {"AD1.png", QStringList{"AD1.png"}},
        {"sub/AD2.png", QStringList{"sub", "AD2.png"}},
        {"./a//b", QStringList{"a", "b"}},
        {"a/../b", std::nullopt},
        {"../x", std::nullopt},
        {"..", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"..\\x", std::nullopt},
        {"a\\b", std::nullopt},
        {"", std::nullopt},
        {"./", std::nullopt},
        {"...", QStringList{"..."}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZipExtract::SafeRelativePath(QString::fromUtf8(c.name)), c.parts) << c.name;
}

TEST(ZipExtractNames, ModesKeepPermissionsOnlyAndStayOwnerWritable)
{
    struct Case { unsigned stored; unsigned mode; };
    // The stored value carries file type and special bits above the permissions. Only the low 0777
    // bits survive, and owner read and write are always added: 0104755 gives 0755, 0100000 gives
    // 0600, and 0100070 gives 0670.
    const Case cases[] = {{0100644, 0644}, {0100755, 0755}, {0104755, 0755}, {0102755, 0755},
                          {0101777, 0777}, {0100000, 0600}, {0100444, 0644}, {0100070, 0670}};
    for (const Case &c : cases)
        EXPECT_EQ(ZipExtract::FileMode(c.stored), c.mode) << std::oct << c.stored;
}

TEST_F(ZipExtractTest, WritesRegularFilesWithTheirModesAndReplacesNamesakes)
{
    // An existing file with an entry's name must be overwritten with the new content.
    QFile old(inDest(QStringLiteral("AD1.png")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old picture");
    old.close();

    // AD1.png carries a setuid bit that must be stripped, AD2.png is owner-read-only and must gain
    // owner write, and dos.txt has no stored mode at all.
    const QByteArray archive = ZipBuilder()
                                   .file(QStringLiteral("ADConfig.XML"), "<ADConfig/>")
                                   .file(QStringLiteral("AD1.png"), "new picture", 0104755)
                                   .file(QStringLiteral("AD2.png"), "second", 0100400)
                                   .file(QStringLiteral("dos.txt"), "no unix mode", 0)
                                   .directory(QStringLiteral("sub/"))
                                   .file(QStringLiteral("sub/deep.txt"), "deep")
                                   .bytes();
    const ZipExtract::Outcome outcome = ZipExtract::ExtractBytes(archive, dest());
    EXPECT_EQ(outcome.result, Result::Extracted);
    EXPECT_EQ(outcome.written,
              (QStringList{"ADConfig.XML", "AD1.png", "AD2.png", "dos.txt", "sub/deep.txt"}));
    // A bare directory entry is reported as skipped, yet the folder sub still appears because
    // sub/deep.txt needs it.
    EXPECT_EQ(outcome.skipped, QStringList{"sub/"});
    EXPECT_EQ(read(inDest(QStringLiteral("AD1.png"))), "new picture");
    EXPECT_EQ(read(inDest(QStringLiteral("sub/deep.txt"))), "deep");
    EXPECT_EQ(mode(inDest(QStringLiteral("AD1.png"))), 0100755u);
    EXPECT_EQ(mode(inDest(QStringLiteral("AD2.png"))), 0100600u);
    // With no stored mode the file gets 0644, not the 0600 that FileMode gives for a mode without
    // permission bits.
    EXPECT_EQ(mode(inDest(QStringLiteral("dos.txt"))), 0100644u);
    EXPECT_EQ(tree(), (QStringList{"data", "data/AD1.png", "data/AD2.png", "data/ADConfig.XML", "data/dos.txt",
                                   "data/sub", "data/sub/deep.txt"}));
}

TEST_F(ZipExtractTest, NothingLandsOutsideTheFolder)
{
    // A link that an earlier unpack could never have made, planted to lead out.
    ASSERT_TRUE(QDir(m_root.path()).mkdir(QStringLiteral("outside")));
    // planted is a symbolic link inside the destination that points at outside, a sibling of data.
    ASSERT_TRUE(QFile::link(m_root.filePath(QStringLiteral("outside")), inDest(QStringLiteral("planted"))));

    const QString absolute = m_root.filePath(QStringLiteral("absolute.txt"));
    // The entries cover a parent escape, a ".." that climbs past the top, an absolute path into
    // the root, a symlink entry aimed outside, and files routed through both the new and the
    // planted link.
    const QByteArray archive = ZipBuilder()
                                   .file(QStringLiteral("../x"), "escape")
                                   .file(QStringLiteral("a/../../y"), "escape")
                                   .file(absolute, "escape")
                                   .symlink(QStringLiteral("link"), m_root.filePath(QStringLiteral("outside")))
                                   .file(QStringLiteral("link/z"), "through the new link")
                                   .file(QStringLiteral("planted/w"), "through the planted link")
                                   .file(QStringLiteral("fine.txt"), "fine")
                                   .bytes();
    const ZipExtract::Outcome outcome = ZipExtract::ExtractBytes(archive, dest());
    EXPECT_EQ(outcome.result, Result::Extracted);
    EXPECT_EQ(outcome.written, (QStringList{"link/z", "fine.txt"}));
    // The five skipped entries are ../x, a/../../y, the absolute name, the symlink entry and
    // planted/w.
    EXPECT_EQ(outcome.skipped.size(), 5);
    // "link/z" went into a real folder named link: the link entry itself was never made.
    EXPECT_TRUE(QFileInfo(inDest(QStringLiteral("link"))).isDir());
    EXPECT_FALSE(QFileInfo(inDest(QStringLiteral("link"))).isSymLink());
    // outside stays empty and data/planted is still only the link, so nothing was written through
    // it.
    EXPECT_EQ(tree(), (QStringList{"data", "data/fine.txt", "data/link", "data/link/z", "data/planted", "outside"}));
}

// Every folder on an entry's way is made on disk: long names of a small archive must not
// leave thousands of them.
TEST_F(ZipExtractTest, NamesDeeperThanTheBoundAreLeftOut)
{
    // chain(3, "ok") yields "ok/a/a/f": the given number of folders, then a file named f.
    const auto chain = [](int folders, const QString &top) {
        QString name = top;
        for (int k = 1; k < folders; ++k)
            name += QStringLiteral("/a");
        return name + QStringLiteral("/f");
    };
    const int depth = ZipExtract::Limits().maxDepth;
    const QString atBound = chain(depth, QStringLiteral("ok"));
    ZipBuilder builder;
    builder.file(atBound, "fits");
    QStringList deep;
    for (int k = 0; k < 3; ++k) {
        // The first too-deep name is one folder past the bound. The other two have 1500 folders
        // each, which shows that a long name is dropped before any of its folders is made.
        deep << chain(k == 0 ? depth + 1 : 1500, QStringLiteral("deep%1").arg(k));
        builder.file(deep.last(), "too deep");
    }
    const ZipExtract::Outcome outcome = ZipExtract::ExtractBytes(builder.bytes(), dest());
    EXPECT_EQ(outcome.result, Result::Extracted);
    EXPECT_EQ(outcome.written, QStringList{atBound});
    EXPECT_EQ(outcome.skipped, deep);
    EXPECT_EQ(read(inDest(atBound)), "fits");
    // Skipped names leave no folders behind, so only data, the depth folders of atBound and its
    // file exist.
    EXPECT_EQ(tree().size(), 1 + depth + 1) << "data, the folders of the name that fits and its file";
}

TEST_F(ZipExtractTest, AnArchiveThatBreaksABoundUnpacksNothing)
{
    // As the cases below show, 1000 bounds the total unpacked bytes and 3 bounds the number of
    // entries.
    const ZipExtract::Limits small{1000, 3};
    struct Case { const char *label; QByteArray archive; Result result; };
    // Each archive breaks one bound. Even the small entry a in the first case is not written,
    // because the check covers the whole archive before anything lands.
    const Case cases[] = {
        {"one entry over the size", ZipBuilder().file("a", "x").file("big", QByteArray(1001, 'z')).bytes(),
         Result::TooLarge},
        {"entries together over the size",
         ZipBuilder().file("a", QByteArray(600, 'a')).file("b", QByteArray(600, 'b')).bytes(), Result::TooLarge},
        {"too many entries, links and folders counted",
         ZipBuilder().file("a", "1").file("b", "2").directory("c/").symlink("d", "a").bytes(), Result::TooLarge},
        {"not a ZIP archive", QByteArray("PK\x03\x04 this is no archive"), Result::NotZip},
        {"empty", QByteArray(), Result::NotZip},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const ZipExtract::Outcome outcome = ZipExtract::ExtractBytes(c.archive, dest(), small);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_TRUE(outcome.written.isEmpty());
        // Every refused case must leave data exactly as it was.
        EXPECT_EQ(tree(), QStringList{"data"});
    }
    const QByteArray fits = ZipBuilder().file("a", QByteArray(500, 'a')).file("b", QByteArray(500, 'b')).bytes();
    // Two entries of 500 bytes, exactly 1000 in total, still unpack, so the byte bound is
    // inclusive.
    EXPECT_EQ(ZipExtract::ExtractBytes(fits, dest(), small).result, Result::Extracted);
}

TEST_F(ZipExtractTest, DamagedDataUnpacksNothingAndLeavesNoTemporaryFile)
{
    // This earlier ADConfig.XML must survive even though the archive's own ADConfig.XML entry is
    // intact.
    QFile earlier(inDest(QStringLiteral("ADConfig.XML")));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();

    const QByteArray good = ZipBuilder()
                                .file(QStringLiteral("ADConfig.XML"), "replacement")
                                .file(QStringLiteral("AD1.png"), QByteArray(4000, 'p'))
                                .bytes();
    // Flip bytes inside the second entry's data: the directory still reads, the data does not.
    QByteArray damaged = good;
    // Searching after the first entry's data finds the local header of the second entry, AD1.png.
    const qsizetype header = damaged.indexOf("PK\x03\x04", damaged.indexOf("replacement"));
    ASSERT_GT(header, 0);
    const auto u16 = [&](qsizetype at) { return uchar(damaged[at]) | uchar(damaged[at + 1]) << 8; };
    // A ZIP local header is 30 bytes long, followed by the name and the extra field. Their lengths
    // are the little-endian 16-bit values at offsets 26 and 28, so the sum points at the entry's
    // data.
    const qsizetype data = header + 30 + u16(header + 26) + u16(header + 28);
    // XOR with 0x5A changes every one of the ten bytes, so the entry's data can no longer check
    // out.
    for (qsizetype i = data + 2; i < data + 12; ++i)
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    const QString path = m_root.filePath(QStringLiteral("TopAD.zip"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(damaged);
    file.close();

    // Unpacking from a file on disk lets the tree check also show that no temporary file is left
    // beside the archive or in data.
    const ZipExtract::Outcome outcome = ZipExtract::ExtractFile(path, dest());
    EXPECT_EQ(outcome.result, Result::Damaged);
    EXPECT_EQ(read(inDest(QStringLiteral("ADConfig.XML"))), "earlier");
    // Only the archive and the earlier file remain: no partial AD1.png, no replaced ADConfig.XML
    // and no leftover temporary file.
    EXPECT_EQ(tree(), (QStringList{"TopAD.zip", "data", "data/ADConfig.XML"}));
    // A path that does not exist is reported as NotZip, not Damaged.
    EXPECT_EQ(ZipExtract::ExtractFile(m_root.filePath(QStringLiteral("missing.zip")), dest()).result, Result::NotZip);
}

} // namespace
