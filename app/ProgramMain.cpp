#include "app/ProgramMain.h"

#include "app/Main.h"
#include "app/MainSkinRes.h"
#include "platform/UncaughtError.h"
#include "resources/Pictures.h"
#include "service/WdRunOnce.h"

#include <QFile>
#include <QIcon>

#include <chrono>
#include <cstdio>
#include <memory>

TMainSkinRes *MainSkinRes = nullptr;

namespace {

// Resident set size of this process in kB, from /proc; 0 when unreadable.
long ResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // Files in /proc report no size, so read them whole rather than testing for the end.
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

long long MonotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// VELKORIN_STARTUP_PROBE: prints "shown <ms>" at the first show and "ready <ms> <rss kB>"
// once the toolbar is filled, then ends the program; the start-up benchmark reads them.
void AttachStartupProbe(TFrmMain &window)
{
    if (qEnvironmentVariableIsEmpty("VELKORIN_STARTUP_PROBE"))
        return;
    QObject::connect(&window, &TFrmMain::FirstShown, &window, [] {
        std::printf("shown %lld\n", MonotonicMs());
        std::fflush(stdout);
    });
    QObject::connect(&window, &TFrmMain::ModuleBarLoaded, &window, [] {
        std::printf("ready %lld %ld\n", MonotonicMs(), ResidentKb());
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
}

// Unit initialization and finalization of the single-instance slot.
struct InstanceSlot
{
    InstanceSlot() { WdRunOnce::OpenInstanceSlot(); }
    ~InstanceSlot() { WdRunOnce::CloseInstanceSlot(); }
    InstanceSlot(const InstanceSlot &) = delete;
    InstanceSlot &operator=(const InstanceSlot &) = delete;
};

} // namespace

int ProgramMain(int argc, char **argv)
{
    // The embedded browser shares OpenGL contexts; this must be set before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    GuardedApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velkorin"));
    // Closing the main window ends the program only through its own close handling;
    // pop-up notices and the tray icon must not keep or end the loop on their own.
    QApplication::setQuitOnLastWindowClosed(false);
    const InstanceSlot slot;
    if (WdRunOnce::AlreadyRunning(static_cast<quint32>(QCoreApplication::applicationPid())))
        return 0;

    QGuiApplication::setApplicationDisplayName(QStringLiteral("澄峰五金手册"));
    QGuiApplication::setWindowIcon(QIcon(QString::fromLatin1(Pictures::AppIcon)));
    auto skinRes = std::make_unique<TMainSkinRes>();
    MainSkinRes = skinRes.get();
    auto window = std::make_unique<TFrmMain>();
    AttachStartupProbe(*window);
    window->show();
    const int code = QApplication::exec();
    window.reset();
    MainSkinRes = nullptr;
    return code;
}
