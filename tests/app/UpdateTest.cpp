/*
 * Tests the update feature at three levels: the pure functions that read the version file, verify
 * Ed25519 signatures and build the shell installer script; the TFrmUPdate dialog run against a
 * FakeService, with its process-facing seams replaced by recorders; and the real probe program,
 * started in a temporary folder whose file the update must replace. The helpers at the top treat
 * paths as raw bytes through std::filesystem, because the test folders carry names that are not
 * valid UTF-8. UpdateDialogTest builds a fresh folder, service and key for each test. Its dialog()
 * hands the dialog seams that record the script it is given, any script it stops and each process
 * end. UpdateEndToEndTest keeps that setup but puts a copy of the probe at the program's path and
 * runs it through /bin/sh. StartupCheckTest covers the main window's start-up check, which should
 * open the dialog in mode 1 only for a newer version.
 */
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

#include "demo/DemoServer.h"
#include "demo/DemoUpdate.h"

#include "AppTestState.h"
#include "FakeService.h"
#include "LocaleScope.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using UpdateInstall::Verdict;

// Builds a 200 reply with no extra headers; the body goes through std::string with its size, so
// zero bytes and bytes that are not UTF-8 are kept.
FakeReply Ok(const QByteArray &body)
{
    return FakeReply{200, {}, body.toStdString()};
}

// Builds the service's version file: an XML declaration ending in CR LF, a VelkorinUpdate root and
// one Release element whose version and Date attributes and text come from the arguments. For
// example, VersionFile("4.3") announces version 4.3 dated 2024-05-01 with the notes "N".
QByteArray VersionFile(const char *version, const char *date = "2024-05-01", const char *notes = "N")
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<VelkorinUpdate><Release version=\"") + version
           + "\" Date=\"" + date + "\">" + notes + "</Release></VelkorinUpdate>";
}

// Paths are bytes here: the folders' names are no valid UTF-8, which QString cannot hold.
namespace fs = std::filesystem;

// Wraps the bytes unchanged in a path, so a name with a 0xff byte reaches the file system as it
// is, without any QString conversion.
fs::path PathOf(const QByteArray &bytes)
{
    return fs::path(bytes.toStdString());
}

// Reads the whole file as bytes; a file that cannot be opened yields an empty array, which the
// tests compare like any other content.
QByteArray ReadAll(const QByteArray &path)
{
    std::ifstream file(PathOf(path), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return QByteArray::fromStdString(bytes);
}

// Truncates or creates the file and writes the bytes; returns false when the open or the write
// failed, as the stream's state reports.
bool WriteAll(const QByteArray &path, const QByteArray &bytes)
{
    std::ofstream file(PathOf(path), std::ios::binary | std::ios::trunc);
    file.write(bytes.constData(), bytes.size());
    return file.good();
}

// Lists bare names, not paths, sorted so that comparisons with expected vectors do not depend on
// the directory's order; names that begin with a dot are listed too.
std::vector<std::string> Entries(const QByteArray &folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(PathOf(folder)))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Keeps only the permission bits so they compare with OldMode; fs::status follows a symbolic link
// to its target.
fs::perms Permissions(const QByteArray &path)
{
    return fs::status(PathOf(path)).permissions() & fs::perms::mask;
}

// Returns the 32 raw digest bytes, not hex text; SignedMessage is given these bytes, and the
// expected text in SignedMessageIsTheDocumentedText shows it writes them out as hex.
QByteArray Sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Runs a shell script, given as bytes on the shell's input, and returns what it printed.
QByteArray Shell(const QByteArray &script)
{
    // With -s the shell reads its script from its input; closing the write channel gives it end of
    // file so it runs to the end; the output is read after waiting at most ten seconds, whatever
    // the exit status.
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-s")});
    sh.write(script);
    sh.closeWriteChannel();
    sh.waitForFinished(10000);
    return sh.readAllStandardOutput();
}

// An Ed25519 key made for one test run.
class TestKey
{
public:
    // Generates a fresh key pair for each instance, so two TestKey objects never share a key and a
    // signature made by one fails under the other's public key.
    TestKey()
    {
        EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &m_key);
        EVP_PKEY_CTX_free(ctx);
    }
    // The destructor frees the key; copying is deleted so that two objects never free the same
    // key.
    ~TestKey() { EVP_PKEY_free(m_key); }
    TestKey(const TestKey &) = delete;
    TestKey &operator=(const TestKey &) = delete;

    // Takes the 32-byte raw Ed25519 public key and base64-encodes it (44 characters with padding),
    // the form VELKORIN_UPDATE_KEY takes in these tests.
    QByteArray publicBase64() const
    {
        unsigned char raw[32];
        size_t size = sizeof raw;
        EVP_PKEY_get_raw_public_key(m_key, raw, &size);
        return QByteArray(reinterpret_cast<const char *>(raw), static_cast<qsizetype>(size)).toBase64();
    }

    // Ed25519 signs the message itself in one pass, so no digest type is given and EVP_DigestSign
    // is used in place of an update and final pair; the result is 64 raw bytes, which the tests
    // publish either raw or base64-encoded.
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

    // As the publisher signs an update: the version it is announced as with the program.
    QByteArray signUpdate(const QByteArray &version, const QByteArray &program) const
    {
        // Signs the text SignedMessage builds from the version and the program's SHA-256, so a
        // signature made for "4.3" does not verify for "4.30", and neither does a signature over
        // the file alone.
        return sign(UpdateInstall::SignedMessage(version, Sha256(program)));
    }

private:
    // Owned by the object and freed in the destructor; null until the key generation fills it.
    EVP_PKEY *m_key = nullptr;
};

// Waits, dispatching events, until done() holds or about the given time has passed.
template <class Done>
bool WaitFor(Done done, int ms = 20000)
{
    // qWaitFor processes events while it polls, so queued signals, timers and results from worker
    // threads are delivered during the wait; it returns false on a timeout, which the tests assert
    // on.
    return QTest::qWaitFor(done, ms);
}

// The dynamic loader that started this test program.
QByteArray Interpreter()
{
    QByteArray path;
    // The first object listed is the program itself.
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *out) {
            // Looks in the first object's program headers for PT_INTERP, whose segment holds the
            // loader's path as a null-terminated string; dlpi_addr is added because p_vaddr is
            // relative to the load base.
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type == PT_INTERP)
                    *static_cast<QByteArray *>(out) =
                        reinterpret_cast<const char *>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
            }
            // A nonzero return stops the iteration after the first object, the main program.
            return 1;
        },
        &path);
    // Empty when the program has no PT_INTERP header, as a static executable has none; the loader
    // test asserts that it is not empty.
    return path;
}

// ---- the version file and the comparison ----

// The service writes "." for every user, so the user's decimal separator plays no part.
TEST(UpdateVersionTest, PublishedVersionAgainstTheBuiltInOne)
{
    struct Case
    {
        const char *version;
        bool newer;
    };
    // With BuiltInNumber at 4.2 the comparison is numeric: "4.20" equals 4.2 and is not newer,
    // while "4.21" and "4.30" are newer. A leading letter, an empty string or "garbage" is not
    // newer, and surrounding blanks are allowed (" 4.3 " is newer). A comma is never read as the
    // decimal separator, so "4,3" is not newer even under German.
    const Case cases[] = {
        {"4.2", false},  {"4.20", false}, {"4.21", true},    {"5", true},   {"V4.3", false},
        {"", false},     {"garbage", false}, {"4.1", false}, {"3", false},  {" 4.3 ", true},
        {"4.30", true},  {"4,1", false},  {"4,3", false},
    };
    // C, German and French locales; the latter two write a comma as their decimal separator, which
    // the end-to-end test confirms from inside the probe.
    const QLocale locales[] = {QLocale::c(), QLocale(QLocale::German, QLocale::Germany),
                               QLocale(QLocale::French, QLocale::France)};
    for (const QLocale &locale : locales) {
        SCOPED_TRACE(locale.name().toStdString());
        // LocaleScope sets the default locale for its scope; every expectation below must hold the
        // same under each locale.
        const LocaleScope scope(locale);
        EXPECT_EQ(UpdateCheck::BuiltInNumber(), 4.2);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.version);
            // The bare comparison and the full path from version-file bytes must give the same
            // answer for every case.
            EXPECT_EQ(UpdateCheck::IsNewer(QString::fromLatin1(c.version)), c.newer);
            EXPECT_EQ(UpdateCheck::NewerVersionPublished(VersionFile(c.version)), c.newer);
        }
        // An absent attribute counts as 0.
        EXPECT_FALSE(UpdateCheck::NewerVersionPublished("<u><r Date=\"2024-01-01\">x</r></u>"));
    }
}

TEST(UpdateVersionTest, ReleaseElementIsTheRootsFirstChildElement)
{
    // Leading whitespace, a root of any name, text and a comment before the first child element,
    // and trailing control bytes are all accepted. The root's first child element is the release
    // whatever its name, and a later sibling with a higher version is ignored.
    const std::optional<UpdateCheck::Release> release = UpdateCheck::ReadRelease(
        "\r\n\t  <?xml version=\"1.0\" encoding=\"UTF-8\"?><any>text first<!-- c --><Release version=\"4.3\" "
        "Date=\"2024-05-01\">修复了价格页面的显示</Release><Other version=\"9\"/></any>\x01\x1f \r\n");
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version, QStringLiteral("4.3"));
    EXPECT_EQ(release->date, QStringLiteral("2024-05-01"));
    EXPECT_EQ(release->notes, QStringLiteral("修复了价格页面的显示"));

    // An empty or blank input, text that is not XML, a root without a child element, an unclosed
    // element and two top-level elements all give no release, and so never a newer version.
    for (const char *unusable : {"", "   \r\n", "not xml at all", "<root/>", "<root>only text</root>",
                                 "<root><a version=\"5\">", "<a version=\"5\"/><b/>"}) {
        SCOPED_TRACE(unusable);
        EXPECT_FALSE(UpdateCheck::ReadRelease(unusable));
        EXPECT_FALSE(UpdateCheck::NewerVersionPublished(unusable));
    }
    // Input longer than MaxVersionBytes is refused even though its first child would be a valid
    // release.
    const QByteArray huge = "<r><a version=\"5\"/>" + QByteArray(UpdateCheck::MaxVersionBytes, ' ') + "</r>";
    EXPECT_FALSE(UpdateCheck::ReadRelease(huge));
}

// ---- signatures ----

TEST(UpdateSignatureTest, OnlyAValidSignatureUnderTheKeyPasses)
{
    const TestKey key;
    // A second, independent key: its signatures are well formed but must fail under the first
    // key's public key.
    const TestKey otherKey;
    const QByteArray message = UpdateInstall::SignedMessage("4.3", Sha256("#!/bin/sh\necho new\n"));
    const QByteArray signature = key.sign(message);
    QByteArray tampered = message;
    // Changing a single byte of the message must break the signature.
    tampered[3] = 'X';
    struct Case
    {
        const char *label;
        QByteArray message;
        std::optional<QByteArray> published;
        QByteArray key;
        Verdict verdict;
    };
    // The published signature may be raw 64 bytes or base64 with a trailing line end. A missing
    // signature and a missing key get verdicts of their own, distinct from Bad. A malformed key or
    // signature is Bad, including a 31-byte key or a signature one byte short at 63.
    const Case cases[] = {
        {"raw signature", message, signature, key.publicBase64(), Verdict::Valid},
        {"base64 signature with a line end", message, signature.toBase64() + "\r\n", key.publicBase64(),
         Verdict::Valid},
        {"tampered message", tampered, signature, key.publicBase64(), Verdict::Bad},
        {"empty message", QByteArray(), signature, key.publicBase64(), Verdict::Bad},
        {"signature of another key", message, otherKey.sign(message), key.publicBase64(), Verdict::Bad},
        {"signature missing", message, std::nullopt, key.publicBase64(), Verdict::NoSignature},
        {"no key", message, signature, QByteArray(), Verdict::NoKey},
        {"key not base64", message, signature, "not*a*key", Verdict::Bad},
        {"key of the wrong size", message, signature, QByteArray(31, 'k').toBase64(), Verdict::Bad},
        {"signature of the wrong size", message, signature.left(63), key.publicBase64(), Verdict::Bad},
        {"signature text not base64", message, QByteArray("%%%%"), key.publicBase64(), Verdict::Bad},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Verify takes the message, the optional published signature text and the base64 key text,
        // and returns one verdict.
        EXPECT_EQ(UpdateInstall::Verify(c.message, c.published, c.key), c.verdict);
    }
}

// Publishers build this text with their own tools: it is the one the README describes.
TEST(UpdateSignatureTest, SignedMessageIsTheDocumentedText)
{
    // The text is a fixed first line, the version and the lowercase hex SHA-256 of the program,
    // separated by LF with no final line end.
    EXPECT_EQ(UpdateInstall::SignedMessage("4.3", Sha256("abc")),
              QByteArray("velkorin-update-1\n4.3\nba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

TEST(UpdateSignatureTest, KeyComesFromTheEnvironmentFirst)
{
    // Surrounding blanks and the line end are trimmed from the environment variable's value.
    qputenv("VELKORIN_UPDATE_KEY", " abc= \n");
    EXPECT_EQ(UpdateInstall::PublicKeyText(), QByteArray("abc="));
    qunsetenv("VELKORIN_UPDATE_KEY");
    // The test build has no default key.
    EXPECT_TRUE(UpdateInstall::PublicKeyText().isEmpty());
}

// ---- the install texts ----

TEST(UpdateScriptTest, ShellQuotingKeepsEveryPathOneWord)
{
    // Each path holds something a shell would split, expand or take as an option: a blank, quotes,
    // a command substitution, a leading dash, a backslash, a newline, or bytes that are not UTF-8.
    const char *paths[] = {"/opt/velkorin/velkorin", "/home/u/My Programs/velkorin", "/tmp/it's/\"quoted\"",
                           "/tmp/澄峰 五金手册/程序", "/tmp/$(touch x) `y` $HOME", "-n", "/tmp/back\\slash",
                           "/tmp/two\nlines", "/tmp/not utf-8 \xff\xfe/x"};
    for (const char *path : paths) {
        SCOPED_TRACE(path);
        // printf '%s' prints its argument byte for byte, so the output equals the path only if the
        // quoted form stayed one word with nothing expanded.
        EXPECT_EQ(Shell("printf '%s' " + UpdateInstall::ShellQuoted(path)), QByteArray(path));
    }
}

TEST(UpdateScriptTest, ScriptNamesItsPathsExactly)
{
    // A folder name with a blank, double quotes, a single quote and a 0xff byte, all of which the
    // script must carry through its quoting.
    const QByteArray folder = "/tmp/澄峰 \"五金\" it's \xff";
    const QByteArray exe = folder + "/velkorin 程序";
    const QByteArray script = folder + "/Update.sh";
    const QByteArray text = UpdateInstall::UpdateScriptText(exe, script, 4242);
    ASSERT_TRUE(text.startsWith("#!/bin/sh\n"));
    // The script must use LF line ends only, since /bin/sh would keep a CR as part of the last
    // word on a line.
    EXPECT_FALSE(text.contains('\r'));
    // kill -0 probes whether process 4242, the id given above, still exists without sending it a
    // signal.
    EXPECT_TRUE(text.contains("kill -0 4242 "));
    // The assignments, run by the shell, give back the two paths.
    const QList<QByteArray> lines = text.split('\n');
    // The second and third lines are expected to assign old and self; running only them and
    // printing the two variables must give back the program and script paths exactly.
    EXPECT_EQ(Shell(lines[1] + '\n' + lines[2] + "\nprintf '%s|' \"$old\" \"$self\""), exe + '|' + script + '|');
    // Every later use of a path goes through its quoted variable.
    for (qsizetype i = 3; i < lines.size(); ++i)
        EXPECT_FALSE(lines[i].contains("/tmp")) << lines[i].constData();
}

// The installer ends the script it started when the program cannot be replaced after all.
TEST(UpdateScriptTest, AStoppedScriptIsGone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray folderPath = QFile::encodeName(dir.path());
    const QByteArray scriptPath = folderPath + "/script";
    ASSERT_TRUE(WriteAll(scriptPath, "sleep 30\ntouch ran\n"));
    // The script and its folder reach StartScript as open descriptors, not paths; O_CLOEXEC keeps
    // these descriptors out of other children.
    const int script = ::open(scriptPath.constData(), O_RDONLY | O_CLOEXEC);
    const int folder = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The test closes its own descriptors right after the call, so the started script must not
    // need them to stay open in this process.
    const qint64 id = UpdateInstall::StartScript(script, folder);
    ::close(script);
    ::close(folder);
    // A positive id is a process id, as the kill below relies on; the dialog's seams return 0 for
    // a start that failed.
    ASSERT_GT(id, 0);
    // StopScript must end the process and also collect it: an uncollected child would still answer
    // kill(id, 0) successfully.
    UpdateInstall::StopScript(id);
    // Ended and collected: no process has that id any more.
    EXPECT_EQ(::kill(static_cast<pid_t>(id), 0), -1);
    EXPECT_EQ(errno, ESRCH);
    // The script sleeps 30 seconds before touching ran, so the file's absence shows it was ended
    // before reaching that line.
    EXPECT_FALSE(fs::exists(PathOf(folderPath + "/ran")));
}

// ---- the dialog ----

constexpr char DialogAgent[] = "Mozilla/4.0 (compatible; ICS)";

// One dialog against a fresh fake service, the running program played by a small file in a
// folder whose name has a blank, Chinese characters and a byte that is no UTF-8; starting
// the script and ending the process are recorded.
class UpdateDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The folder's name has a blank, Chinese characters and a 0xff byte, so every path built
        // on it is a byte string that no QString path could carry.
        m_folder = QFile::encodeName(m_dir.path()) + "/程序 目录\xff";
        ASSERT_TRUE(fs::create_directory(PathOf(m_folder)));
        m_exe = m_folder + "/velkorin";
        ASSERT_TRUE(WriteAll(m_exe, OldProgram));
        // OldMode lets the install tests check that the installed program keeps the old file's
        // mode.
        fs::permissions(PathOf(m_exe), OldMode);
        // The dialog reads the service address and the public key from the environment, so each
        // test points it at its own fake service and key.
        qputenv("VELKORIN_SERVICE_URL", QByteArray::fromStdString(m_service.baseUrl()));
        qputenv("VELKORIN_UPDATE_KEY", m_key.publicBase64());
        // Resets shared HttpClient and PubModule state, so nothing set by an earlier test carries
        // over.
        HttpClient::resetTerminating();
        PubModule::SetProxy({});
    }

    void TearDown() override
    {
        // The dialog goes first, while the service and the folder it uses still exist and before
        // the environment is cleared.
        m_dialog.reset();
        qunsetenv("VELKORIN_SERVICE_URL");
        qunsetenv("VELKORIN_UPDATE_KEY");
        // QTemporaryDir cannot name what is below it.
        fs::remove_all(PathOf(m_folder));
    }

    // Builds a new dialog for the given mode and, by default, the folder's program, replacing any
    // earlier dialog of this test; each call reads m_scriptStarts, m_whileScriptStarts and
    // m_deadline as they are at that moment.
    TFrmUPdate &dialog(int mode, const QByteArray &exe = {})
    {
        const QByteArray path = exe.isEmpty() ? m_exe : exe;
        UpdateSeams seams;
        // When ProgramFileAt gives no value, as for a path in a missing folder, a ProgramFile
        // holding just the path is used, and the test for that case expects the dialog to report
        // the folder as not writable.
        seams.program = UpdateInstall::ProgramFileAt(path).value_or(UpdateInstall::ProgramFile{path});
        // The id the installer script is expected to wait on; the expected script text is built
        // with the same 4242.
        seams.processId = 4242;
        // Records the script's first 4096 bytes, read through its descriptor at offset 0, and
        // whether the folder descriptor names the test folder, by comparing inode numbers.
        seams.startScript = [this](int scriptFd, int folderFd) -> qint64 {
            QByteArray script(4096, '\0');
            // A failed pread returns -1, which is clamped to 0, so the script is then recorded as
            // empty.
            script.truncate(std::max<ssize_t>(::pread(scriptFd, script.data(), 4096, 0), 0));
            struct stat folder {};
            struct stat expected {};
            ::fstat(folderFd, &folder);
            ::stat(m_folder.constData(), &expected);
            m_started.push_back({script, folder.st_ino == expected.st_ino});
            // The hook runs after the recording, letting a test change the folder between the
            // script's start and the dialog's next step.
            if (m_whileScriptStarts)
                m_whileScriptStarts();
            // Returning 0 makes the start fail, as the ScriptNotStarted case needs; ScriptId is
            // the id StopScript should later receive.
            return m_scriptStarts ? ScriptId : 0;
        };
        seams.stopScript = [this](qint64 id) { m_stopped.push_back(id); };
        // The process end is only counted, and the program's bytes at that moment are kept: the
        // new program must already be whole in its place by then.
        seams.endProcess = [this] {
            ++m_ends;
            m_programAtEnd = ReadAll(m_exe);
        };
        // The deadline is copied here, so a test that shortens m_deadline must do so before
        // calling dialog().
        seams.transferDeadline = m_deadline;
        m_dialog = std::make_unique<TFrmUPdate>(seams);
        m_dialog->setTag(mode);
        return *m_dialog;
    }

    template <class T>
    T *child(const char *name) const
    {
        // Finds a widget of the current dialog by its object name; null when the dialog has no
        // such child.
        return m_dialog->findChild<T *>(QLatin1String(name));
    }
    // True when the widget is not explicitly hidden, whether or not the dialog itself has been
    // shown.
    bool shown(const char *name) const { return !child<QWidget>(name)->isHidden(); }

    // Publishes the program at the download's path, and the signature only when one is given; with
    // nullopt, any reply set earlier for the .sig path stays in force.
    void publish(const QByteArray &program, std::optional<QByteArray> signature)
    {
        m_service.setReply("/Update/VelkorinNew.exe", Ok(program));
        if (signature)
            m_service.setReply("/Update/VelkorinNew.exe.sig", Ok(*signature));
    }

    // Counts recorded requests whose target equals the path exactly, so a .sig request does not
    // count for the program.
    int requestsTo(const std::string &path) const
    {
        int n = 0;
        for (const RecordedRequest &r : m_service.requests())
            n += r.target == path ? 1 : 0;
        return n;
    }

    // An update begun and refused, as its program comes unsigned: what an installation
    // does before the download is done, nothing after it.
    void RefusedUnsignedUpdate()
    {
        m_service.setReply("/Update/Version.XML", Ok(VersionFile("4.3")));
        publish("program", std::nullopt);
        // The check is run directly and the click called as a method; the test reads the result as
        // soon as the call returns.
        TFrmUPdate &d = dialog(0);
        d.CheckVersion();
        d.BtnStartUpdataClick();
        EXPECT_EQ(d.memoText(), TFrmUPdate::MessageNotVerified);
    }

    // An untouched folder: only the old program with its old bytes, no script started and no
    // process ended.
    void expectNothingInstalled()
    {
        EXPECT_EQ(Entries(m_folder), std::vector<std::string>{"velkorin"});
        EXPECT_EQ(ReadAll(m_exe), OldProgram);
        EXPECT_TRUE(m_started.empty());
        EXPECT_EQ(m_ends, 0);
    }

    static inline const QByteArray OldProgram = "old program";
    // Owner rwx, group r-x, others nothing (0750), a mode unlike the common 0755, so the install
    // test can tell a kept mode from a fresh one.
    static constexpr fs::perms OldMode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;

    QTemporaryDir m_dir;
    QByteArray m_folder;
    QByteArray m_exe;
    FakeService m_service;
    TestKey m_key;
    // The dialog's transfer deadline, left at UpdateTransferDeadline except where a test shortens
    // it.
    std::chrono::milliseconds m_deadline = UpdateTransferDeadline;
    std::unique_ptr<TFrmUPdate> m_dialog;
    struct Started
    {
        QByteArray script;
        bool inTheFolder;
    };
    // Returned by a successful start; the ProgramReplaced case expects exactly this id in
    // m_stopped.
    static constexpr qint64 ScriptId = 4343;
    // False makes the start seam return 0, a start that failed.
    bool m_scriptStarts = true;
    // Run inside the start seam after the script is recorded; null means nothing happens.
    std::function<void()> m_whileScriptStarts;
    std::vector<Started> m_started;
    std::vector<qint64> m_stopped;
    int m_ends = 0;
    // The script starts the program once this process has ended: it must be whole in its
    // place by then.
    QByteArray m_programAtEnd;
};

TEST_F(UpdateDialogTest, CreatedEmptyWithItsControls)
{
    TFrmUPdate &d = dialog(0);
    // The dialog's height adds the skin's caption bar to the client area.
    EXPECT_EQ(d.size(), QSize(TFrmUPdate::ClientWidth, TFrmUPdate::ClientHeight + SkinForm::CaptionHeight));
    EXPECT_EQ(d.caption(), QStringLiteral("在线升级"));
    EXPECT_TRUE(d.memoText().isEmpty());
    // Fixed geometries of the panels, the bar and the button; the bar and the start button begin
    // hidden.
    EXPECT_EQ(child<QWidget>("MlSkinPanel2")->geometry(), QRect(91, 35, 318, 86));
    EXPECT_EQ(child<QWidget>("MlSkinPanel3")->geometry(), QRect(196, 119, 57, 65));
    EXPECT_EQ(child<QWidget>("MlSkinProgressBars")->geometry(), QRect(22, 19, 429, 22));
    EXPECT_EQ(child<QWidget>("BtnStartUpdata")->geometry(), QRect(378, 53, 73, 24));
    EXPECT_FALSE(shown("MlSkinProgressBars"));
    EXPECT_FALSE(shown("BtnStartUpdata"));
    EXPECT_TRUE(shown("btn1"));
    EXPECT_EQ(d.timerLoad()->interval(), 600);
    // The load timer is set to 600 ms but does not run until the dialog is shown, as the mode 1
    // test shows.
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
    // No data (a 404 or a blank body) shows the picture, the logo and the bar. A reply that holds
    // no newer version shows only the logo, even when the body does not parse as a version file at
    // all. A newer version hides all three and shows the start button.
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
        // The label shows the memo after SkinMessageBox::DisplayText, the same conversion message
        // boxes use.
        EXPECT_EQ(child<QLabel>("LblUpdataMemo")->text(), SkinMessageBox::DisplayText(c.memo));
        EXPECT_EQ(shown("MlSkinPanel2"), c.picture);
        EXPECT_EQ(shown("MlSkinPanel3"), c.logo);
        EXPECT_EQ(shown("MlSkinProgressBars"), c.bar);
        EXPECT_EQ(shown("BtnStartUpdata"), c.button);
    }
    // The check alone never starts a download, whatever it found.
    EXPECT_EQ(requestsTo("/Update/VelkorinNew.exe"), 0);
}

// Mode 1 goes on to the download whatever the check showed, but a version that is not
// newer is never fetched, even when it is validly signed.
TEST_F(UpdateDialogTest, ModeOneChecksAndRefusesAVersionThatIsNotNewer)
{
    m_service.setReply("/Update/Version.XML", Ok(VersionFile("4.2")));
    publish("program", m_key.signUpdate("4.2", "program"));
    TFrmUPdate &d = dialog(1);
    d.show();
    // In mode 1 the way out is hidden until the transfers begin.
    EXPECT_TRUE(child<QWidget>("btn1")->isHidden());
    // Showing the dialog starts its load timer, and the check waits for the timer, so no request
    // has gone out yet.
    EXPECT_TRUE(d.timerLoad()->isActive());
    EXPECT_EQ(requestsTo("/Update/Version.XML"), 0);

    ASSERT_TRUE(WaitFor([&] { return !d.busy(); }, 10000));
    EXPECT_EQ(requestsTo("/Update/Version.XML"), 1);
    EXPECT_EQ(requestsTo("/Update/VelkorinNew.exe"), 0);
    EXPECT_EQ(d.memoText(), TFrmUPdate::MessageNoUpdate);
    auto *button = child<SkinColorButton>("BtnStartUpdata");
    // Mode 1 leaves the button disabled with its in-progress text, even though nothing was
    // downloaded.
    EXPECT_EQ(button->text(), QStringLiteral("正在升级.."));
    EXPECT_FALSE(button->isEnabled());
    // The way out that mode 1 gains once its transfers begin.
    EXPECT_TRUE(shown("btn1"));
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
    // Stopping the timer keeps the automatic check from running alongside the direct call below.
    d.timerLoad()->stop();
    d.CheckVersion();
    auto *bar = child<QProgressBar>("MlSkinProgressBars");
    std::vector<int> positions;
    // Every position the bar passes through is collected, to check that it only grows.
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) { positions.push_back(value); });

    // A real mouse click, so the button's signal path runs; the download has finished by the time
    // the click returns, as the checks right after it show.
    QTest::mouseClick(child<QWidget>("BtnStartUpdata"), Qt::LeftButton);
    // The bar's maximum is the download's size, 1,000,000 bytes, and it ends full.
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
    m_service.setReply("/Update/Version.XML", Ok(VersionFile("4.3")));
    // An empty body, a 404 and a 500 with an error page, each published with a valid signature for
    // exactly that body, so only the failed or empty download can stop the install.
    const FakeReply replies[] = {Ok(""), FakeReply{404, {}, ""}, FakeReply{500, {}, "error page"}};
    for (const FakeReply &reply : replies) {
        SCOPED_TRACE(reply.status);
        m_service.setReply("/Update/VelkorinNew.exe", reply);
        m_service.setReply("/Update/VelkorinNew.exe.sig",
                           Ok(m_key.signUpdate("4.3", QByteArray::fromStdString(reply.body))));
        TFrmUPdate &d = dialog(1);
        d.CheckVersion();
        const QString checked = d.memoText();
        d.BtnStartUpdataClick();
        // The memo keeps the check's text: a failed download changes nothing, not even the
        // message.
        EXPECT_EQ(d.memoText(), checked);
        expectNothingInstalled();
    }
}

// The signature covers the announced version with the program: an older signed build
// offered as a newer version, or a signature over the file alone, is refused.
TEST_F(UpdateDialogTest, OnlyAProgramSignedForTheAnnouncedVersionIsInstalled)
{
    const QByteArray program = "#!/bin/sh\necho new\n";
    const QByteArray oldBuild = "#!/bin/sh\necho 4.1\n";
    QByteArray tampered = program;
    // Changes one letter of the echo command, keeping the program's size, so only its hash
    // differs.
    tampered[12] = 'X';
    struct Case
    {
        const char *label;
        const char *announced;
        QByteArray served;
        std::optional<QByteArray> signature;
        bool withKey;
        bool installed;
    };
    // Each refused case differs from a valid one in exactly one way: the version the signature
    // names, what it covers, the bytes served, whether a signature exists, or whether a key is
    // set.
    const Case cases[] = {
        {"valid, base64", "4.3", program, m_key.signUpdate("4.3", program).toBase64(), true, true},
        {"valid, raw", "4.3", program, m_key.signUpdate("4.3", program), true, true},
        {"older build replayed as 9", "9", oldBuild, m_key.signUpdate("4.1", oldBuild), true, false},
        {"signed for 4.3, announced as 4.30", "4.30", program, m_key.signUpdate("4.3", program), true, false},
        {"signature over the file alone", "4.3", program, m_key.sign(program), true, false},
        {"tampered", "4.3", tampered, m_key.signUpdate("4.3", program), true, false},
        {"signature missing", "4.3", program, std::nullopt, true, false},
        {"no key", "4.3", program, m_key.signUpdate("4.3", program), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from the old program and mode, empty records and no requests, since an
        // installed case changes all of these.
        ASSERT_TRUE(WriteAll(m_exe, OldProgram));
        fs::permissions(PathOf(m_exe), OldMode);
        m_started.clear();
        m_ends = 0;
        m_service.clearRequests();
        m_service.setReply("/Update/Version.XML", Ok(VersionFile(c.announced)));
        // A 404 for the signature by default, so a case without a signature does not see one
        // published by an earlier case.
        m_service.setReply("/Update/VelkorinNew.exe.sig", FakeReply{404, {}, ""});
        publish(c.served, c.signature);
        if (c.withKey)
            qputenv("VELKORIN_UPDATE_KEY", m_key.publicBase64());
        else
            qunsetenv("VELKORIN_UPDATE_KEY");
        TFrmUPdate &d = dialog(1);
        d.CheckVersion();
        d.BtnStartUpdataClick();
        if (!c.installed) {
            EXPECT_EQ(d.memoText(), TFrmUPdate::MessageNotVerified);
            expectNothingInstalled();
            continue;
        }
        // The download took the program's place and mode; the script is beside it, and the
        // shell was given that script in that folder.
        const QByteArray script = UpdateInstall::UpdateScriptText(m_exe, m_folder + "/Update.sh", 4242);
        EXPECT_EQ(ReadAll(m_exe), program);
        // The new program gets the old file's mode, 0750, not a mode of its own.
        EXPECT_EQ(Permissions(m_exe), OldMode);
        EXPECT_EQ(ReadAll(m_folder + "/Update.sh"), script);
        EXPECT_EQ(Entries(m_folder), (std::vector<std::string>{"Update.sh", "velkorin"}));
        ASSERT_EQ(m_started.size(), 1u);
        EXPECT_EQ(m_started[0].script, script);
        EXPECT_TRUE(m_started[0].inTheFolder);
        // The program must be whole in its place at the moment the process ends.
        EXPECT_EQ(m_programAtEnd, program);
        EXPECT_TRUE(m_stopped.empty());
        EXPECT_EQ(m_ends, 1);
        // The dialog's transfers carry its own agent.
        const auto requests = m_service.requests();
        // Three requests: the version file, the program and its signature.
        ASSERT_EQ(requests.size(), 3u);
        for (const RecordedRequest &r : requests)
            EXPECT_EQ(r.header("User-Agent"), DialogAgent) << r.target;
        // Removes the script so the next case starts with only the program in the folder.
        ASSERT_TRUE(fs::remove(PathOf(m_folder + "/Update.sh")));
    }
}

// Another process that can write the folder puts its own file under the download's
// temporary name while the signature is fetched: it is never installed.
TEST_F(UpdateDialogTest, AFileSwappedInAfterTheDownloadIsNotInstalled)
{
    const QByteArray program = "#!/bin/sh\necho new\n";
    m_service.setReply("/Update/Version.XML", Ok(VersionFile("4.3")));
    publish(program, std::nullopt);
    std::atomic<bool> swapped = false;
    FakeReply signature = Ok(m_key.signUpdate("4.3", program));
    // Runs in the fake service before it answers the signature request, after the download has
    // been written under its hidden temporary name, and renames another file over that name.
    signature.beforeReply = [&] {
        for (const std::string &name : Entries(m_folder)) {
            // The temporary file is found by its prefix, since its suffix varies from run to run.
            if (name.starts_with(".VelkorinNew.exe.")) {
                const QByteArray rogue = m_folder + "/rogue";
                WriteAll(rogue, "#!/bin/sh\necho rogue\n");
                const QByteArray temporary = m_folder + '/' + QByteArray::fromStdString(name);
                swapped = ::rename(rogue.constData(), temporary.constData()) == 0;
            }
        }
    };
    m_service.setReply("/Update/VelkorinNew.exe.sig", signature);
    TFrmUPdate &d = dialog(0);
    d.CheckVersion();
    d.BtnStartUpdataClick();
    // The swap must have happened; otherwise the test would show nothing about it.
    ASSERT_TRUE(swapped);
    // The signature is valid for the downloaded bytes but not for the file now under that name,
    // and the dialog is expected to refuse with the unverified message.
    EXPECT_EQ(d.memoText(), TFrmUPdate::MessageNotVerified);
    expectNothingInstalled();
}

// A download that trickles in never goes idle; the deadline ends it, and so does the user,
// in either mode, while the check or the download waits.
TEST_F(UpdateDialogTest, ATrickleEndsByTheDeadlineOrByTheUser)
{
    enum class End { Escape, CloseButton, Deadline };
    struct Case
    {
        const char *label;
        int mode;
        std::string trickling;
        End end;
    };
    // Two cases end the check or the download with Escape, one with the close button; the deadline
    // case has no user action and relies on the shortened deadline alone.
    const Case cases[] = {
        {"check, Escape in mode 1", 1, "/Update/Version.XML", End::Escape},
        {"download, close button in mode 1", 1, "/Update/VelkorinNew.exe", End::CloseButton},
        {"download, Escape in mode 0", 0, "/Update/VelkorinNew.exe", End::Escape},
        {"download, deadline in mode 0", 0, "/Update/VelkorinNew.exe", End::Deadline},
    };
    // Set before any dialog() call, because dialog() copies it into the seams.
    m_deadline = std::chrono::milliseconds(1500);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        m_service.clearRequests();
        const QByteArray program(100000, 'p');
        m_service.setReply("/Update/Version.XML", Ok(VersionFile("4.3")));
        publish(program, m_key.signUpdate("4.3", program));
        // The path that trickles gets the same body as the normal reply, but the fake service
        // sends it in pieces 50 ms apart.
        FakeReply trickle = Ok(c.trickling == "/Update/Version.XML" ? VersionFile("4.3") : program);
        trickle.trickle = std::chrono::milliseconds(50);
        m_service.setReply(c.trickling, trickle);

        TFrmUPdate &d = dialog(c.mode);
        QTimer user;
        bool ended = false;
        // The simulated user acts once, and only after the trickling request has reached the
        // service, so the close interrupts a transfer in progress rather than one not yet begun.
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (ended || c.end == End::Deadline || requestsTo(c.trickling) == 0)
                return;
            ended = true;
            if (c.end == End::Escape)
                QTest::keyClick(&d, Qt::Key_Escape);
            else
                QTest::mouseClick(d.closeButton(), Qt::LeftButton);
        });
        user.start(20);
        d.show();
        // In mode 1 the download follows the check on its own; in mode 0 a click starts it once
        // the check is done.
        ASSERT_TRUE(WaitFor([&] { return !d.busy(); }));
        if (c.mode == 0) {
            QTest::mouseClick(child<QWidget>("BtnStartUpdata"), Qt::LeftButton);
            ASSERT_TRUE(WaitFor([&] { return !d.busy(); }));
        }
        // The program is requested only when it is the trickling transfer: ending the check leaves
        // it unfetched.
        EXPECT_EQ(requestsTo("/Update/VelkorinNew.exe"), c.trickling == "/Update/VelkorinNew.exe" ? 1 : 0);
        // The deadline ends the transfer but not the dialog, which stays open with the button
        // usable again; Escape or the close button closes it.
        if (c.end == End::Deadline) {
            EXPECT_TRUE(d.isVisible());
            EXPECT_TRUE(child<QWidget>("BtnStartUpdata")->isEnabled());
        } else {
            EXPECT_TRUE(ended);
            EXPECT_TRUE(WaitFor([&] { return !d.isVisible(); }));
        }
        expectNothingInstalled();
    }
}

TEST_F(UpdateDialogTest, AFolderThatCannotBeWrittenChangesNothing)
{
    m_service.setReply("/Update/Version.XML", Ok(VersionFile("4.3")));
    publish("program", m_key.signUpdate("4.3", "program"));
    // A program path inside a folder that does not exist, so no file can be created beside it.
    TFrmUPdate &d = dialog(1, m_folder + "/missing folder/velkorin");
    d.CheckVersion();
    d.BtnStartUpdataClick();
    EXPECT_EQ(d.memoText(), TFrmUPdate::MessageNotWritable);
    // The folder is found unwritable before the download, so the program is never requested.
    EXPECT_EQ(requestsTo("/Update/VelkorinNew.exe"), 0);
    expectNothingInstalled();
}

// Past the signature check, every step that fails says so and leaves the old program: the
// script cannot be written or started, or the program's name no longer names the running
// program (replaced meanwhile by someone else) once the script has started, which is then
// ended.
TEST_F(UpdateDialogTest, AFailureAfterTheCheckSaysWhatFailedAndKeepsTheProgram)
{
    enum class Failure { ScriptNotWritten, ScriptNotStarted, ProgramReplaced };
    struct Case
    {
        const char *label;
        Failure failure;
        QString memo;
    };
    const Case cases[] = {
        {"script not written", Failure::ScriptNotWritten, TFrmUPdate::MessageScriptNotWritten},
        {"script not started", Failure::ScriptNotStarted, TFrmUPdate::MessageScriptNotStarted},
        {"program replaced meanwhile", Failure::ProgramReplaced, TFrmUPdate::MessageNotReplaced},
    };
    const QByteArray program = "#!/bin/sh\necho new\n";
    const QByteArray replacement = "#!/bin/sh\necho someone else's\n";
    m_service.setReply("/Update/Version.XML", Ok(VersionFile("4.3")));
    publish(program, m_key.signUpdate("4.3", program));
    // A directory named Update.sh, which makes writing the script under that name fail.
    const QByteArray blocker = m_folder + "/Update.sh";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        m_started.clear();
        m_stopped.clear();
        // A folder in the way of the script's name.
        if (c.failure == Failure::ScriptNotWritten) {
            ASSERT_TRUE(fs::create_directory(PathOf(blocker)));
        }
        // Only the ScriptNotStarted case makes the start seam return 0.
        m_scriptStarts = c.failure != Failure::ScriptNotStarted;
        m_whileScriptStarts = nullptr;
        if (c.failure == Failure::ProgramReplaced) {
            // Runs as the script starts: another file is renamed over the program's name, so the
            // name no longer refers to the running program and the dialog must stop the script it
            // started.
            m_whileScriptStarts = [&] {
                const QByteArray other = m_folder + "/other";
                WriteAll(other, replacement);
                ::rename(other.constData(), m_exe.constData());
            };
        }
        TFrmUPdate &d = dialog(1);
        d.CheckVersion();
        d.BtnStartUpdataClick();
        EXPECT_EQ(d.memoText(), c.memo);
        EXPECT_EQ(m_ends, 0);
        EXPECT_EQ(m_started.size(), c.failure == Failure::ScriptNotWritten ? 0u : 1u);
        // Only the replaced-program case stops a script, and it stops it by the id the start
        // returned.
        EXPECT_EQ(m_stopped, c.failure == Failure::ProgramReplaced ? std::vector<qint64>{ScriptId}
                                                                   : std::vector<qint64>{});
        // In that case the other file stays in place; the old program is not put back over it.
        EXPECT_EQ(ReadAll(m_exe), c.failure == Failure::ProgramReplaced ? replacement : OldProgram);
        if (c.failure == Failure::ScriptNotWritten) {
            EXPECT_TRUE(fs::remove(PathOf(blocker)));
        }
        // No script, download or temporary file is left behind in any case.
        EXPECT_EQ(Entries(m_folder), std::vector<std::string>{"velkorin"});
        // Writes the old program back for the next case, since the replaced case changed it.
        ASSERT_TRUE(WriteAll(m_exe, OldProgram));
    }
}

// A run killed during its download leaves its hidden file; the next update removes such
// files of its own naming that the user owns, and nothing else.
TEST_F(UpdateDialogTest, FilesOfAnInterruptedUpdateGoWhenTheNextBegins)
{
    // Names an interrupted run leaves behind: a dot, the file's name, a dot and a suffix of
    // lowercase letters and digits.
    const std::vector<std::string> leftovers = {".VelkorinNew.exe.k3x9q2", ".VelkorinNew.exe.3w5e11f44ujf7",
                                                ".Update.sh.0az"};
    // Names that must stay: an empty suffix, capital letters, a dash, a suffix one character
    // longer than the longest leftover, no leading dot, and no suffix at all.
    const std::vector<std::string> others = {".VelkorinNew.exe.",     ".VelkorinNew.exe.UPPER",
                                             ".VelkorinNew.exe.a-b",  ".VelkorinNew.exe.3w5e11f44ujf7x",
                                             "VelkorinNew.exe.abc",   ".Update.sh"};
    for (const std::vector<std::string> *names : {&leftovers, &others}) {
        for (const std::string &name : *names)
            ASSERT_TRUE(WriteAll(m_folder + '/' + QByteArray::fromStdString(name), "partial"));
    }
    const QByteArray outside = QFile::encodeName(m_dir.filePath(QStringLiteral("outside")));
    ASSERT_TRUE(WriteAll(outside, "someone's file"));
    // A symbolic link to a file outside the folder and a directory, both under matching names,
    // must stay, and the outside file must keep its content.
    fs::create_symlink(PathOf(outside), PathOf(m_folder + "/.VelkorinNew.exe.link"));
    fs::create_directory(PathOf(m_folder + "/.VelkorinNew.exe.dir"));

    // Cleanup happens as the update begins, so even this refused update removes the leftovers.
    RefusedUnsignedUpdate();

    std::vector<std::string> stay = others;
    stay.insert(stay.end(), {".VelkorinNew.exe.dir", ".VelkorinNew.exe.link", "velkorin"});
    std::sort(stay.begin(), stay.end());
    EXPECT_EQ(Entries(m_folder), stay);
    EXPECT_EQ(ReadAll(outside), "someone's file");
    EXPECT_EQ(ReadAll(m_exe), OldProgram);
}

TEST_F(UpdateDialogTest, AnotherUsersFileUnderTheUpdatesNamesStays)
{
    // Only root can give a file to another owner with chown.
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file of another user can only be made as root";
    const QByteArray theirs = m_folder + "/.VelkorinNew.exe.k3x9q2";
    ASSERT_TRUE(WriteAll(theirs, "theirs"));
    // Gives the file to uid and gid 1001, an owner other than the root user running the test.
    ASSERT_EQ(::chown(theirs.constData(), 1001, 1001), 0);
    RefusedUnsignedUpdate();
    EXPECT_EQ(Entries(m_folder), (std::vector<std::string>{".VelkorinNew.exe.k3x9q2", "velkorin"}));
    EXPECT_EQ(ReadAll(theirs), "theirs");
}

// The file is read back for its checksum off the GUI thread, and the dialog goes on handling
// events meanwhile: a close that comes as the download ends waits for that, then closes. The
// signature is never fetched and nothing is installed.
TEST_F(UpdateDialogTest, ACloseAsTheDownloadEndsWaitsForItsCheckAndChangesNothing)
{
    // 8 MiB, so reading the file back for its checksum off the GUI thread leaves time for the
    // queued close to arrive meanwhile.
    const QByteArray program(8 << 20, 'p');
    m_service.setReply("/Update/Version.XML", Ok(VersionFile("4.3")));
    publish(program, m_key.signUpdate("4.3", program));
    TFrmUPdate &d = dialog(0);
    d.show();
    d.timerLoad()->stop();
    d.CheckVersion();
    auto *bar = child<QProgressBar>("MlSkinProgressBars");
    bool closeQueued = false;
    // When the bar reaches the full size, a close is queued; it is delivered by the event loop the
    // dialog keeps running while the file is read back.
    QObject::connect(bar, &QProgressBar::valueChanged, &d, [&](int value) {
        if (closeQueued || value != program.size())
            return;
        closeQueued = true;
        QMetaObject::invokeMethod(&d, [&d] { d.close(); }, Qt::QueuedConnection);
    });
    QTest::mouseClick(child<QWidget>("BtnStartUpdata"), Qt::LeftButton);
    // The full size must have been reached; otherwise no close was requested and the test would
    // show nothing.
    ASSERT_TRUE(closeQueued);
    EXPECT_TRUE(WaitFor([&] { return !d.isVisible(); }));
    // The close stops the update before the signature request.
    EXPECT_EQ(requestsTo("/Update/VelkorinNew.exe.sig"), 0);
    expectNothingInstalled();
}

// The demo service's sample update is signed the way the program checks.
TEST_F(UpdateDialogTest, TheDemoServicesSignedSampleInstalls)
{
    demo::DemoServer server;
    // The demo server publishes its sample update, signed so that the key
    // demo::demoUpdatePublicKey returns verifies it.
    server.setPublishUpdate(true);
    ASSERT_TRUE(server.start(0));
    qputenv("VELKORIN_SERVICE_URL", QByteArray::fromStdString(server.baseUrl()));
    qputenv("VELKORIN_UPDATE_KEY", QByteArray::fromStdString(demo::demoUpdatePublicKey()));
    TFrmUPdate &d = dialog(0);
    d.CheckVersion();
    d.BtnStartUpdataClick();
    EXPECT_EQ(m_ends, 1);
    // The installed sample is a shell script, and the process end was requested once.
    EXPECT_TRUE(ReadAll(m_exe).startsWith("#!/bin/sh\n"));
}

// ---- the start-up check of the main window ----

class StartupCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        ResetAppState(m_service, m_home);
        // No key is set, so an update the opened dialog tries is refused at verification and the
        // dialog stops instead of ending the process.
        qunsetenv("VELKORIN_UPDATE_KEY");
        // Message boxes go to a recorder that discards them.
        SkinMessageBox::SetRecorder([](const SkinMessage &) {});
        // Replies for two further service paths, set for every case.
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
    // Only 4.21 is above 4.2; the other replies are equal, start with a letter, are not fetched or
    // do not parse.
    const Case cases[] = {
        {"newer", Ok(VersionFile("4.21")), true},
        {"same", Ok(VersionFile("4.2")), false},
        {"letter", Ok(VersionFile("V4.3")), false},
        {"not fetched", FakeReply{404, {}, ""}, false},
        {"not a version file", Ok("<<<"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        m_service.clearRequests();
        m_service.setReply("/Update/Version.XML", c.reply);
        std::vector<int> modes;
        // The dialog runs modally inside the hand-over; this closes it once its download failed.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *d = qobject_cast<TFrmUPdate *>(widget);
                if (d && d->isVisible() && !d->busy()) {
                    // The dialog's tag holds the mode it was opened in; the newer case expects
                    // exactly one dialog, in mode 1.
                    modes.push_back(d->tag());
                    d->close();
                }
            }
        });
        poll.start();
        const MainWindowSeams seams = FakeMachineSeams();
        {
            // The window is destroyed at the end of this block, after its worker has finished and
            // before the expectations.
            TFrmMain window(seams);
            // Calls the start-up timer's handler directly; the check runs on the worker named
            // ThreadUpdate, found below.
            window.TimerLoadTimer();
            auto *worker = window.findChild<WorkerThread *>(QStringLiteral("ThreadUpdate"));
            ASSERT_TRUE(WaitFor([&] { return !worker->isRunning(); }));
            // Delivers the worker's result to the window; a dialog it opens runs modally here
            // until the poll closes it.
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(modes, c.opens ? std::vector<int>{1} : std::vector<int>{});
        // The check on the worker keeps the agent of every service request.
        for (const RecordedRequest &r : m_service.requests()) {
            // Only the first request for the version file is checked.
            if (r.target == "/Update/Version.XML") {
                EXPECT_EQ(r.header("User-Agent"), "Mozilla/4.0");
                break;
            }
        }
    }
}

// ---- end to end: a program in a temporary folder replaced by the update ----

// How the end-to-end tests start the program.
struct Launch
{
    // Arguments for the program, placed after its own path.
    QStringList arguments;
    // With a file size limit the program's files cannot grow past it, as on a full disk.
    rlim_t fileSizeLimit = 0;
    // Started as a command of this dynamic loader.
    QByteArray loader;
    // The program's locale variables ("LANG=de_DE.UTF-8"); none of the test's own then.
    QStringList locale;
    // Runs once the program has started; its input is closed afterwards.
    std::function<void(QProcess &program)> meanwhile;
};

class UpdateEndToEndTest : public UpdateDialogTest
{
protected:
    void SetUp() override
    {
        UpdateDialogTest::SetUp();
        // The plain file from the base setup is replaced by a copy of the probe program, under a
        // name with blanks, double quotes and a single quote.
        ASSERT_TRUE(fs::remove(PathOf(m_exe)));
        m_exe = m_folder + "/velkorin \"old\" it's";
        ASSERT_TRUE(fs::copy_file(UPDATE_PROBE_PATH, PathOf(m_exe)));
        // The probe's bytes, to check later that the old program was kept.
        m_probe = ReadAll(m_exe);
        m_marker = m_dir.filePath(QStringLiteral("marker.txt"));
        m_service.setReply("/Update/Version.XML", Ok(VersionFile("4.3")));
    }

    // Runs the program at m_exe: its exit code, -1 when it did not end, -2 when it ended by
    // a signal.
    int runProgram(const Launch &launch = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With locale variables given, every LANG, LANGUAGE and LC_ variable is dropped first, so
        // only the given ones decide the program's locale.
        if (!launch.locale.isEmpty()) {
            for (const QString &name : env.keys()) {
                if (name == QLatin1String("LANG") || name == QLatin1String("LANGUAGE")
                    || name.startsWith(QLatin1String("LC_")))
                    env.remove(name);
            }
            for (const QString &variable : launch.locale)
                env.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
        }
        // The offscreen platform lets the dialog open without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("UPDATE_MARKER"), m_marker);
        env.insert(QStringLiteral("VELKORIN_SERVICE_URL"), QString::fromStdString(m_service.baseUrl()));
        env.insert(QStringLiteral("VELKORIN_UPDATE_KEY"), QString::fromLatin1(m_key.publicBase64()));
        // QProcess cannot name a path that is no UTF-8: the shell rebuilds it from escapes.
        QByteArray escaped;
        // Each byte becomes a backslash, a zero and three octal digits, which printf %b turns back
        // into the byte; 0xff, for example, becomes \0377.
        for (const char c : m_exe)
            escaped += "\\0" + QByteArray::number(static_cast<unsigned char>(c), 8).rightJustified(3, '0');
        env.insert(QStringLiteral("UPDATE_PROGRAM"), QString::fromLatin1(escaped));
        // Empty unless the program is started through a loader.
        env.insert(QStringLiteral("UPDATE_LOADER"), QFile::decodeName(launch.loader));
        QProcess program;
        program.setProcessEnvironment(env);
        if (launch.fileSizeLimit > 0) {
            // Runs in the child before exec: the limit applies to the program and everything it
            // starts, and with SIGXFSZ ignored a write past the limit fails with an error instead
            // of ending the process.
            program.setChildProcessModifier([limit = launch.fileSizeLimit] {
                const rlimit size{limit, limit};
                ::setrlimit(RLIMIT_FSIZE, &size);
                ::signal(SIGXFSZ, SIG_IGN);
            });
        }
        // The shell rebuilds the path and execs it, so the process QProcess watches becomes the
        // program itself, with its own exit code; "sh" becomes $0 and the arguments follow as $@.
        const QString run = launch.loader.isEmpty()
                                ? QStringLiteral("exec \"$(printf '%b' \"$UPDATE_PROGRAM\")\" \"$@\"")
                                : QStringLiteral("exec \"$UPDATE_LOADER\" \"$(printf '%b' \"$UPDATE_PROGRAM\")\" \"$@\"");
        program.start(QStringLiteral("/bin/sh"),
                      QStringList{QStringLiteral("-c"), run, QStringLiteral("sh")} + launch.arguments);
        // The hook runs only when the start succeeded; input is closed after it, so a --wait probe
        // reading a line sees end of file if nothing was written.
        if (launch.meanwhile && program.waitForStarted())
            launch.meanwhile(program);
        program.closeWriteChannel();
        if (!program.waitForFinished(60000))
            return -1;
        // An end by a signal gives -2, whatever the exit code reads.
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -2;
    }

    // Empty when the marker file does not exist.
    QByteArray marker() const { return ReadAll(QFile::encodeName(m_marker)); }

    // The folder holds only the program, still the probe, which must still start and append its
    // alive line.
    void expectOldProgramStays()
    {
        EXPECT_EQ(Entries(m_folder), std::vector<std::string>{"velkorin \"old\" it's"});
        EXPECT_EQ(ReadAll(m_exe), m_probe);
        EXPECT_EQ(runProgram({.arguments = {QStringLiteral("--alive")}}), 0);
        EXPECT_TRUE(marker().endsWith("old alive\n"));
    }

    // The new program appends the folder it runs in to the marker, so the test sees that it ran
    // and where.
    static inline const QByteArray NewProgram =
        "#!/bin/sh\nprintf 'new ran in %s\\n' \"$(pwd)\" >> \"$UPDATE_MARKER\"\n";

    QByteArray m_probe;
    QString m_marker;
};

TEST_F(UpdateEndToEndTest, ASignedProgramReplacesTheRunningOneAndRuns)
{
    publish(NewProgram, m_key.signUpdate("4.3", NewProgram).toBase64());
    // Exit code 0 here means the dialog ended the process after installing; the new program runs
    // after this process is gone, so the test waits for its line.
    ASSERT_EQ(runProgram(), 0);
    ASSERT_TRUE(WaitFor([&] { return marker().contains("new ran in "); })) << marker().toStdString();
    // The new program ran with the program's folder as its working directory.
    EXPECT_EQ(marker(), "new ran in " + m_folder + '\n');
    // Waits until the folder holds a single entry again, the program under its own name.
    ASSERT_TRUE(WaitFor([&] { return Entries(m_folder).size() == 1; }));
    EXPECT_EQ(Entries(m_folder), std::vector<std::string>{"velkorin \"old\" it's"});
    EXPECT_EQ(ReadAll(m_exe), NewProgram);
    EXPECT_TRUE((Permissions(m_exe) & fs::perms::owner_exec) != fs::perms::none);
}

TEST_F(UpdateEndToEndTest, ATamperedProgramLeavesTheOldOneRunning)
{
    QByteArray tampered = NewProgram;
    tampered.replace("new ran", "bad ran");
    // The signature is for NewProgram but the served bytes differ, so verification fails and the
    // probe records the dialog's report and exits with 7.
    publish(tampered, m_key.signUpdate("4.3", NewProgram).toBase64());
    EXPECT_EQ(runProgram(), 7);
    EXPECT_EQ(marker(), "old: " + TFrmUPdate::MessageNotVerified.toUtf8() + '\n');
    expectOldProgramStays();
}

// The disk fills up while the new program is written: the old one stays whole and runs.
TEST_F(UpdateEndToEndTest, AFullDiskLeavesTheOldOneRunning)
{
    // About 256 KiB, four times the 64 KiB file size limit, so writing the download fails part
    // way.
    const QByteArray big = NewProgram + '#' + QByteArray(256 * 1024, 'x') + '\n';
    publish(big, m_key.signUpdate("4.3", big).toBase64());
    EXPECT_EQ(runProgram({.fileSizeLimit = 64 * 1024}), 7);
    // The memo still shows the check's text, starting with the version line, not the unverified
    // message.
    EXPECT_TRUE(marker().startsWith("old: 版本：4.3")) << marker().toStdString();
    expectOldProgramStays();
}

// The service writes its versions with "." for every user: under a comma locale a release
// announced and signed as "3" (or written with a comma) is still not newer, and "4.30" is.
TEST_F(UpdateEndToEndTest, InACommaLocaleOnlyANewerReleaseIsInstalled)
{
    struct Case
    {
        const char *label;
        QStringList locale;
        const char *version;
        bool installed;
    };
    const QStringList german = {QStringLiteral("LANG=de_DE.UTF-8")};
    // Only numbers follow French rules; the rest of the locale is C.
    const QStringList frenchNumbers = {QStringLiteral("LANG=C.UTF-8"), QStringLiteral("LC_NUMERIC=fr_FR.UTF-8")};
    const Case cases[] = {
        {"German, an older release", german, "3", false},
        {"French numbers, an older release written with a comma", frenchNumbers, "4,1", false},
        {"German, a newer release", german, "4.30", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(m_marker);
        m_service.clearRequests();
        // The program really reads numbers with a comma there.
        ASSERT_EQ(runProgram({.arguments = {QStringLiteral("--decimal-point")}, .locale = c.locale}), 0);
        // Confirms the probe's locale really reads numbers with a comma before the update runs
        // under it.
        ASSERT_EQ(marker(), "decimal point ,\n");
        QFile::remove(m_marker);

        m_service.setReply("/Update/Version.XML", Ok(VersionFile(c.version)));
        // Each release is signed for the version it is announced as, so only the comparison can
        // refuse it.
        publish(NewProgram, m_key.signUpdate(c.version, NewProgram).toBase64());
        if (!c.installed) {
            EXPECT_EQ(runProgram({.locale = c.locale}), 7);
            // A release that is not newer leaves the no-update message and is never downloaded.
            EXPECT_EQ(marker(), "old: " + TFrmUPdate::MessageNoUpdate.toUtf8() + '\n');
            EXPECT_EQ(requestsTo("/Update/VelkorinNew.exe"), 0);
            expectOldProgramStays();
            continue;
        }
        ASSERT_EQ(runProgram({.locale = c.locale}), 0);
        ASSERT_TRUE(WaitFor([&] { return marker().contains("new ran in "); })) << marker().toStdString();
        EXPECT_EQ(ReadAll(m_exe), NewProgram);
    }
}

// Started through the dynamic loader, as bundled launchers start programs: the program's
// file is replaced, not the loader's.
TEST_F(UpdateEndToEndTest, StartedThroughTheLoaderTheProgramIsReplacedNotTheLoader)
{
    // A copy, so that a wrong update cannot reach the system's own loader.
    const QByteArray loader = QFile::encodeName(m_dir.filePath(QStringLiteral("ld.so")));
    // Interpreter() is empty for a program without a loader, and this test needs one to copy.
    ASSERT_FALSE(Interpreter().isEmpty());
    ASSERT_TRUE(fs::copy_file(PathOf(Interpreter()), PathOf(loader)));
    const QByteArray loaderBytes = ReadAll(loader);
    publish(NewProgram, m_key.signUpdate("4.3", NewProgram).toBase64());
    // Started this way the process's executable is the loader, yet the update must replace the
    // program at m_exe.
    ASSERT_EQ(runProgram({.loader = loader}), 0) << marker().toStdString();
    ASSERT_TRUE(WaitFor([&] { return marker().contains("new ran in "); })) << marker().toStdString();
    ASSERT_TRUE(WaitFor([&] { return Entries(m_folder).size() == 1; }));
    EXPECT_EQ(Entries(m_folder), std::vector<std::string>{"velkorin \"old\" it's"});
    EXPECT_EQ(ReadAll(m_exe), NewProgram);
    // The copied loader keeps all its bytes.
    EXPECT_EQ(ReadAll(loader), loaderBytes);
}

// The program's file is replaced while the program runs (as a package manager does): the
// update leaves the new file alone and makes no file of its own.
TEST_F(UpdateEndToEndTest, AProgramFileReplacedWhileRunningIsLeftAlone)
{
    publish(NewProgram, m_key.signUpdate("4.3", NewProgram).toBase64());
    const QByteArray replacement = "#!/bin/sh\necho installed meanwhile\n";
    // Once the program runs, a new file is renamed over its name; then its dialog opens.
    const auto replace = [&](QProcess &program) {
        // Waits for the probe's ready line, so the probe is running before its file is replaced.
        ASSERT_TRUE(program.waitForReadyRead(20000));
        const QByteArray other = m_folder + "/other";
        ASSERT_TRUE(WriteAll(other, replacement));
        // The rename gives the program's name a new file, so the name no longer refers to the
        // running program's file.
        ASSERT_EQ(::rename(other.constData(), m_exe.constData()), 0);
        // The line lets the waiting probe open its dialog.
        program.write("go\n");
    };
    EXPECT_EQ(runProgram({.arguments = {QStringLiteral("--wait")}, .meanwhile = replace}), 7);
    // The dialog reports that the file is no longer the program and requests no download.
    EXPECT_EQ(marker(), "old: " + TFrmUPdate::MessageNotTheProgram.toUtf8() + '\n');
    EXPECT_EQ(requestsTo("/Update/VelkorinNew.exe"), 0);
    EXPECT_EQ(Entries(m_folder), std::vector<std::string>{"velkorin \"old\" it's"});
    EXPECT_EQ(ReadAll(m_exe), replacement);
}

// A download ended by SIGTERM leaves its hidden file; the next update removes it, so they
// do not pile up.
TEST_F(UpdateEndToEndTest, DownloadsEndedBySigtermLeaveFilesTheNextUpdateRemoves)
{
    // A program padded to about 100 KB and sent in pieces 50 ms apart, so each run's download
    // lasts long enough to be ended during it.
    const QByteArray program = NewProgram + '#' + QByteArray(100000, 'x') + '\n';
    m_service.setReply("/Update/VelkorinNew.exe.sig", Ok(m_key.signUpdate("4.3", program).toBase64()));
    FakeReply trickle = Ok(program);
    trickle.trickle = std::chrono::milliseconds(50);
    m_service.setReply("/Update/VelkorinNew.exe", trickle);
    std::vector<std::string> left;
    // Two runs, each ended during its own download, each leave one hidden file; finding a single
    // one after the second run shows that the second run removed the first run's file.
    for (int ended = 1; ended <= 2; ++ended) {
        SCOPED_TRACE(ended);
        const auto terminateInTheDownload = [&](QProcess &probe) {
            // Requests are not cleared between runs, so the n-th run's download is the n-th
            // request overall.
            ASSERT_TRUE(WaitFor([&] { return requestsTo("/Update/VelkorinNew.exe") == ended; }));
            // terminate sends SIGTERM, and runProgram reports the signal's end as -2.
            probe.terminate();
        };
        EXPECT_EQ(runProgram({.meanwhile = terminateInTheDownload}), -2);
        const std::vector<std::string> entries = Entries(m_folder);
        ASSERT_EQ(entries.size(), 2u);
        // The hidden file sorts first, since its leading dot comes before the v of the program's
        // name.
        EXPECT_TRUE(entries[0].starts_with(".VelkorinNew.exe.")) << entries[0];
        EXPECT_TRUE(std::find(left.begin(), left.end(), entries[0]) == left.end());
        left.push_back(entries[0]);
    }
    // The program's reply becomes a normal one while the signature set above stays, so this third
    // run completes the update.
    publish(program, std::nullopt);
    ASSERT_EQ(runProgram(), 0);
    ASSERT_TRUE(WaitFor([&] { return marker().contains("new ran in "); })) << marker().toStdString();
    ASSERT_TRUE(WaitFor([&] { return Entries(m_folder).size() == 1; }));
    // After the successful update the folder holds only the program, so the second run's hidden
    // file is gone too.
    EXPECT_EQ(Entries(m_folder), std::vector<std::string>{"velkorin \"old\" it's"});
    EXPECT_EQ(ReadAll(m_exe), program);
}

} // namespace
