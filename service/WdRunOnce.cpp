#include "service/WdRunOnce.h"

#include "platform/WindowActivation.h"
#include "platform/WindowLaunch.h"

#include <QApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMainWindow>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace WdRunOnce {

namespace {

constexpr off_t SlotSize = sizeof(quint32);
constexpr char RestoreRequest[] = "restore\n";
constexpr int ConnectWaitMs = 1000;
// The folder in the user's home that holds the socket when the system gives no runtime folder.
constexpr char HomeFolderName[] = ".velkorin";
// Longest path a socket address holds, without its terminating zero.
constexpr qsizetype MaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;

struct GuardState {
    QString Name = QString::fromLatin1(InstanceGuid);
    QString FolderBase;
    QByteArray ShmName;
    quint32 *View = nullptr;
    quint32 RecordedId = 0;
    std::unique_ptr<QLocalServer> Server;
    std::function<void()> Handler;
    // A descriptor of the socket folder, held while a path through /proc/self/fd may use it.
    int FolderFd = -1;
    QString FdFolder;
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

std::atomic_ref<quint32> Slot()
{
    return std::atomic_ref<quint32>(*State().View);
}

// A folder that only this user can enter: a real folder, not a link, owned by the user,
// with no rights for group or others.
bool IsPrivate(const struct stat &info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

bool IsPrivateFolder(const QString &folder)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && IsPrivate(info);
}

// The home folder the password database gives the user, not $HOME: every start of the
// user finds the same one whatever its environment.
QString HomeFolder()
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

void CloseFolderDescriptor()
{
    GuardState &state = State();
    if (state.FolderFd >= 0)
        ::close(state.FolderFd);
    state.FolderFd = -1;
    state.FdFolder.clear();
}

// An open descriptor of folder, checked private through the descriptor itself; -1 when
// that fails. A listening socket may have been bound through the one held, so it is kept
// until the instance slot closes.
int FolderDescriptor(const QString &folder)
{
    GuardState &state = State();
    if (state.FolderFd >= 0 && state.FdFolder == folder)
        return state.FolderFd;
    if (state.Server)
        return -1;
    CloseFolderDescriptor();
    const int fd = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !IsPrivate(info)) {
        ::close(fd);
        return -1;
    }
    state.FolderFd = fd;
    state.FdFolder = folder;
    return fd;
}

bool AnswersOnSocket(const QString &path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    return socket.waitForConnected(ConnectWaitMs);
}

bool SendRestoreRequest(const QString &path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(ConnectWaitMs))
        return false;
    socket.write(RestoreRequest);
    socket.waitForBytesWritten(ConnectWaitMs);
    socket.disconnectFromServer();
    return true;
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

// A socket file left by an instance that ended without closing is removed; one
// that still answers belongs to a running instance and is left alone.
void Listen(const QString &path)
{
    GuardState &state = State();
    state.Server = std::make_unique<QLocalServer>();
    state.Server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer *server = state.Server.get();
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket *socket = server->nextPendingConnection())
            ServeConnection(socket);
    });
    if (server->listen(path))
        return;
    if (!AnswersOnSocket(path)) {
        QLocalServer::removeServer(path);
        server->listen(path);
    }
}

void Record(quint32 windowId, const QString &path)
{
    Slot().store(windowId);
    State().RecordedId = windowId;
    Listen(path);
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

void SetSocketFolderBase(const QString &base)
{
    State().FolderBase = base;
}

QString SocketFolder()
{
    // Not XDG_RUNTIME_DIR itself: two starts with different environments must meet.
    QString home = State().FolderBase;
    if (home.isEmpty()) {
        const QString runtime = QStringLiteral("/run/user/") + QString::number(::getuid());
        if (IsPrivateFolder(runtime))
            return runtime;
        home = HomeFolder();
        if (home.isEmpty())
            return QString();
    }
    // Not a shared folder such as /tmp, where another user could make the folder first.
    if (!home.endsWith(QLatin1Char('/')))
        home += QLatin1Char('/');
    const QString folder = home + QLatin1String(HomeFolderName);
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0700) == 0)
        ::chmod(name.constData(), 0700);
    return IsPrivateFolder(folder) ? folder : QString();
}

QString SocketPath()
{
    const QString folder = SocketFolder();
    if (folder.isEmpty())
        return QString();
    const QString name = QLatin1Char('/') + UserScopedName();
    if (QFile::encodeName(folder + name).size() <= MaxSocketPath)
        return folder + name;
    // A deep home folder: the socket address names the folder through a descriptor of this
    // process instead, which also pins the very folder that was checked.
    const int fd = FolderDescriptor(folder);
    if (fd < 0)
        return QString();
    const QString viaFd = QStringLiteral("/proc/self/fd/") + QString::number(fd) + name;
    return QFile::encodeName(viaFd).size() <= MaxSocketPath ? viaFd : QString();
}

void OpenInstanceSlot()
{
    GuardState &state = State();
    if (state.View != nullptr)
        return;
    state.ShmName = QByteArray("/") + UserScopedName().toUtf8();
    int fd = ::shm_open(state.ShmName.constData(), O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        fd = ::shm_open(state.ShmName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // A fresh object has no size yet; growing it fills the slot with 0. An object that
    // another user made under this name is not the user's slot.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::getuid()
        || (info.st_size < SlotSize && ::ftruncate(fd, SlotSize) != 0)) {
        ::close(fd);
        return;
    }
    void *view = ::mmap(nullptr, SlotSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (view != MAP_FAILED)
        state.View = static_cast<quint32 *>(view);
}

void CloseInstanceSlot()
{
    GuardState &state = State();
    if (state.Server) {
        state.Server->close();
        state.Server.reset();
    }
    CloseFolderDescriptor();
    if (state.View == nullptr)
        return;
    // Stands in for the slot vanishing with its last holder: the recording instance
    // removes it, unless a later instance has taken it over meanwhile.
    if (state.RecordedId != 0 && Slot().load() == state.RecordedId)
        ::shm_unlink(state.ShmName.constData());
    ::munmap(state.View, SlotSize);
    state.View = nullptr;
    state.RecordedId = 0;
}

bool AlreadyRunning(quint32 windowId)
{
    const QString path = SocketPath();
    if (path.isEmpty())
        return false;
    if (State().View == nullptr) {
        if (SendRestoreRequest(path))
            return true;
        Listen(path);
        return false;
    }
    if (Slot().load() == 0) {
        Record(windowId, path);
        return false;
    }
    if (SendRestoreRequest(path))
        return true;
    // The recorded instance is gone (crashed or killed): this one takes its place.
    QLocalServer::removeServer(path);
    Record(windowId, path);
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
