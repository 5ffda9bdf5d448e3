#include "service/WdRunOnce.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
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
void Listen()
{
    GuardState &state = State();
    state.Server = std::make_unique<QLocalServer>();
    state.Server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer *server = state.Server.get();
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket *socket = server->nextPendingConnection())
            ServeConnection(socket);
    });
    const QString path = SocketPath();
    if (server->listen(path))
        return;
    if (!AnswersOnSocket(path)) {
        QLocalServer::removeServer(path);
        server->listen(path);
    }
}

void Record(quint32 windowId)
{
    Slot().store(windowId);
    State().RecordedId = windowId;
    Listen();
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

QString SocketPath()
{
    // The user's runtime folder is private to the user; the temporary folder is
    // the fallback when there is none.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = (!runtime.isEmpty() && QFileInfo(runtime).isDir()) ? runtime : QDir::tempPath();
    return folder + QLatin1Char('/') + UserScopedName();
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
    // A fresh object has no size yet; growing it fills the slot with 0.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || (info.st_size < SlotSize && ::ftruncate(fd, SlotSize) != 0)) {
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
    if (State().View == nullptr)
        return false;
    if (Slot().load() == 0) {
        Record(windowId);
        return false;
    }
    if (SendRestoreRequest(SocketPath()))
        return true;
    // The recorded instance is gone (crashed or killed): this one takes its place.
    QLocalServer::removeServer(SocketPath());
    Record(windowId);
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
