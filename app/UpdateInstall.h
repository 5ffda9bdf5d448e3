#pragma once

#include <QByteArray>
#include <QFile>

#include <functional>
#include <optional>

#include <sys/stat.h>

// Checking a downloaded program and putting it in place of the running one. Paths are
// bytes as the file system holds them, so a folder whose name is no UTF-8 works too.
namespace UpdateInstall {

// The signature is published next to the program, at its address plus this suffix.
inline constexpr char SignatureSuffix[] = ".sig";
inline constexpr qsizetype MaxSignatureBytes = 1024;
inline constexpr char ScriptName[] = "Update.sh";

// What an update's signature covers: this prefix, the version text exactly as the version
// file's release element gives it (UTF-8, after XML decoding), a line feed, and the
// program file's SHA-256 as 64 lowercase hexadecimal digits. Defined here, in the header,
// because the demo service signs its sample update with it too.
inline constexpr char SignedPrefix[] = "velkorin-update-1\n";
inline QByteArray SignedMessage(const QByteArray &version, const QByteArray &sha256)
{
    return SignedPrefix + version + '\n' + sha256.toHex();
}

// The Ed25519 public key that signs updates, base64 of its 32 raw bytes: the environment
// variable VELKORIN_UPDATE_KEY when set and not empty, else the build's default (the CMake
// cache variable of the same name, empty unless given).
QByteArray PublicKeyText();

// A published signature: 64 raw bytes, or their base64 text (surrounding blanks allowed).
std::optional<QByteArray> DecodeSignature(const QByteArray &published);

enum class Verdict { Valid, NoKey, NoSignature, Bad };

// Checks a signed message against a published signature (nothing when none could be
// fetched) with the base64 public key.
Verdict Verify(const QByteArray &message, const std::optional<QByteArray> &published,
               const QByteArray &publicKeyBase64);

// Text for a POSIX shell that keeps a path (any bytes but NUL) as one word.
QByteArray ShellQuoted(const QByteArray &bytes);

// The script started just before the new program is put in place: it waits until the
// process that installs it has ended (about a minute at most), starts the program and
// removes itself.
QByteArray UpdateScriptText(const QByteArray &executablePath, const QByteArray &scriptPath, qint64 processId);

// A program file: its path (absolute, without links) and the file found there.
struct ProgramFile
{
    QByteArray path;
    dev_t device = 0;
    ino_t inode = 0;

    // The same file, whatever the path: the same device and inode.
    bool isFile(dev_t otherDevice, ino_t otherInode) const { return device == otherDevice && inode == otherInode; }
};

// The regular file that path reaches; nothing when there is none.
std::optional<ProgramFile> ProgramFileAt(const QByteArray &path);

// The file the program was started as, when it is the very file the program runs from
// (the same device and inode); nothing otherwise, for instance when the file was replaced
// or removed while the program ran.
std::optional<ProgramFile> RunningProgram();

// Starts /bin/sh detached in its own session, reading the script from scriptFd, with the
// folder behind folderFd as its working directory. Its process id, or 0 when it could not
// be started.
qint64 StartScript(int scriptFd, int folderFd);
// Ends a started script and whatever it started.
void StopScript(qint64 processId);

// One installation beside the running program. The download goes to a file created
// exclusively in the program's folder under a temporary name; what is checked is read back
// through that file's own descriptor, and install() renames that very file over the
// program, so there is no copy, nothing is removed before, and a file put under the
// temporary name by someone else is never installed. Whatever is not installed is removed
// again when the object goes; what an earlier run could not remove (it was killed) goes
// when the next installation begins.
class Installation
{
public:
    enum class Problem { None, FolderNotWritable, NotTheProgram };

    explicit Installation(const ProgramFile &program);
    ~Installation();
    Installation(const Installation &) = delete;
    Installation &operator=(const Installation &) = delete;

    // The program's name in its folder still names the program, and the download file
    // could be created beside it.
    bool isOpen() const { return m_file >= 0; }
    Problem problem() const { return m_problem; }
    // Where the download is written.
    QIODevice &sink() { return m_sink; }
    // Puts the download on disk and reads it back through its descriptor: the SHA-256 of
    // exactly the bytes that install() puts in place. Nothing when the file is empty,
    // larger than maxBytes, cannot be synced or read, or stop() turned true meanwhile.
    // Takes long for a large file; it may run on any one thread.
    std::optional<QByteArray> seal(qint64 maxBytes, const std::function<bool()> &stop = {}) const;
    // The temporary name still names the sealed file.
    bool unchanged() const;
    // Writes the script as "Update.sh" beside the program, replacing an older one.
    bool writeScript(const QByteArray &text);
    QByteArray scriptPath() const;
    int scriptFd() const { return m_script; }
    int folderFd() const { return m_folder; }
    // Gives the sealed file the old program's permissions and renames it over the program
    // in one step. False, with the old program as it was, when that cannot be done, the
    // temporary name no longer names the sealed file or the program's name no longer the
    // program.
    bool install();

private:
    bool namesTheProgram(struct stat &info) const;
    void removeLeftovers() const;
    int createExclusive(QByteArray &name, int mode) const;

    ProgramFile m_program;
    QByteArray m_folderPath;
    QByteArray m_name;
    Problem m_problem = Problem::FolderNotWritable;
    int m_folder = -1;
    int m_file = -1;
    QByteArray m_temporary;
    QFile m_sink;
    int m_script = -1;
    bool m_installed = false;
};

} // namespace UpdateInstall
