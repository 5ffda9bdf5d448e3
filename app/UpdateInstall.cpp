#include "app/UpdateInstall.h"

#include <QCryptographicHash>
#include <QList>
#include <QRandomGenerator>
#include <QtGlobal>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/auxv.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef VELKORIN_DEFAULT_UPDATE_KEY
#define VELKORIN_DEFAULT_UPDATE_KEY ""
#endif

namespace UpdateInstall {

namespace {

constexpr qsizetype KeyBytes = 32;
constexpr qsizetype SignatureBytes = 64;
constexpr char DownloadPrefix[] = ".VelkorinNew.exe.";
constexpr char ScriptPrefix[] = ".Update.sh.";

bool WriteAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A name this program gives its temporary files: one of its prefixes and a number in base
// 36 (at most 13 digits for 64 bits).
bool IsTemporaryName(std::string_view name)
{
    for (const std::string_view prefix : {std::string_view(DownloadPrefix), std::string_view(ScriptPrefix)}) {
        if (!name.starts_with(prefix))
            continue;
        const std::string_view number = name.substr(prefix.size());
        return !number.empty() && number.size() <= 13 && std::all_of(number.begin(), number.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
        });
    }
    return false;
}

QByteArray ReadLink(const char *path)
{
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t n = ::readlink(path, target.data(), static_cast<size_t>(target.size()));
        if (n < 0)
            return {};
        if (n < target.size()) {
            target.truncate(n);
            return target;
        }
        target.resize(target.size() * 2);
    }
    return {};
}

// The device and inode of the file mapped at address, as /proc/self/maps gives them.
std::optional<ProgramFile> MappedFileAt(std::uintptr_t address)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        unsigned major = 0;
        unsigned minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " %*s %*s %x:%x %llu", &start, &end, &major, &minor,
                        &inode)
                != 5
            || address < start || address >= end)
            continue;
        if (inode == 0)
            return std::nullopt;
        ProgramFile file;
        file.device = makedev(major, minor);
        file.inode = static_cast<ino_t>(inode);
        return file;
    }
    return std::nullopt;
}

// The device and inode of the file the program's own code was mapped from.
std::optional<ProgramFile> RunningImage()
{
    // Started by the kernel with the dynamic loader as its interpreter, the program is the
    // kernel's executable; that is asked first because on an overlay file system some
    // kernels show the numbers of the layer below in the mapping. Started through the loader
    // as a command ("ld.so ./velkorin"), the kernel's executable is the loader, and the
    // program is the file the loader mapped this code from.
    if (::getauxval(AT_BASE) != 0) {
        struct stat image {};
        if (::stat("/proc/self/exe", &image) != 0)
            return std::nullopt;
        return ProgramFile{{}, image.st_dev, image.st_ino};
    }
    return MappedFileAt(reinterpret_cast<std::uintptr_t>(&MappedFileAt));
}

std::optional<QByteArray> StrictBase64(const QByteArray &text)
{
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

struct PkeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree
{
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};

} // namespace

QByteArray PublicKeyText()
{
    const QByteArray fromEnvironment = qgetenv("VELKORIN_UPDATE_KEY").trimmed();
    return fromEnvironment.isEmpty() ? QByteArray(VELKORIN_DEFAULT_UPDATE_KEY).trimmed() : fromEnvironment;
}

std::optional<QByteArray> DecodeSignature(const QByteArray &published)
{
    if (published.size() == SignatureBytes)
        return published;
    if (published.size() > MaxSignatureBytes)
        return std::nullopt;
    std::optional<QByteArray> decoded = StrictBase64(published);
    if (!decoded || decoded->size() != SignatureBytes)
        return std::nullopt;
    return decoded;
}

Verdict Verify(const QByteArray &message, const std::optional<QByteArray> &published,
               const QByteArray &publicKeyBase64)
{
    if (publicKeyBase64.trimmed().isEmpty())
        return Verdict::NoKey;
    if (!published)
        return Verdict::NoSignature;
    const std::optional<QByteArray> key = StrictBase64(publicKeyBase64);
    const std::optional<QByteArray> signature = DecodeSignature(*published);
    if (!key || key->size() != KeyBytes || !signature)
        return Verdict::Bad;

    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(key->constData()), KeyBytes));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return Verdict::Bad;
    const int ok = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature->constData()),
                                    static_cast<size_t>(signature->size()),
                                    reinterpret_cast<const unsigned char *>(message.constData()),
                                    static_cast<size_t>(message.size()));
    return ok == 1 ? Verdict::Valid : Verdict::Bad;
}

QByteArray ShellQuoted(const QByteArray &bytes)
{
    QByteArray quoted = "'";
    for (const char c : bytes) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

QByteArray UpdateScriptText(const QByteArray &executablePath, const QByteArray &scriptPath, qint64 processId)
{
    QByteArray text;
    text += "#!/bin/sh\n";
    text += "old=" + ShellQuoted(executablePath) + "\n";
    text += "self=" + ShellQuoted(scriptPath) + "\n";
    text += "n=0; while kill -0 " + QByteArray::number(processId)
            + " 2>/dev/null && [ $n -lt 300 ]; do n=$((n+1)); sleep 0.2; done\n";
    // The shell reads this script on its standard input, which the program must not inherit.
    text += "\"$old\" </dev/null &\n";
    text += "rm -f -- \"$self\"\n";
    return text;
}

std::optional<ProgramFile> ProgramFileAt(const QByteArray &path)
{
    if (path.isEmpty() || path.contains('\0'))
        return std::nullopt;
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.constData(), nullptr), &std::free);
    struct stat info {};
    if (!resolved || ::lstat(resolved.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return ProgramFile{QByteArray(resolved.get()), info.st_dev, info.st_ino};
}

std::optional<ProgramFile> RunningProgram()
{
    const std::optional<ProgramFile> image = RunningImage();
    if (!image)
        return std::nullopt;
    // The name the program was started as; a name without a folder was looked up in the
    // search path, and the kernel's record of the file it started is that file. Either
    // counts only while it still reaches the running image: after the file was replaced or
    // removed, it reaches another file or none (the kernel's record then ends in
    // " (deleted)").
    QList<QByteArray> started;
    if (program_invocation_name && std::strchr(program_invocation_name, '/'))
        started.append(QByteArray(program_invocation_name));
    started.append(ReadLink("/proc/self/exe"));
    for (const QByteArray &name : started) {
        const std::optional<ProgramFile> file = ProgramFileAt(name);
        if (file && file->isFile(image->device, image->inode))
            return file;
    }
    return std::nullopt;
}

qint64 StartScript(int scriptFd, int folderFd)
{
    if (::lseek(scriptFd, 0, SEEK_SET) != 0)
        return 0;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, scriptFd, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addfchdir_np(&actions, folderFd);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    char shell[] = "/bin/sh";
    char fromInput[] = "-s";
    char *const arguments[] = {shell, fromInput, nullptr};
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, shell, &actions, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : 0;
}

void StopScript(qint64 processId)
{
    // Never 0 or -1 here: those would signal this process's group or every process.
    if (processId <= 0)
        return;
    const auto pid = static_cast<pid_t>(processId);
    // The script leads a session of its own, so its group is its id.
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

Installation::Installation(const ProgramFile &program)
    : m_program(program)
{
    const QByteArray &path = program.path;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0 || slash + 1 == path.size() || path.contains('\0'))
        return;
    m_folderPath = slash == 0 ? QByteArray("/") : path.left(slash);
    m_name = path.mid(slash + 1);
    m_folder = ::open(m_folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0)
        return;
    struct stat info {};
    if (!namesTheProgram(info)) {
        m_problem = Problem::NotTheProgram;
        return;
    }
    removeLeftovers();
    m_temporary = DownloadPrefix;
    m_file = createExclusive(m_temporary, 0700);
    // Unbuffered, so a full disk fails the download at the write that hits it.
    if (m_file >= 0
        && !m_sink.open(m_file, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
        ::unlinkat(m_folder, m_temporary.constData(), 0);
        ::close(m_file);
        m_file = -1;
    }
    if (m_file >= 0)
        m_problem = Problem::None;
}

Installation::~Installation()
{
    m_sink.close();
    if (m_file >= 0) {
        if (!m_installed)
            ::unlinkat(m_folder, m_temporary.constData(), 0);
        ::close(m_file);
    }
    if (m_script >= 0) {
        if (!m_installed)
            ::unlinkat(m_folder, ScriptName, 0);
        ::close(m_script);
    }
    if (m_folder >= 0)
        ::close(m_folder);
}

bool Installation::namesTheProgram(struct stat &info) const
{
    return ::fstatat(m_folder, m_name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)
           && m_program.isFile(info.st_dev, info.st_ino);
}

// Files of ours that a killed run left: regular files of this user under our temporary
// names. Another user's file and a link under such a name stay.
void Installation::removeLeftovers() const
{
    const int fd = ::openat(m_folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *const dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    const uid_t user = ::geteuid();
    while (const dirent *entry = ::readdir(dir)) {
        struct stat info {};
        if (IsTemporaryName(entry->d_name) && ::fstatat(m_folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(info.st_mode) && info.st_uid == user)
            ::unlinkat(m_folder, entry->d_name, 0);
    }
    ::closedir(dir);
}

// Creates a new file in the folder whose name is the given prefix and a random suffix;
// the name is completed in place. The descriptor, or -1.
int Installation::createExclusive(QByteArray &name, int mode) const
{
    const QByteArray prefix = name;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
        const int fd = ::openat(m_folder, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                static_cast<mode_t>(mode));
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

std::optional<QByteArray> Installation::seal(qint64 maxBytes, const std::function<bool()> &stop) const
{
    if (!isOpen() || ::fsync(m_file) != 0)
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    qint64 total = 0;
    while (true) {
        const ssize_t n = ::pread(m_file, buffer.data(), static_cast<size_t>(buffer.size()), static_cast<off_t>(total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        if (stop && stop())
            return std::nullopt;
        total += n;
        if (total > maxBytes)
            return std::nullopt;
        hash.addData(QByteArrayView(buffer.constData(), n));
    }
    if (total == 0)
        return std::nullopt;
    return hash.result();
}

bool Installation::unchanged() const
{
    struct stat byName {};
    struct stat byFile {};
    return isOpen() && ::fstatat(m_folder, m_temporary.constData(), &byName, AT_SYMLINK_NOFOLLOW) == 0
           && ::fstat(m_file, &byFile) == 0 && SameFile(byName, byFile);
}

bool Installation::writeScript(const QByteArray &text)
{
    if (m_folder < 0 || m_script >= 0)
        return false;
    QByteArray name = ScriptPrefix;
    const int fd = createExclusive(name, 0700);
    if (fd < 0)
        return false;
    if (!WriteAll(fd, text) || ::renameat(m_folder, name.constData(), m_folder, ScriptName) != 0) {
        ::unlinkat(m_folder, name.constData(), 0);
        ::close(fd);
        return false;
    }
    m_script = fd;
    return true;
}

QByteArray Installation::scriptPath() const
{
    return m_folderPath + (m_folderPath.endsWith('/') ? "" : "/") + ScriptName;
}

bool Installation::install()
{
    struct stat old {};
    if (!unchanged() || !namesTheProgram(old))
        return false;
    const mode_t mode = (old.st_mode & 0777) | S_IRWXU;
    if (::fchmod(m_file, mode) != 0 || ::fsync(m_file) != 0
        || ::renameat(m_folder, m_temporary.constData(), m_folder, m_name.constData()) != 0)
        return false;
    // The rename is the installation; syncing the folder only makes it outlast a crash.
    ::fsync(m_folder);
    struct stat installed {};
    struct stat sealed {};
    m_installed = ::fstatat(m_folder, m_name.constData(), &installed, AT_SYMLINK_NOFOLLOW) == 0
                  && ::fstat(m_file, &sealed) == 0 && SameFile(installed, sealed);
    return m_installed;
}

} // namespace UpdateInstall
