#include "platform/SettingsStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>
#include <variant>

#include <sys/stat.h>

namespace {

const QString Key = QStringLiteral("SOFTWARE\\Velkorin");

class SettingsStoreTest : public ::testing::Test
{
protected:
    QString FilePath() const { return m_dir.filePath(QStringLiteral("config/Velkorin/registry.json")); }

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

    static mode_t Mode(const QString &path)
    {
        struct stat info {};
        ::stat(QFile::encodeName(path).constData(), &info);
        return info.st_mode & 07777;
    }

    QTemporaryDir m_dir;
};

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

    EXPECT_TRUE(store.valueExists(QStringLiteral("CloseStatus")));
    EXPECT_TRUE(store.valueExists(QStringLiteral("Nothing")));
    EXPECT_FALSE(store.valueExists(QStringLiteral("Missing")));
}

TEST_F(SettingsStoreTest, MissingKeyOpensOnlyForWriting)
{
    SettingsStore store(FilePath());
    EXPECT_FALSE(store.openKeyReadOnly(Key));
    EXPECT_FALSE(store.valueExists(QStringLiteral("EnabledProxy")));
    EXPECT_THROW(store.readString(QStringLiteral("ServerName")), SettingsReadError);
    EXPECT_FALSE(store.writeInteger(QStringLiteral("EnabledProxy"), 1));

    ASSERT_TRUE(store.openKey(Key));
    ASSERT_TRUE(store.save());
    EXPECT_TRUE(SettingsStore(FilePath()).openKeyReadOnly(Key));
    EXPECT_FALSE(SettingsStore(FilePath()).openKeyReadOnly(QStringLiteral("SOFTWARE\\Other")));
}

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

TEST_F(SettingsStoreTest, FileAndFolderArePrivate)
{
    QDir().mkpath(QFileInfo(FilePath()).absolutePath());
    ::chmod(QFile::encodeName(QFileInfo(FilePath()).absolutePath()).constData(), 0755);
    WriteRaw("{}");
    ::chmod(QFile::encodeName(FilePath()).constData(), 0644);

    SettingsStore store(FilePath());
    ASSERT_TRUE(store.openKey(Key));
    store.writeString(QStringLiteral("Password"), QStringLiteral("0AFF"));
    ASSERT_TRUE(store.save());
    EXPECT_EQ(Mode(FilePath()), 0600u);
    EXPECT_EQ(Mode(QFileInfo(FilePath()).absolutePath()), 0700u);
}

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
