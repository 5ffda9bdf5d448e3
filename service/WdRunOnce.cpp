#include "service/WdRunOnce.h"

#include "platform/WindowActivation.h"
#include "platform/WindowLaunch.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMainWindow>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace WdRunOnce {

namespace {

constexpr char RestoreRequest[] = "restore\n";
constexpr int ConnectWaitMs = 1000;
// How long a start waits for the instance that holds the slot to answer: that instance
// may be recording itself at this moment.
constexpr int AnswerWaitMs = 5000;
constexpr unsigned long RetryPauseMs = 10;
// Shared by every user and sticky, so nobody removes or renames another user's files.
constexpr char SlotFolder[] = "/dev/shm";
// Slot names taken by others are passed over, up to this many.
constexpr int MaxSlotIndex = 1 << 16;
constexpr char HomeFolderName[] = ".velkorin";
constexpr char FreshFolderPattern[] = "/tmp/velkorin-XXXXXX";
// Longest path a socket address holds, without its terminating zero.
constexpr qsizetype MaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;

// A slot holds this, then the socket path of the instance that recorded itself.
struct RecordHeader
{
    quint32 WindowId;
    quint32 PathLength;
};

class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// One of the user's slot files, open; a lock on it lasts as long as the descriptor.
struct Slot
{
    UniqueFd File;
    QByteArray Name;
    dev_t Device = 0;
    ino_t Inode = 0;
};

struct GuardState
{
    QString Name = QString::fromLatin1(InstanceGuid);
    QString RuntimeFolder; // stand-ins for tests; empty: the real folders
    QString HomeFolder;
    UniqueFd Slots; // the slot folder, open from OpenInstanceSlot on
    std::vector<Slot> Held; // locked from recording on, for the whole run
    std::unique_ptr<QLocalServer> Server;
    // The socket's folder, checked private through this descriptor; a path through it
    // names the socket when the full path is too long for a socket address.
    UniqueFd SocketFolderFd;
    QString ListenPath;
    QString FreshFolder; // made for the socket in /tmp, removed at the end
    std::function<void()> Handler;
};

GuardState &State()
{
    static GuardState state;
    return state;
}

QString UserScopedName()
{
    return State().Name + QLatin1Char('-') + QString::number(::getuid());
}

// A real file of the given type owned by the user, with no rights for group or others.
bool IsPrivate(const struct stat &info, mode_t type)
{
    return (info.st_mode & S_IFMT) == type && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

bool IsPrivateFolder(const QString &folder)
{
    struct stat info {};
    return folder.startsWith(QLatin1Char('/')) && ::lstat(QFile::encodeName(folder).constData(), &info) == 0
        && IsPrivate(info, S_IFDIR);
}

// The home folder the password database gives the user, not $HOME.
QString PasswordHomeFolder()
{
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
    passwd entry {};
    passwd *found = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE
           && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/')
        return QString();
    return QFile::decodeName(found->pw_dir);
}

QByteArray SlotName(int index)
{
    return QFile::encodeName(UserScopedName()) + '.' + QByteArray::number(index);
}

// The index of a slot of the current name, -1 for any other file name.
int SlotIndex(const char *fileName)
{
    const QByteArray base = QFile::encodeName(UserScopedName()) + '.';
    const QByteArray name(fileName);
    if (!name.startsWith(base))
        return -1;
    bool ok = false;
    const int index = name.mid(base.size()).toInt(&ok);
    return ok && index >= 0 && index < MaxSlotIndex && SlotName(index) == name ? index : -1;
}

std::optional<Slot> OpenOwnSlot(int folder, const QByteArray &name)
{
    UniqueFd fd(::openat(folder, name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !IsPrivate(info, S_IFREG))
        return std::nullopt;
    return Slot {std::move(fd), name, info.st_dev, info.st_ino};
}

// The user's slots in the order of their names; files of the same names that others own
// or could open are no slots.
std::vector<Slot> OwnSlots(int folder)
{
    std::vector<std::pair<int, QByteArray>> names;
    UniqueFd listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR *dir = listing.get() >= 0 ? ::fdopendir(listing.get()) : nullptr;
    if (dir == nullptr)
        return {};
    listing.release();
    while (const dirent *entry = ::readdir(dir)) {
        const int index = SlotIndex(entry->d_name);
        struct stat info {};
        // Others' files are not even opened.
        if (index >= 0 && ::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
            && IsPrivate(info, S_IFREG))
            names.emplace_back(index, QByteArray(entry->d_name));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    std::vector<Slot> slots;
    for (const auto &entry : names) {
        if (std::optional<Slot> slot = OpenOwnSlot(folder, entry.second))
            slots.push_back(std::move(*slot));
    }
    return slots;
}

bool SameSlots(const std::vector<Slot> &a, const std::vector<Slot> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Slot &x, const Slot &y) {
        return x.Device == y.Device && x.Inode == y.Inode && x.Name == y.Name;
    });
}

// Makes the first free slot name the user's, passing over names that others hold.
bool CreateSlot(int folder)
{
    for (int index = 0; index < MaxSlotIndex; ++index) {
        const QByteArray name = SlotName(index);
        UniqueFd fd(::openat(folder, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() >= 0)
            return ::fchmod(fd.get(), 0600) == 0;
        if (errno != EEXIST)
            return false;
        if (OpenOwnSlot(folder, name))
            return true;
    }
    return false;
}

// All or none: a start runs only while it holds every slot of the user.
bool LockAll(const std::vector<Slot> &slots)
{
    for (auto slot = slots.begin(); slot != slots.end(); ++slot) {
        if (::flock(slot->File.get(), LOCK_EX | LOCK_NB) != 0) {
            for (auto locked = slots.begin(); locked != slot; ++locked)
                ::flock(locked->File.get(), LOCK_UN);
            return false;
        }
    }
    return true;
}

void WriteRecord(const Slot &slot, quint32 windowId, const QByteArray &socketPath)
{
    const RecordHeader header {windowId, static_cast<quint32>(socketPath.size())};
    QByteArray record(reinterpret_cast<const char *>(&header), sizeof header);
    record += socketPath;
    if (::ftruncate(slot.File.get(), 0) == 0)
        (void)::pwrite(slot.File.get(), record.constData(), static_cast<size_t>(record.size()), 0);
}

// The socket path a slot names; empty while its instance is still writing it.
QByteArray RecordedPath(const Slot &slot)
{
    QByteArray record(sizeof(RecordHeader) + PATH_MAX, Qt::Uninitialized);
    const ssize_t read = ::pread(slot.File.get(), record.data(), static_cast<size_t>(record.size()), 0);
    RecordHeader header {};
    if (read < static_cast<ssize_t>(sizeof header))
        return QByteArray();
    std::memcpy(&header, record.constData(), sizeof header);
    if (header.PathLength == 0 || header.PathLength > static_cast<size_t>(read) - sizeof header)
        return QByteArray();
    return record.mid(sizeof header, header.PathLength);
}

// An address of the socket leaf in folder, which must be private to the user; through
// fd (opened here) when the full path is too long for a socket address. Empty when the
// folder is not private or no address fits.
QString SocketAddress(const QString &folder, const QString &leaf, UniqueFd &fd)
{
    fd = UniqueFd(::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !IsPrivate(info, S_IFDIR))
        return QString();
    const QString path = folder + QLatin1Char('/') + leaf;
    if (QFile::encodeName(path).size() <= MaxSocketPath)
        return path;
    const QString viaFd = QStringLiteral("/proc/self/fd/") + QString::number(fd.get()) + QLatin1Char('/') + leaf;
    return QFile::encodeName(viaFd).size() <= MaxSocketPath ? viaFd : QString();
}

bool PeerIsThisUser(const QLocalSocket &socket)
{
    ucred peer {};
    socklen_t size = sizeof peer;
    return ::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0
        && peer.uid == ::getuid();
}

// Asks the instance listening at socketPath to come forward: only when the socket lies in
// a folder private to the user and a process of the user answers on it.
bool SendRestoreRequest(const QByteArray &socketPath)
{
    const qsizetype slash = socketPath.lastIndexOf('/');
    if (slash <= 0 || slash == socketPath.size() - 1 || socketPath.contains('\0'))
        return false;
    UniqueFd folder;
    const QString address = SocketAddress(QFile::decodeName(socketPath.left(slash)),
                                          QFile::decodeName(socketPath.mid(slash + 1)), folder);
    if (address.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(address);
    if (!socket.waitForConnected(ConnectWaitMs) || !PeerIsThisUser(socket))
        return false;
    socket.write(RestoreRequest);
    socket.waitForBytesWritten(ConnectWaitMs);
    socket.disconnectFromServer();
    return true;
}

bool Answers(const QString &address)
{
    QLocalSocket socket;
    socket.connectToServer(address);
    return socket.waitForConnected(ConnectWaitMs);
}

void RunRestoreHandler()
{
    if (State().Handler)
        State().Handler();
    else
        RestoreMainWindow();
}

void ServeConnection(QLocalSocket *socket)
{
    const auto readRequests = [socket] {
        while (socket->canReadLine()) {
            if (socket->readLine() == RestoreRequest)
                RunRestoreHandler();
        }
    };
    QObject::connect(socket, &QLocalSocket::readyRead, socket, readRequests);
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    readRequests();
}

// Listens in folder. A socket file left by an instance that ended without closing is
// removed; one that still answers is left alone, and so is a folder not private to the user.
bool ListenIn(const QString &folder)
{
    GuardState &state = State();
    UniqueFd folderFd;
    const QString address = SocketAddress(folder, UserScopedName(), folderFd);
    if (address.isEmpty())
        return false;
    // No access options: the folder keeps others out, and Qt would otherwise rename its
    // socket over any file of that name.
    auto server = std::make_unique<QLocalServer>();
    if (!server->listen(address)) {
        if (Answers(address))
            return false;
        QLocalServer::removeServer(address);
        if (!server->listen(address))
            return false;
    }
    QLocalServer *listening = server.get();
    QObject::connect(listening, &QLocalServer::newConnection, listening, [listening] {
        while (QLocalSocket *socket = listening->nextPendingConnection())
            ServeConnection(socket);
    });
    state.Server = std::move(server);
    state.SocketFolderFd = std::move(folderFd);
    state.ListenPath = folder + QLatin1Char('/') + UserScopedName();
    return true;
}

// A folder of the instance's own for the socket, when the user has none.
bool ListenInFreshFolder()
{
    QByteArray pattern(FreshFolderPattern);
    if (::mkdtemp(pattern.data()) == nullptr)
        return false;
    const QString folder = QFile::decodeName(pattern);
    if (ListenIn(folder)) {
        State().FreshFolder = folder;
        return true;
    }
    ::rmdir(pattern.constData());
    return false;
}

// A fresh folder that a killed instance left behind, named by its record.
void RemoveLeftFolder(const QByteArray &socketPath)
{
    const QByteArray prefix = QByteArray(FreshFolderPattern).chopped(6);
    const qsizetype slash = socketPath.lastIndexOf('/');
    const QByteArray folder = socketPath.left(slash);
    if (slash <= prefix.size() || !socketPath.startsWith(prefix) || folder.indexOf('/', prefix.size()) >= 0
        || !IsPrivateFolder(QFile::decodeName(folder)))
        return;
    ::unlink(socketPath.constData());
    ::rmdir(folder.constData());
}

void StopListening()
{
    GuardState &state = State();
    if (state.Server) {
        state.Server->close();
        state.Server.reset();
    }
    state.SocketFolderFd.reset();
    state.ListenPath.clear();
    if (!state.FreshFolder.isEmpty())
        ::rmdir(QFile::encodeName(state.FreshFolder).constData());
    state.FreshFolder.clear();
}

// Removes the slots that this instance holds, then lets go of them.
void ReleaseSlots()
{
    GuardState &state = State();
    for (const Slot &slot : state.Held) {
        struct stat info {};
        if (::fstatat(state.Slots.get(), slot.Name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
            && info.st_dev == slot.Device && info.st_ino == slot.Inode)
            ::unlinkat(state.Slots.get(), slot.Name.constData(), 0);
    }
    state.Held.clear();
}

// This instance holds every slot of the user: it records where it listens.
void Record(quint32 windowId)
{
    GuardState &state = State();
    for (const Slot &slot : state.Held)
        RemoveLeftFolder(RecordedPath(slot));
    const QString folder = SocketFolder();
    if ((folder.isEmpty() || !ListenIn(folder)) && !ListenInFreshFolder()) {
        ReleaseSlots();
        return;
    }
    const QByteArray path = QFile::encodeName(state.ListenPath);
    for (const Slot &slot : state.Held)
        WriteRecord(slot, windowId, path);
}

QWidget *FindMainWindow()
{
    if (QWidget *main = MainWindow())
        return main;
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget *widget : tops) {
        if (qobject_cast<QMainWindow *>(widget) != nullptr)
            return widget;
    }
    QWidget *hidden = nullptr;
    for (QWidget *widget : tops) {
        if (widget->windowType() != Qt::Window)
            continue;
        if (widget->isVisible() || widget->isMinimized())
            return widget;
        if (hidden == nullptr)
            hidden = widget;
    }
    return hidden;
}

} // namespace

void SetInstanceName(const QString &name)
{
    State().Name = name;
}

QString InstanceName()
{
    return State().Name;
}

void SetRuntimeFolder(const QString &folder)
{
    State().RuntimeFolder = folder;
}

void SetHomeFolder(const QString &folder)
{
    State().HomeFolder = folder;
}

QString SocketFolder()
{
    const GuardState &state = State();
    // The freedesktop rule: owned by the user, closed to everyone else.
    const QString session = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (IsPrivateFolder(session))
        return session;
    const QString runtime = state.RuntimeFolder.isEmpty()
                              ? QStringLiteral("/run/user/") + QString::number(::getuid())
                              : state.RuntimeFolder;
    if (IsPrivateFolder(runtime))
        return runtime;
    QString home = state.HomeFolder.isEmpty() ? PasswordHomeFolder() : state.HomeFolder;
    if (home.isEmpty())
        return QString();
    if (!home.endsWith(QLatin1Char('/')))
        home += QLatin1Char('/');
    const QString folder = home + QLatin1String(HomeFolderName);
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0700) == 0)
        ::chmod(name.constData(), 0700);
    return IsPrivateFolder(folder) ? folder : QString();
}

QString ListeningPath()
{
    return State().ListenPath;
}

void OpenInstanceSlot()
{
    GuardState &state = State();
    if (state.Slots.get() >= 0)
        return;
    UniqueFd folder(::open(SlotFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    // Others may make files here, but must not remove the user's.
    if (folder.get() < 0 || ::fstat(folder.get(), &info) != 0 || (info.st_uid != 0 && info.st_uid != ::getuid())
        || ((info.st_mode & S_IWOTH) != 0 && (info.st_mode & S_ISVTX) == 0))
        return;
    if (OwnSlots(folder.get()).empty() && !CreateSlot(folder.get()))
        return;
    state.Slots = std::move(folder);
}

void CloseInstanceSlot()
{
    StopListening();
    ReleaseSlots();
    State().Slots.reset();
}

bool AlreadyRunning(quint32 windowId)
{
    GuardState &state = State();
    const int folder = state.Slots.get();
    if (folder < 0 || !state.Held.empty())
        return false;
    const QDeadlineTimer deadline(AnswerWaitMs);
    while (!deadline.hasExpired()) {
        std::vector<Slot> slots = OwnSlots(folder);
        if (slots.empty()) {
            if (!CreateSlot(folder))
                return false;
            continue;
        }
        if (LockAll(slots)) {
            // Slots made or removed meanwhile: another start is at work; look again.
            if (SameSlots(slots, OwnSlots(folder))) {
                state.Held = std::move(slots);
                Record(windowId);
                return false;
            }
            continue;
        }
        for (const Slot &slot : slots) {
            const QByteArray path = RecordedPath(slot);
            if (!path.isEmpty() && SendRestoreRequest(path))
                return true;
        }
        QThread::msleep(RetryPauseMs);
    }
    // An instance holds the slot but does not answer: better a second program than none.
    return false;
}

void SetRestoreHandler(std::function<void()> handler)
{
    State().Handler = std::move(handler);
}

void RestoreMainWindow()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr)
        return;
    if (QWidget *main = FindMainWindow())
        BringProgramForward(*main);
}

} // namespace WdRunOnce
