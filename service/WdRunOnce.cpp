#include "service/WdRunOnce.h"

#include <QApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMainWindow>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace WdRunOnce {

namespace {

constexpr off_t SlotSize = sizeof(quint32);
constexpr char RestoreRequest[] = "restore\n";
constexpr int ConnectWaitMs = 1000;

struct GuardState {
    QString Name = QString::fromLatin1(InstanceGuid);
    QString FolderBase;
    QByteArray ShmName;
    quint32 *View = nullptr;
    quint32 RecordedId = 0;
    std::unique_ptr<QLocalServer> Server;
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

std::atomic_ref<quint32> Slot()
{
    return std::atomic_ref<quint32>(*State().View);
}

// A folder that only this user can enter: a real folder, not a link, owned by the user,
// with no rights for group or others.
bool IsPrivateFolder(const QString &folder)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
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
    const QString uid = QString::number(::getuid());
    // Not XDG_RUNTIME_DIR itself: two starts with different environments must meet.
    if (State().FolderBase.isEmpty()) {
        const QString runtime = QStringLiteral("/run/user/") + uid;
        if (IsPrivateFolder(runtime))
            return runtime;
    }
    const QString base = State().FolderBase.isEmpty() ? QStringLiteral("/tmp") : State().FolderBase;
    const QString folder = base + QStringLiteral("/velkorin-") + uid;
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0700) == 0)
        ::chmod(name.constData(), 0700);
    // Someone else may have made it first: then it is not used.
    return IsPrivateFolder(folder) ? folder : QString();
}

QString SocketPath()
{
    const QString folder = SocketFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + UserScopedName();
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
    if (QWidget *main = FindMainWindow()) {
        main->setWindowState((main->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        main->show();
        main->raise();
        main->activateWindow();
    }
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

} // namespace WdRunOnce
