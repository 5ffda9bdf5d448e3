/*
 * Tests SettingsStore, a JSON file of named keys that each hold integer and string values, written
 * to disk only by save. A key must be opened first: openKeyReadOnly fails when the file lacks the
 * key, while openKey also creates it. The cases cover the typing rules for reads, saves that are
 * atomic and that merge between stores and between processes, private file modes, and unusual or
 * damaged files that must read as missing. They also cover links that are saved through and the
 * default path taken from XDG_CONFIG_HOME.
 */
#include "platform/SettingsStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QProcess>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Key = QStringLiteral("SOFTWARE\\Velkorin");
constexpr int WaitMs = 60000; // upper bound against a hang, not a timing expectation

class SettingsStoreTest : public ::testing::Test
{
protected:
    // Two folder levels below the temporary root do not exist at first, which lets the mode test
    // see which folders the store itself creates.
    QString FilePath() const { return m_dir.filePath(QStringLiteral("config/Velkorin/registry.json")); }

    // Creates the folders and replaces the whole file, bypassing the store so that a test can
    // plant any bytes. An ASSERT inside this void helper ends only the helper on failure.
    void WriteRaw(const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(FilePath()).absolutePath());
        QFile file(FilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    QByteArray ReadRaw() const
    {
        QFile file(FilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Keeps the permission and special bits and drops the file-type bits, so the result compares
    // directly with octal modes such as 0600.
    static mode_t Mode(const QString &path)
    {
        struct stat info {};
        ::stat(QFile::encodeName(path).constData(), &info);
        return info.st_mode & 07777;
    }

    QTemporaryDir m_dir;
};

// Integers must be whole JSON numbers: the cases accept -2 and 4294967295 (read as -1) but refuse
// 4294967296, 1.5, strings, booleans, null and arrays by throwing SettingsReadError. Strings must
// be JSON strings, yet a missing string reads as empty text, unlike a missing integer.
TEST_F(SettingsStoreTest, ReadingRulesForWrongTypedAndMissingValues)
{
    WriteRaw(R"({"SOFTWARE\\Velkorin": {
        "EnabledProxy": 1, "CloseStatus": "1", "ServerName": 5, "Port": "8080", "Username": "",
        "AllBits": 4294967295, "Negative": -2, "TooBig": 4294967296, "Fraction": 1.5,
        "Flag": true, "Nothing": null, "List": ["a"]}})");
    SettingsStore store(FilePath());
    ASSERT_TRUE(store.openKeyReadOnly(Key));

    const std::pair<const char *, std::optional<qint32>> integers[] = {
        {"EnabledProxy", 1}, {"AllBits", -1}, {"Negative", -2},
        {"CloseStatus", std::nullopt}, // a string is no integer
        {"Missing", std::nullopt},     {"TooBig", std::nullopt},   {"Fraction", std::nullopt},
        {"Flag", std::nullopt},        {"Nothing", std::nullopt},  {"List", std::nullopt},
    };
    for (const auto &[name, expected] : integers) {
        if (expected)
            EXPECT_EQ(store.readInteger(QString::fromLatin1(name)), *expected) << name;
        else
            EXPECT_THROW(store.readInteger(QString::fromLatin1(name)), SettingsReadError) << name;
    }

    const std::pair<const char *, std::optional<QString>> strings[] = {
        {"Port", QStringLiteral("8080")}, {"Username", QString()},
        {"Missing", QString()},          // a missing string reads as empty text
        {"ServerName", std::nullopt},    // an integer is no string
        {"EnabledProxy", std::nullopt},  {"Nothing", std::nullopt}, {"List", std::nullopt},
    };
    for (const auto &[name, expected] : strings) {
        if (expected)
            EXPECT_EQ(store.readString(QString::fromLatin1(name)), *expected) << name;
        else
            EXPECT_THROW(store.readString(QString::fromLatin1(name)), SettingsReadError) << name;
    }

    // valueExists ignores the type: CloseStatus is a string and Nothing is null, and both count as
    // present.
    EXPECT_TRUE(store.valueExists(QStringLiteral("CloseStatus")));
    EXPECT_TRUE(store.valueExists(QStringLiteral("Nothing")));
    EXPECT_FALSE(store.valueExists(QStringLiteral("Missing")));
}

// With no file, openKeyReadOnly fails and the store stays unopened, so reads throw or report
// absence and writeInteger returns false. openKey then creates the key, and save writes it even
// with no values in it. A fresh store finds that key while another key stays absent.
TEST_F(SettingsStoreTest, MissingKeyOpensOnlyForWriting)
{
    SettingsStore store(FilePath());
    EXPECT_FALSE(store.openKeyReadOnly(Key));
    EXPECT_FALSE(store.valueExists(QStringLiteral("EnabledProxy")));
    EXPECT_THROW(store.readString(QStringLiteral("ServerName")), SettingsReadError);
    EXPECT_FALSE(store.writeInteger(QStringLiteral("EnabledProxy"), 1));

    ASSERT_TRUE(store.openKey(Key));
    ASSERT_TRUE(store.save());
    // Each fresh store rereads the file, so it sees only what save wrote.
    EXPECT_TRUE(SettingsStore(FilePath()).openKeyReadOnly(Key));
    EXPECT_FALSE(SettingsStore(FilePath()).openKeyReadOnly(QStringLiteral("SOFTWARE\\Other")));
}

// A key saved earlier must survive a save that touches only this key. Each value keeps the JSON
// type it was written with, so reading it as the other type throws, and non-ASCII text
// round-trips.
TEST_F(SettingsStoreTest, SavedValuesKeepTheirTypesAndOtherKeys)
{
    {
        SettingsStore store(FilePath());
        ASSERT_TRUE(store.openKey(QStringLiteral("SOFTWARE\\Other")));
        store.writeString(QStringLiteral("Kept"), QStringLiteral("yes"));
        ASSERT_TRUE(store.save());
    }
    SettingsStore writer(FilePath());
    ASSERT_TRUE(writer.openKey(Key));
    writer.writeInteger(QStringLiteral("EnabledProxy"), 1);
    writer.writeInteger(QStringLiteral("CloseStatus"), -1);
    writer.writeString(QStringLiteral("ServerName"), QStringLiteral("代理.example"));
    writer.writeString(QStringLiteral("Port"), QStringLiteral("1"));
    ASSERT_TRUE(writer.save());

    SettingsStore reader(FilePath());
    ASSERT_TRUE(reader.openKeyReadOnly(Key));
    EXPECT_EQ(reader.readInteger(QStringLiteral("EnabledProxy")), 1);
    EXPECT_EQ(reader.readInteger(QStringLiteral("CloseStatus")), -1);
    EXPECT_EQ(reader.readString(QStringLiteral("ServerName")), QStringLiteral("代理.example"));
    EXPECT_THROW(reader.readInteger(QStringLiteral("Port")), SettingsReadError);
    EXPECT_THROW(reader.readString(QStringLiteral("EnabledProxy")), SettingsReadError);
    ASSERT_TRUE(reader.openKeyReadOnly(QStringLiteral("SOFTWARE\\Other")));
    EXPECT_EQ(reader.readString(QStringLiteral("Kept")), QStringLiteral("yes"));
}

// The callback given to setBeforeRenameHook returns false, which must make save fail after the
// callback has run. Afterwards the file holds its earlier bytes and the folder holds no other
// file, so nothing partial is left behind. A new store still reads the old value.
TEST_F(SettingsStoreTest, InterruptedSaveLeavesTheOldFile)
{
    SettingsStore store(FilePath());
    ASSERT_TRUE(store.openKey(Key));
    store.writeInteger(QStringLiteral("EnabledProxy"), 0);
    ASSERT_TRUE(store.save());
    const QByteArray before = ReadRaw();

    store.writeInteger(QStringLiteral("EnabledProxy"), 1);
    store.writeString(QStringLiteral("ServerName"), QStringLiteral("proxy"));
    bool hookRan = false;
    store.setBeforeRenameHook([&] {
        hookRan = true;
        return false;
    });
    EXPECT_FALSE(store.save());
    EXPECT_TRUE(hookRan);
    EXPECT_EQ(ReadRaw(), before);
    EXPECT_EQ(QDir(QFileInfo(FilePath()).absolutePath()).entryList(QDir::Files),
              QStringList{QStringLiteral("registry.json")});

    SettingsStore reader(FilePath());
    ASSERT_TRUE(reader.openKeyReadOnly(Key));
    EXPECT_EQ(reader.readInteger(QStringLiteral("EnabledProxy")), 0);
}

// Each content is a file the store cannot use: empty, cut off, not an object, a key that is not an
// object, invalid UTF-8, NUL bytes, or 100000 nested brackets. Each must read as a missing key,
// and a save must replace it with a valid file that holds only the new value.
TEST_F(SettingsStoreTest, DamagedFileReadsAsMissingAndIsReplaced)
{
    const QByteArray valid = R"({"SOFTWARE\\Velkorin": {"EnabledProxy": 1, "ServerName": "proxy.example"}})";
    const QByteArray contents[] = {
        QByteArray(),
        valid.left(valid.size() / 2),
        valid.left(valid.size() - 1),
        "{",
        "not json at all",
        "[1, 2, 3]",
        "42",
        R"({"SOFTWARE\\Velkorin": 5})",
        R"({"SOFTWARE\\Velkorin": ["EnabledProxy", 1]})",
        QByteArray("{\"SOFTWARE\\\\Velkorin\": {\"ServerName\": \"\xff\xfe\"}}"),
        QByteArray(10, '\0'),
        QByteArray(100000, '['),
    };
    for (const QByteArray &content : contents) {
        // Only the first 40 bytes are traced, so a failing content is named without printing
        // 100000 brackets.
        SCOPED_TRACE(content.left(40).toStdString());
        WriteRaw(content);
        SettingsStore store(FilePath());
        EXPECT_FALSE(store.openKeyReadOnly(Key));

        ASSERT_TRUE(store.openKey(Key));
        store.writeInteger(QStringLiteral("CloseStatus"), 1);
        ASSERT_TRUE(store.save());
        SettingsStore reader(FilePath());
        ASSERT_TRUE(reader.openKeyReadOnly(Key));
        EXPECT_EQ(reader.readInteger(QStringLiteral("CloseStatus")), 1);
        EXPECT_FALSE(reader.valueExists(QStringLiteral("EnabledProxy")));
    }
}

// The file the store writes and the folders it creates are made owner-only, while the temporary
// root it did not create keeps its mode. On a later save the file is set back from 0644 to 0600,
// but folders that already existed keep the modes set here.
TEST_F(SettingsStoreTest, FileIsPrivateAndOnlyCreatedFoldersAreMadePrivate)
{
    const QString folder = QFileInfo(FilePath()).absolutePath();
    const QString parent = QFileInfo(folder).absolutePath();
    const mode_t rootMode = Mode(m_dir.path());
    {
        SettingsStore store(FilePath());
        ASSERT_TRUE(store.openKey(Key));
        ASSERT_TRUE(store.save());
    }
    EXPECT_EQ(Mode(FilePath()), 0600u);
    EXPECT_EQ(Mode(folder), 0700u);
    EXPECT_EQ(Mode(parent), 0700u);
    EXPECT_EQ(Mode(m_dir.path()), rootMode);

    ::chmod(QFile::encodeName(folder).constData(), 0755);
    ::chmod(QFile::encodeName(parent).constData(), 0751);
    ::chmod(QFile::encodeName(FilePath()).constData(), 0644);
    SettingsStore store(FilePath());
    ASSERT_TRUE(store.openKey(Key));
    store.writeString(QStringLiteral("Password"), QStringLiteral("0AFF"));
    ASSERT_TRUE(store.save());
    EXPECT_EQ(Mode(FilePath()), 0600u);
    EXPECT_EQ(Mode(folder), 0755u);
    EXPECT_EQ(Mode(parent), 0751u);
}

// The file is compared byte for byte: no spaces or indentation, and one trailing newline.
TEST_F(SettingsStoreTest, SavesWriteCompactJson)
{
    SettingsStore store(FilePath());
    ASSERT_TRUE(store.openKey(Key));
    store.writeInteger(QStringLiteral("EnabledProxy"), 1);
    store.writeString(QStringLiteral("ServerName"), QStringLiteral("proxy"));
    ASSERT_TRUE(store.save());
    EXPECT_EQ(ReadRaw(), QByteArray(R"({"SOFTWARE\\Velkorin":{"EnabledProxy":1,"ServerName":"proxy"}})"
                                    "\n"));
}

// Two stores that read the file before either saved: each save keeps the other's values.
TEST_F(SettingsStoreTest, SavesOfTwoStoresMergeInsteadOfOverwriting)
{
    // Both stores open the key before either saves, so each starts from the same view of the file.
    SettingsStore first(FilePath());
    SettingsStore second(FilePath());
    ASSERT_TRUE(first.openKey(Key));
    ASSERT_TRUE(second.openKey(Key));
    first.writeInteger(QStringLiteral("EnabledProxy"), 1);
    second.writeString(QStringLiteral("ServerName"), QStringLiteral("proxy"));
    second.writeInteger(QStringLiteral("CloseStatus"), 2);
    // second saves after first without rereading the file, yet EnabledProxy from first must
    // survive, so a save has to merge its own writes into what the file holds at that moment.
    ASSERT_TRUE(first.save());
    ASSERT_TRUE(second.save());
    first.writeInteger(QStringLiteral("CloseStatus"), 3); // the later save of a value wins
    ASSERT_TRUE(first.save());

    // A fresh reader sees the merged result of all three saves.
    SettingsStore reader(FilePath());
    ASSERT_TRUE(reader.openKeyReadOnly(Key));
    EXPECT_EQ(reader.readInteger(QStringLiteral("EnabledProxy")), 1);
    EXPECT_EQ(reader.readString(QStringLiteral("ServerName")), QStringLiteral("proxy"));
    EXPECT_EQ(reader.readInteger(QStringLiteral("CloseStatus")), 3);
    // A store reading afresh still sees its own unsaved writes.
    second.writeInteger(QStringLiteral("Unsaved"), 7);
    // Opening an already open key again rereads the file, so second sees CloseStatus 3 from first
    // while it keeps its own unsaved value 7.
    ASSERT_TRUE(second.openKey(Key));
    EXPECT_EQ(second.readInteger(QStringLiteral("Unsaved")), 7);
    EXPECT_EQ(second.readInteger(QStringLiteral("CloseStatus")), 3);
}

// Two probe processes save 100 values each under their own prefix, with one store per save and
// both running at once. All 200 values must end up in the file, so no save may overwrite a merge
// made by the other process.
TEST_F(SettingsStoreTest, TwoProcessesSavingAtOnceLoseNothing)
{
    constexpr int Saves = 100;
    QDir().mkpath(QFileInfo(FilePath()).absolutePath());
    std::vector<std::unique_ptr<QProcess>> probes;
    for (const char *prefix : {"A", "B"}) {
        auto probe = std::make_unique<QProcess>();
        probe->setProcessChannelMode(QProcess::ForwardedChannels);
        // SETTINGS_PROBE_PATH names the probe executable; the arguments follow its FILE PREFIX
        // COUNT usage.
        probe->start(QStringLiteral(SETTINGS_PROBE_PATH),
                     {FilePath(), QLatin1String(prefix), QString::number(Saves)});
        ASSERT_TRUE(probe->waitForStarted(WaitMs));
        probes.push_back(std::move(probe));
    }
    for (auto &probe : probes) {
        // A probe exits with 1 when openKey or save fails and with 2 on wrong arguments, so exit
        // code 0 means that all of its saves succeeded.
        ASSERT_TRUE(probe->waitForFinished(WaitMs));
        EXPECT_EQ(probe->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe->exitCode(), 0);
    }
    SettingsStore reader(FilePath());
    ASSERT_TRUE(reader.openKeyReadOnly(Key));
    // Any lost save lowers this count below 2 * Saves = 200.
    int found = 0;
    for (const QString &prefix : {QStringLiteral("A"), QStringLiteral("B")})
        for (int i = 0; i < Saves; ++i)
            found += reader.valueExists(prefix + QString::number(i)) ? 1 : 0;
    EXPECT_EQ(found, 2 * Saves);
}

// Files that must read as damaged at once, without blocking, aborting or reading for
// long; a save then replaces them with a regular file.
TEST_F(SettingsStoreTest, OnlyBoundedRegularFilesAreRead)
{
    const QByteArray valid = R"({"SOFTWARE\\Velkorin": {"EnabledProxy": 1}})";
    // Trailing spaces after the object keep the JSON valid while the file reaches an exact byte
    // size.
    const auto padded = [&](qint64 size) { return valid + QByteArray(size - valid.size(), ' '); };
    const auto write = [this](const QByteArray &content) { WriteRaw(content); };
    const auto fifo = [this] {
        QDir().mkpath(QFileInfo(FilePath()).absolutePath());
        ASSERT_EQ(::mkfifo(QFile::encodeName(FilePath()).constData(), 0600), 0);
    };
    const auto linkTo = [this](const char *target) {
        return [this, target] {
            QDir().mkpath(QFileInfo(FilePath()).absolutePath());
            ASSERT_EQ(::symlink(target, QFile::encodeName(FilePath()).constData()), 0);
        };
    };
    // truncate extends the small file with a hole, so half a gigabyte takes almost no disk space,
    // and the store must refuse the file by its size without reading it.
    const auto sparse = [this, &valid](qint64 size) {
        return [this, &valid, size] {
            WriteRaw(valid);
            ASSERT_EQ(::truncate(QFile::encodeName(FilePath()).constData(), size), 0);
        };
    };
    struct Case
    {
        const char *label;
        std::function<void()> make;
        bool readable;
    };
    // MaxFileSize itself is readable and one byte more is not. Nesting is bounded: one array level
    // inside a key's values is accepted and two are refused, and brackets inside a string do not
    // count. A FIFO would block a plain read and /dev/zero never ends, so both of them, like a
    // link to a folder, must be refused without reading.
    const Case cases[] = {
        {"largest readable file", [&] { write(padded(SettingsStore::MaxFileSize)); }, true},
        {"one byte too large", [&] { write(padded(SettingsStore::MaxFileSize + 1)); }, false},
        {"half a gigabyte", sparse(512LL * 1024 * 1024), false},
        {"FIFO", fifo, false},
        {"link to /dev/zero", linkTo("/dev/zero"), false},
        {"link to a folder", linkTo("/"), false},
        {"deepest readable file", [&] { write(R"({"SOFTWARE\\Velkorin": {"EnabledProxy": 1, "List": [1]}})"); }, true},
        {"one level too deep", [&] { write(R"({"SOFTWARE\\Velkorin": {"EnabledProxy": 1, "List": [[1]]}})"); }, false},
        {"brackets inside a text", [&] { write(R"({"SOFTWARE\\Velkorin": {"EnabledProxy": 1, "T": "[[[{{\"[["}})"); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts with no file, so the FIFO or link left by the previous case does not
        // remain.
        QFile::remove(FilePath());
        c.make();
        // An ASSERT inside make ends only that lambda, so its fatal failure is checked here to
        // stop the whole test.
        if (HasFatalFailure())
            return;
        SettingsStore store(FilePath());
        // ASSERT stops at the first case whose readability differs, because the later steps depend
        // on it.
        ASSERT_EQ(store.openKeyReadOnly(Key), c.readable);
        if (c.readable) {
            EXPECT_EQ(store.readInteger(QStringLiteral("EnabledProxy")), 1);
        }

        ASSERT_TRUE(store.openKey(Key));
        store.writeInteger(QStringLiteral("CloseStatus"), 1);
        ASSERT_TRUE(store.save());
        struct stat info {};
        // lstat does not follow links, so S_ISREG shows that the save replaced a FIFO, or a link
        // to a device or folder, with a regular file.
        ASSERT_EQ(::lstat(QFile::encodeName(FilePath()).constData(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        SettingsStore reader(FilePath());
        ASSERT_TRUE(reader.openKeyReadOnly(Key));
        EXPECT_EQ(reader.readInteger(QStringLiteral("CloseStatus")), 1);
        // EnabledProxy survives only when the old file was readable; a refused file is replaced,
        // not merged.
        EXPECT_EQ(reader.valueExists(QStringLiteral("EnabledProxy")), c.readable);
    }
    // Confirms that /dev/zero is a character device, so its case really linked to a special file.
    struct stat zero {};
    ASSERT_EQ(::stat("/dev/zero", &zero), 0);
    EXPECT_TRUE(S_ISCHR(zero.st_mode));
}

// A link to a regular file stays a link after a save, whether relative, absolute or pointing to a
// file not yet created. The new content and mode 0600 land on the target, and old values there are
// kept only when the target existed.
TEST_F(SettingsStoreTest, ALinkedFileIsSavedThroughTheLink)
{
    const QString real = m_dir.filePath(QStringLiteral("elsewhere/registry.json"));
    QDir().mkpath(QFileInfo(real).absolutePath());
    QDir().mkpath(QFileInfo(FilePath()).absolutePath());
    const std::pair<const char *, QByteArray> cases[] = {
        {"relative link to a file", "../../elsewhere/registry.json"},
        {"absolute link to a file", QFile::encodeName(real)},
        {"link to a file not there yet", "../../elsewhere/registry.json"},
    };
    for (const auto &[label, target] : cases) {
        SCOPED_TRACE(label);
        QFile::remove(FilePath());
        QFile::remove(real);
        // The case label alone decides whether the target is created first.
        const bool existing = std::string_view(label).find("not there") == std::string_view::npos;
        if (existing) {
            QFile file(real);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(R"({"SOFTWARE\\Velkorin": {"EnabledProxy": 1}})");
        }
        ASSERT_EQ(::symlink(target.constData(), QFile::encodeName(FilePath()).constData()), 0);

        SettingsStore store(FilePath());
        ASSERT_TRUE(store.openKey(Key));
        store.writeInteger(QStringLiteral("CloseStatus"), 1);
        ASSERT_TRUE(store.save());
        // symLinkTarget gives the absolute resolved path, so relative and absolute links compare
        // against the same path.
        EXPECT_EQ(QFileInfo(FilePath()).symLinkTarget(), QFileInfo(real).absoluteFilePath());
        EXPECT_EQ(Mode(real), 0600u);
        SettingsStore reader(real);
        ASSERT_TRUE(reader.openKeyReadOnly(Key));
        EXPECT_EQ(reader.readInteger(QStringLiteral("CloseStatus")), 1);
        EXPECT_EQ(reader.valueExists(QStringLiteral("EnabledProxy")), existing);
    }
}

// A set absolute XDG_CONFIG_HOME is used directly, and an empty or relative one falls back to
// .config under the home folder. The caller's value is put back afterwards for later tests.
TEST(SettingsStorePath, FollowsXdgConfigHome)
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    const QString fallback = QDir::homePath() + QStringLiteral("/.config/Velkorin/registry.json");
    const std::pair<QByteArray, QString> cases[] = {
        {"/tmp/cfg", QStringLiteral("/tmp/cfg/Velkorin/registry.json")},
        {"", fallback},
        {"relative/cfg", fallback},
    };
    for (const auto &[value, expected] : cases) {
        qputenv("XDG_CONFIG_HOME", value);
        EXPECT_EQ(SettingsStore::defaultFilePath(), expected) << value.constData();
    }
    qputenv("XDG_CONFIG_HOME", saved);
}

} // namespace
