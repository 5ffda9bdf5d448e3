#include "app/ProgramMain.h"

#include "app/Main.h"
#include "app/MainSkinRes.h"
#include "platform/EmbeddedBrowser.h"
#include "platform/SkinMessageBox.h"
#include "platform/UncaughtError.h"
#include "resources/Pictures.h"
#include "service/WdRunOnce.h"

#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>

#include <unistd.h>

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

// Prints "<name> <ms>" once, after the window's first paint has been handed to the
// display (the next turn of the event loop).
class FirstPaintProbe : public QObject
{
public:
    explicit FirstPaintProbe(QWidget &window) : QObject(&window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [] {
                std::printf("painted %lld\n", MonotonicMs());
                std::fflush(stdout);
            });
        }
        return false;
    }
};

// VELKORIN_STARTUP_PROBE: prints "shown <ms>" at the first show, "painted <ms>" after the
// first paint and "ready <ms> <rss kB>" once the toolbar is filled; the start-up benchmark
// reads them. The program then ends, or with the value "hold" it waits until its standard
// input closes, so the benchmark can measure the whole process tree first.
void AttachStartupProbe(TFrmMain &window)
{
    const QByteArray probe = qgetenv("VELKORIN_STARTUP_PROBE");
    if (probe.isEmpty())
        return;
    new FirstPaintProbe(window);
    QObject::connect(&window, &TFrmMain::FirstShown, &window, [] {
        std::printf("shown %lld\n", MonotonicMs());
        std::fflush(stdout);
    });
    const bool hold = probe == "hold";
    QObject::connect(&window, &TFrmMain::ModuleBarLoaded, &window, [&window, hold] {
        std::printf("ready %lld %ld\n", MonotonicMs(), ResidentKb());
        std::fflush(stdout);
        if (!hold) {
            QCoreApplication::exit(0);
            return;
        }
        auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &window);
        QObject::connect(input, &QSocketNotifier::activated, &window, [input] {
            char buffer[256];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
                input->setEnabled(false);
                QCoreApplication::exit(0);
            }
        });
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

void PrepareBrowserEngine()
{
    // The service's pages are plain documents: the browser engine's software compositor
    // shows them as OpenGL does, and without OpenGL no driver is loaded at start (the
    // engine would otherwise create its shared context as the application is constructed:
    // half a second and 60 MB under a software rasteriser). A setting of the user's wins.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    // The embedded browser shares OpenGL contexts where they exist; this must be set
    // before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    EmbeddedBrowser::ShareRendererPerSite();
    if (EmbeddedBrowser::SwitchOffSandboxForRoot(::geteuid()))
        std::fputs("velkorin: running as root, so the browser engine starts without its sandbox\n", stderr);
}

bool BrowserEngineFound()
{
    const QString missing = EmbeddedBrowser::MissingEngineFile();
    if (missing.isEmpty())
        return true;
    const QChar cr = QLatin1Char('\r');
    SkinMessageBox::Show(nullptr, QStringLiteral("通知"),
                         QStringLiteral("无法启动浏览器引擎：找不到它的文件 ") + missing + QStringLiteral("。") + cr + cr
                             + QStringLiteral("请重新安装软件后，再重新打开软件。"),
                         SkinMessageIcon::Warning);
    return false;
}

int ProgramMain(int argc, char **argv)
{
    PrepareBrowserEngine();
    GuardedApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velkorin"));
    // Closing the main window ends the program only through its own close handling;
    // pop-up notices and the tray icon must not keep or end the loop on their own.
    QApplication::setQuitOnLastWindowClosed(false);
    const InstanceSlot slot;
    if (WdRunOnce::AlreadyRunning(static_cast<quint32>(QCoreApplication::applicationPid())))
        return 0;
    if (!BrowserEngineFound())
        return 1;

    SetApplicationTitle(QStringLiteral("澄峰五金手册"));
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
