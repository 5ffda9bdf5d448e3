#include "app/Main.h"
#include "app/Update.h"
#include "app/UpdateCheck.h"
#include "app/UpdateInstall.h"

#include "platform/HttpClient.h"
#include "platform/SkinCaptionButton.h"
#include "platform/SkinColorButton.h"
#include "platform/SkinMessageBox.h"
#include "platform/WorkerThread.h"
#include "service/PubModule.h"

#include "AppTestState.h"
#include "FakeService.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using UpdateInstall::Verdict;

FakeReply Ok(const QByteArray &body)
{
    return FakeReply{200, {}, body.toStdString()};
}

std::string Std(const QString &text)
{
    return text.toStdString();
}

QByteArray VersionFile(const char *version, const char *date = "2024-05-01", const char *notes = "N")
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<VelkorinUpdate><Release version=\"") + version
           + "\" Date=\"" + date + "\">" + notes + "</Release></VelkorinUpdate>";
}

// An Ed25519 key made for one test run.
class TestKey
{
public:
    TestKey()
    {
        EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &m_key);
        EVP_PKEY_CTX_free(ctx);
    }
    ~TestKey() { EVP_PKEY_free(m_key); }
    TestKey(const TestKey &) = delete;
    TestKey &operator=(const TestKey &) = delete;

    QByteArray publicBase64() const
    {
        unsigned char raw[32];
        size_t size = sizeof raw;
        EVP_PKEY_get_raw_public_key(m_key, raw, &size);
        return QByteArray(reinterpret_cast<const char *>(raw), static_cast<qsizetype>(size)).toBase64();
    }

    QByteArray sign(const QByteArray &data) const
    {
        unsigned char signature[64];
        size_t size = sizeof signature;
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, m_key);
        EVP_DigestSign(ctx, signature, &size, reinterpret_cast<const unsigned char *>(data.constData()),
                       static_cast<size_t>(data.size()));
        EVP_MD_CTX_free(ctx);
        return QByteArray(reinterpret_cast<const char *>(signature), static_cast<qsizetype>(size));
    }

private:
    EVP_PKEY *m_key = nullptr;
};

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Runs a shell command line and returns what it printed.
QByteArray Shell(const QByteArray &script)
{
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromUtf8(script)});
    sh.waitForFinished(10000);
    return sh.readAllStandardOutput();
}

// Waits, dispatching events, until done() holds or about the given time has passed.
template <class Done>
bool WaitFor(Done done, int ms = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

// ---- the version file and the comparison ----

TEST(UpdateVersionTest, PublishedVersionAgainstTheBuiltInOne)
{
    struct Case
    {
        const char *version;
        bool newer;
    };
    const Case cases[] = {
        {"4.2", false}, {"4.20", false}, {"4.21", true}, {"5", true}, {"V4.3", false},
        {"", false},    {"garbage", false}, {"4.1", false}, {" 4.3 ", true},
    };
    EXPECT_EQ(UpdateCheck::BuiltInNumber(), 4.2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(UpdateCheck::IsNewer(QString::fromLatin1(c.version)), c.newer);
        EXPECT_EQ(UpdateCheck::NewerVersionPublished(VersionFile(c.version)), c.newer);
    }
    // An absent attribute counts as 0.
    EXPECT_FALSE(UpdateCheck::NewerVersionPublished("<u><r Date=\"2024-01-01\">x</r></u>"));
}

TEST(UpdateVersionTest, ReleaseElementIsTheRootsFirstChildElement)
{
    const std::optional<UpdateCheck::Release> release = UpdateCheck::ReadRelease(
        "\r\n\t  <?xml version=\"1.0\" encoding=\"UTF-8\"?><any>text first<!-- c --><Release version=\"4.3\" "
        "Date=\"2024-05-01\">修复了价格页面的显示</Release><Other version=\"9\"/></any>\x01\x1f \r\n");
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version, QStringLiteral("4.3"));
    EXPECT_EQ(release->date, QStringLiteral("2024-05-01"));
    EXPECT_EQ(release->notes, QStringLiteral("修复了价格页面的显示"));

    for (const char *unusable : {"", "   \r\n", "not xml at all", "<root/>", "<root>only text</root>",
                                 "<root><a version=\"5\">", "<a version=\"5\"/><b/>"}) {
        SCOPED_TRACE(unusable);
        EXPECT_FALSE(UpdateCheck::ReadRelease(unusable));
        EXPECT_FALSE(UpdateCheck::NewerVersionPublished(unusable));
    }
    const QByteArray huge = "<r><a version=\"5\"/>" + QByteArray(UpdateCheck::MaxVersionBytes, ' ') + "</r>";
    EXPECT_FALSE(UpdateCheck::ReadRelease(huge));
}

// ---- signatures ----

TEST(UpdateSignatureTest, OnlyAValidSignatureUnderTheKeyPasses)
{
    const TestKey key;
    const TestKey otherKey;
    const QByteArray program = "#!/bin/sh\necho new\n";
    const QByteArray signature = key.sign(program);
    QByteArray tampered = program;
    tampered[3] = 'X';
    struct Case
    {
        const char *label;
        QByteArray data;
        std::optional<QByteArray> published;
        QByteArray key;
        Verdict verdict;
    };
    const Case cases[] = {
        {"raw signature", program, signature, key.publicBase64(), Verdict::Valid},
        {"base64 signature with a line end", program, signature.toBase64() + "\r\n", key.publicBase64(), Verdict::Valid},
        {"tampered program", tampered, signature, key.publicBase64(), Verdict::Bad},
        {"empty program", QByteArray(), signature, key.publicBase64(), Verdict::Bad},
        {"signature of another key", program, otherKey.sign(program), key.publicBase64(), Verdict::Bad},
        {"signature missing", program, std::nullopt, key.publicBase64(), Verdict::NoSignature},
        {"no key", program, signature, QByteArray(), Verdict::NoKey},
        {"key not base64", program, signature, "not*a*key", Verdict::Bad},
        {"key of the wrong size", program, signature, QByteArray(31, 'k').toBase64(), Verdict::Bad},
        {"signature of the wrong size", program, signature.left(63), key.publicBase64(), Verdict::Bad},
        {"signature text not base64", program, QByteArray("%%%%"), key.publicBase64(), Verdict::Bad},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(UpdateInstall::Verify(c.data, c.published, c.key), c.verdict);
    }
}

TEST(UpdateSignatureTest, KeyComesFromTheEnvironmentFirst)
{
    qputenv("VELKORIN_UPDATE_KEY", " abc= \n");
    EXPECT_EQ(UpdateInstall::PublicKeyText(), QByteArray("abc="));
    qunsetenv("VELKORIN_UPDATE_KEY");
    // The test build has no default key.
    EXPECT_TRUE(UpdateInstall::PublicKeyText().isEmpty());
}

// ---- the install texts ----

TEST(UpdateScriptTest, ShellQuotingKeepsEveryPathOneWord)
{
    const char *paths[] = {"/opt/velkorin/velkorin", "/home/u/My Programs/velkorin", "/tmp/it's/\"quoted\"",
                           "/tmp/澄峰 五金手册/程序", "/tmp/$(touch x) `y` $HOME", "-n", "/tmp/back\\slash",
                           "/tmp/two\nlines"};
    for (const char *path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Shell("printf '%s' " + UpdateInstall::ShellQuoted(path)), QByteArray(path));
    }
}

TEST(UpdateScriptTest, ScriptNamesItsPathsExactly)
{
    const QString folder = QStringLiteral("/tmp/澄峰 \"五金\" it's");
    const QString exe = folder + QStringLiteral("/velkorin 程序");
    const QString download = folder + QStringLiteral("/VelkorinNew.exe");
    const QString script = folder + QStringLiteral("/Update.sh");
    const QByteArray text = UpdateInstall::UpdateScriptText(exe, download, script, 4242);
    ASSERT_TRUE(text.startsWith("#!/bin/sh\n"));
    EXPECT_FALSE(text.contains('\r'));
    EXPECT_TRUE(text.contains("kill -0 4242 "));
    // The assignments, run by the shell, give back the three paths.
    const QList<QByteArray> lines = text.split('\n');
    const QByteArray assignments = lines[1] + '\n' + lines[2] + '\n' + lines[3] + '\n';
    EXPECT_EQ(QString::fromUtf8(Shell(assignments + "printf '%s|' \"$old\" \"$new\" \"$self\"")),
              exe + QLatin1Char('|') + download + QLatin1Char('|') + script + QLatin1Char('|'));
    // Every later use of a path goes through its quoted variable.
    for (qsizetype i = 4; i < lines.size(); ++i)
        EXPECT_FALSE(lines[i].contains("/tmp")) << lines[i].constData();
}

TEST(UpdateScriptTest, BatchTextQuotesThePathInEveryLine)
{
    const QString path = QStringLiteral("C:\\Program Files\\澄峰 五金\\Velkorin.exe");
    const QString q = QLatin1Char('"') + path + QLatin1Char('"');
    const QStringList expected = {QStringLiteral("@echo off"),
                                  QStringLiteral(":try"),
                                  QStringLiteral("del ") + q,
                                  QStringLiteral("if exist ") + q + QStringLiteral(" goto try"),
                                  QStringLiteral(":loop"),
                                  QStringLiteral("copy \"VelkorinNew.exe\"  ") + q,
                                  QStringLiteral("if not exist ") + q + QStringLiteral(" goto loop"),
                                  QStringLiteral("del \"VelkorinNew.exe\""),
                                  q,
                                  QStringLiteral("del %0")};
    EXPECT_EQ(UpdateInstall::UpdateBatchText(path), expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// ---- the dialog ----

// One dialog against a fresh fake service, the running program played by a small file in a
// folder whose name has a blank and Chinese characters; starting the script and ending
// the process are recorded.
class UpdateDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.filePath(QStringLiteral("程序 目录"));
        ASSERT_TRUE(QDir().mkpath(m_folder));
        m_exe = m_folder + QStringLiteral("/velkorin");
        ASSERT_TRUE(WriteAll(m_exe, OldProgram));
        qputenv("VELKORIN_SERVICE_URL", QByteArray::fromStdString(m_service.baseUrl()));
        qputenv("VELKORIN_UPDATE_KEY", m_key.publicBase64());
        HttpClient::resetTerminating();
        PubModule::SetProxy({});
    }

    void TearDown() override
    {
        m_dialog.reset();
        qunsetenv("VELKORIN_SERVICE_URL");
        qunsetenv("VELKORIN_UPDATE_KEY");
    }

    TFrmUPdate &dialog(int mode, const QString &exe = {})
    {
        UpdateSeams seams;
        seams.executablePath = exe.isEmpty() ? m_exe : exe;
        seams.processId = 4242;
        seams.startScript = [this](const QString &script, const QString &folder) {
            m_started.push_back({script, folder});
            return true;
        };
        seams.endProcess = [this] { ++m_ends; };
        m_dialog = std::make_unique<TFrmUPdate>(seams);
        m_dialog->setTag(mode);
        return *m_dialog;
    }

    template <class T>
    T *child(const char *name) const
    {
        return m_dialog->findChild<T *>(QLatin1String(name));
    }
    bool shown(const char *name) const { return !child<QWidget>(name)->isHidden(); }

    void publish(const QByteArray &program, std::optional<QByteArray> signature)
    {
        m_service.setReply("/Update/VelkorinNew.exe", Ok(program));
        if (signature)
            m_service.setReply("/Update/VelkorinNew.exe.sig", Ok(*signature));
    }

    int requestsTo(const std::string &path) const
    {
        int n = 0;
        for (const RecordedRequest &r : m_service.requests())
            n += r.target == path ? 1 : 0;
        return n;
    }

    void expectNothingInstalled()
    {
        EXPECT_EQ(Entries(m_folder), QStringList{QStringLiteral("velkorin")});
        EXPECT_EQ(ReadAll(m_exe), OldProgram);
        EXPECT_TRUE(m_started.empty());
        EXPECT_EQ(m_ends, 0);
    }

    static inline const QByteArray OldProgram = "old program";

    QTemporaryDir m_dir;
    QString m_folder;
    QString m_exe;
    FakeService m_service;
    TestKey m_key;
    std::unique_ptr<TFrmUPdate> m_dialog;
    std::vector<std::pair<QString, QString>> m_started;
    int m_ends = 0;
};

TEST_F(UpdateDialogTest, CreatedEmptyWithItsControls)
{
    TFrmUPdate &d = dialog(0);
    EXPECT_EQ(d.size(), QSize(TFrmUPdate::ClientWidth, TFrmUPdate::ClientHeight + SkinForm::CaptionHeight));
    EXPECT_EQ(d.caption(), QStringLiteral("在线升级"));
    EXPECT_TRUE(d.memoText().isEmpty());
    EXPECT_EQ(child<QWidget>("MlSkinPanel2")->geometry(), QRect(91, 35, 318, 86));
    EXPECT_EQ(child<QWidget>("MlSkinPanel3")->geometry(), QRect(196, 119, 57, 65));
    EXPECT_EQ(child<QWidget>("MlSkinProgressBars")->geometry(), QRect(22, 19, 429, 22));
    EXPECT_EQ(child<QWidget>("BtnStartUpdata")->geometry(), QRect(378, 53, 73, 24));
    EXPECT_FALSE(shown("MlSkinProgressBars"));
    EXPECT_FALSE(shown("BtnStartUpdata"));
    EXPECT_TRUE(shown("btn1"));
    EXPECT_EQ(d.timerLoad()->interval(), 600);
    EXPECT_FALSE(d.timerLoad()->isActive());
}

TEST_F(UpdateDialogTest, CheckShowsOneOfThreeOutcomes)
{
    struct Case
    {
        const char *label;
        FakeReply reply;
        QString memo;
        bool picture, logo, bar, button;
    };
    // An XML reader turns the notes' CR LF into LF.
    const QString newer = QStringLiteral("版本：4.3   更新日期：2024-05-01\r\r修复了\n价格页面");
    const Case cases[] = {
        {"not fetched", FakeReply{404, {}, ""}, TFrmUPdate::MessageNoData, true, true, true, false},
        {"blank reply", Ok(" \r\n\t"), TFrmUPdate::MessageNoData, true, true, true, false},
        {"same version", Ok(VersionFile("4.20")), TFrmUPdate::MessageNoUpdate, false, true, false, false},
        {"letter in the version", Ok(VersionFile("V4.3")), TFrmUPdate::MessageNoUpdate, false, true, false, false},
        {"not a version file", Ok("<html>oops"), TFrmUPdate::MessageNoUpdate, false, true, false, false},
        {"newer version", Ok(VersionFile("4.3", "2024-05-01", "修复了\r\n价格页面")), newer, false, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        m_service.setReply("/Update/Version.XML", c.reply);
        TFrmUPdate &d = dialog(0);
        d.CheckVersion();
        EXPECT_EQ(d.memoText(), c.memo);
        EXPECT_EQ(child<QLabel>("LblUpdataMemo")->text(), SkinMessageBox::DisplayText(c.memo));
        EXPECT_EQ(shown("MlSkinPanel2"), c.picture);
        EXPECT_EQ(shown("MlSkinPanel3"), c.logo);
        EXPECT_EQ(shown("MlSkinProgressBars"), c.bar);
        EXPECT_EQ(shown("BtnStartUpdata"), c.button);
    }
    EXPECT_EQ(requestsTo("/Update/VelkorinNew.exe"), 0);
}

TEST_F(UpdateDialogTest, ModeOneChecksThenDownloadsAndGetsItsCloseButtonBackAfterAFailure)
{
    m_service.setReply("/Update/Version.XML", Ok(VersionFile("4.2")));
    TFrmUPdate &d = dialog(1);
    d.show();
    EXPECT_TRUE(child<QWidget>("btn1")->isHidden());
    EXPECT_TRUE(d.timerLoad()->isActive());
    EXPECT_EQ(requestsTo("/Update/Version.XML"), 0);

    // The download starts even though the check found no newer version; it fails (404).
    ASSERT_TRUE(WaitFor([&] { return !child<QWidget>("btn1")->isHidden(); }, 10000));
    EXPECT_FALSE(d.timerLoad()->isActive());
    EXPECT_EQ(requestsTo("/Update/Version.XML"), 1);
    EXPECT_EQ(requestsTo("/Update/VelkorinNew.exe"), 1);
    EXPECT_EQ(d.memoText(), TFrmUPdate::MessageNoUpdate);
    auto *button = child<SkinColorButton>("BtnStartUpdata");
    EXPECT_EQ(button->text(), QStringLiteral("正在升级.."));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(shown("MlSkinProgressBars"));
    expectNothingInstalled();
    d.close();
    EXPECT_FALSE(d.isVisible());
}

TEST_F(UpdateDialogTest, ModeZeroDownloadsOnTheClickAndTheBarFollowsTheBytes)
{
    m_service.setReply("/Update/Version.XML", Ok(VersionFile("4.3")));
    const QByteArray program(1000000, 'p');
    publish(program, std::nullopt);
    TFrmUPdate &d = dialog(0);
    d.show();
    d.timerLoad()->stop();
    d.CheckVersion();
    auto *bar = child<QProgressBar>("MlSkinProgressBars");
    std::vector<int> positions;
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) { positions.push_back(value); });

    QTest::mouseClick(child<QWidget>("BtnStartUpdata"), Qt::LeftButton);
    EXPECT_EQ(bar->maximum(), 1000000);
    EXPECT_EQ(bar->value(), 1000000);
    ASSERT_FALSE(positions.empty());
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    // No signature is published: nothing is installed and the button can be used again.
    EXPECT_EQ(d.memoText(), TFrmUPdate::MessageNotVerified);
    EXPECT_TRUE(child<QWidget>("BtnStartUpdata")->isEnabled());
    EXPECT_TRUE(shown("btn1"));
    expectNothingInstalled();
}

TEST_F(UpdateDialogTest, FailedOrEmptyDownloadSavesNothing)
{
    const FakeReply replies[] = {Ok(""), FakeReply{404, {}, ""}, FakeReply{500, {}, "error page"}};
    for (const FakeReply &reply : replies) {
        SCOPED_TRACE(reply.status);
        m_service.setReply("/Update/VelkorinNew.exe", reply);
        m_service.setReply("/Update/VelkorinNew.exe.sig", Ok(m_key.sign(QByteArray::fromStdString(reply.body))));
        TFrmUPdate &d = dialog(1);
        d.BtnStartUpdataClick();
        EXPECT_TRUE(d.memoText().isEmpty());
        EXPECT_TRUE(shown("btn1"));
        expectNothingInstalled();
    }
}

TEST_F(UpdateDialogTest, OnlyASignedProgramIsInstalled)
{
    const QByteArray program = "#!/bin/sh\necho new\n";
    QByteArray tampered = program;
    tampered[12] = 'X';
    struct Case
    {
        const char *label;
        QByteArray served;
        std::optional<QByteArray> signature;
        bool withKey;
        bool installed;
    };
    const Case cases[] = {
        {"valid, base64", program, m_key.sign(program).toBase64(), true, true},
        {"valid, raw", program, m_key.sign(program), true, true},
        {"tampered", tampered, m_key.sign(program), true, false},
        {"signature missing", program, std::nullopt, true, false},
        {"no key", program, m_key.sign(program), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(WriteAll(m_exe, OldProgram));
        m_started.clear();
        m_ends = 0;
        m_service.setReply("/Update/VelkorinNew.exe.sig", FakeReply{404, {}, ""});
        publish(c.served, c.signature);
        if (c.withKey)
            qputenv("VELKORIN_UPDATE_KEY", m_key.publicBase64());
        else
            qunsetenv("VELKORIN_UPDATE_KEY");
        TFrmUPdate &d = dialog(1);
        d.BtnStartUpdataClick();
        if (!c.installed) {
            EXPECT_EQ(d.memoText(), TFrmUPdate::MessageNotVerified);
            EXPECT_TRUE(shown("btn1"));
            expectNothingInstalled();
            continue;
        }
        const QString saved = m_folder + QStringLiteral("/VelkorinNew.exe");
        const QString script = m_folder + QStringLiteral("/Update.sh");
        EXPECT_EQ(ReadAll(saved), program);
        EXPECT_EQ(ReadAll(script), UpdateInstall::UpdateScriptText(m_exe, saved, script, 4242));
        ASSERT_EQ(m_started.size(), 1u);
        EXPECT_EQ(m_started[0].first, script);
        EXPECT_EQ(m_started[0].second, m_folder);
        EXPECT_EQ(m_ends, 1);
        // The running file was removed just before the end; the script puts the new one there.
        EXPECT_FALSE(QFile::exists(m_exe));
        EXPECT_EQ(Entries(m_folder), (QStringList{QStringLiteral("Update.sh"), QStringLiteral("VelkorinNew.exe")}));
        QFile::remove(saved);
        QFile::remove(script);
    }
}

TEST_F(UpdateDialogTest, AFolderThatCannotBeWrittenChangesNothing)
{
    publish("program", m_key.sign("program"));
    TFrmUPdate &d = dialog(1, m_dir.filePath(QStringLiteral("missing folder/velkorin")));
    d.BtnStartUpdataClick();
    EXPECT_EQ(d.memoText(), TFrmUPdate::MessageNotWritable);
    EXPECT_EQ(requestsTo("/Update/VelkorinNew.exe"), 0);
    EXPECT_TRUE(shown("btn1"));
    expectNothingInstalled();
}

// ---- the start-up check of the main window ----

class StartupCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        ResetAppState(m_service, m_home);
        qunsetenv("VELKORIN_UPDATE_KEY");
        SkinMessageBox::SetRecorder([](const SkinMessage &) {});
        m_service.setReply("/port/PortUserOnline", Ok(R"({"code":"100"})"));
        m_service.setReply("/port/GetLifeMen", Ok(R"({"code":"500","lifeNodeMen":[]})"));
    }

    void TearDown() override
    {
        SkinMessageBox::SetRecorder({});
        qunsetenv("VELKORIN_SERVICE_URL");
    }

    QTemporaryDir m_home;
    FakeService m_service;
};

TEST_F(StartupCheckTest, OnlyANewerVersionOpensTheDialogInModeOne)
{
    struct Case
    {
        const char *label;
        FakeReply reply;
        bool opens;
    };
    const Case cases[] = {
        {"newer", Ok(VersionFile("4.21")), true},
        {"same", Ok(VersionFile("4.2")), false},
        {"letter", Ok(VersionFile("V4.3")), false},
        {"not fetched", FakeReply{404, {}, ""}, false},
        {"not a version file", Ok("<<<"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        m_service.setReply("/Update/Version.XML", c.reply);
        std::vector<int> modes;
        // The dialog runs modally inside the hand-over; this closes it once its download failed.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *d = qobject_cast<TFrmUPdate *>(widget);
                if (d && d->isVisible() && !d->closeButton()->isHidden()) {
                    modes.push_back(d->tag());
                    d->close();
                }
            }
        });
        poll.start();
        MainWindowSeams seams;
        seams.DiskSerial = [] { return QStringLiteral("WD-1"); };
        seams.CpuText = [] { return QStringLiteral("cpu"); };
        seams.AdapterAddress = [] { return QStringLiteral("00-1A-2B-3C-4D-5E"); };
        seams.FontInstalled = [](const QString &) { return true; };
        seams.EndMessageLoop = [] {};
        {
            TFrmMain window(seams);
            window.TimerLoadTimer();
            auto *worker = window.findChild<WorkerThread *>(QStringLiteral("ThreadUpdate"));
            ASSERT_TRUE(WaitFor([&] { return !worker->isRunning(); }));
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(modes, c.opens ? std::vector<int>{1} : std::vector<int>{});
    }
}

// ---- end to end: a program in a temporary folder replaced by the update ----

class UpdateEndToEndTest : public UpdateDialogTest
{
protected:
    void SetUp() override
    {
        UpdateDialogTest::SetUp();
        m_folder = m_dir.filePath(QStringLiteral("澄峰 \"更新\" it's"));
        ASSERT_TRUE(QDir().mkpath(m_folder));
        m_exe = m_folder + QStringLiteral("/velkorin old");
        ASSERT_TRUE(QFile::copy(QStringLiteral(UPDATE_PROBE_PATH), m_exe));
        m_probe = ReadAll(m_exe);
        m_marker = m_dir.filePath(QStringLiteral("marker.txt"));
        m_service.setReply("/Update/Version.XML", Ok(VersionFile("4.3")));
    }

    int runProgram(const QStringList &arguments = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("UPDATE_MARKER"), m_marker);
        env.insert(QStringLiteral("VELKORIN_SERVICE_URL"), QString::fromStdString(m_service.baseUrl()));
        env.insert(QStringLiteral("VELKORIN_UPDATE_KEY"), QString::fromLatin1(m_key.publicBase64()));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(m_exe, arguments);
        if (!program.waitForFinished(60000))
            return -1;
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -2;
    }

    QString marker() const { return QString::fromUtf8(ReadAll(m_marker)); }

    static inline const QByteArray NewProgram =
        "#!/bin/sh\nprintf 'new ran in %s\\n' \"$(pwd)\" >> \"$UPDATE_MARKER\"\n";

    QByteArray m_probe;
    QString m_marker;
};

TEST_F(UpdateEndToEndTest, ASignedProgramReplacesTheRunningOneAndRuns)
{
    publish(NewProgram, m_key.sign(NewProgram).toBase64());
    ASSERT_EQ(runProgram(), 0);
    ASSERT_TRUE(WaitFor([&] { return marker().contains(QStringLiteral("new ran in ")); })) << Std(marker());
    EXPECT_EQ(marker(), QStringLiteral("new ran in ") + m_folder + QLatin1Char('\n'));
    ASSERT_TRUE(WaitFor([&] { return Entries(m_folder) == QStringList{QStringLiteral("velkorin old")}; }))
        << Std(Entries(m_folder).join(QLatin1Char(',')));
    EXPECT_EQ(ReadAll(m_exe), NewProgram);
    EXPECT_TRUE(QFileInfo(m_exe).isExecutable());
}

TEST_F(UpdateEndToEndTest, ATamperedProgramLeavesTheOldOneRunning)
{
    QByteArray tampered = NewProgram;
    tampered.replace("new ran", "bad ran");
    publish(tampered, m_key.sign(NewProgram).toBase64());
    EXPECT_EQ(runProgram(), 7);
    EXPECT_EQ(marker(), QStringLiteral("old: ") + TFrmUPdate::MessageNotVerified + QLatin1Char('\n'));
    EXPECT_EQ(Entries(m_folder), QStringList{QStringLiteral("velkorin old")});
    EXPECT_EQ(ReadAll(m_exe), m_probe);
    EXPECT_EQ(runProgram({QStringLiteral("--alive")}), 0);
    EXPECT_TRUE(marker().endsWith(QStringLiteral("old alive\n")));
}

} // namespace
