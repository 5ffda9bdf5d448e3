#include "platform/WindowLaunch.h"

#include "platform/SkinStyle.h"

#include <QEvent>
#include <QEventLoop>
#include <QWindow>

namespace {

QPointer<QWidget> &MainWindowSlot()
{
    static QPointer<QWidget> window;
    return window;
}

// Modal to the main window, whose dialog it is for the window manager: Qt names the transient
// parent to the window system only for windows of a dialog type. The widget stays without a
// Qt parent, so its launcher alone owns it. Without a main window it is modal to the whole
// program.
void MakeModal(QWidget &window)
{
    QWidget *main = MainWindow();
    if (main == nullptr || main == &window || main->windowHandle() == nullptr) {
        window.setWindowModality(Qt::ApplicationModal);
        return;
    }
    const Qt::WindowType type = window.windowType();
    if ((type == Qt::Widget || type == Qt::Window) && window.windowHandle() == nullptr)
        window.setWindowFlags((window.windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    // Not modal to the whole program: the tray icon, a window of the program too, must stay
    // the way back to a dialog minimized with the main window.
    window.setWindowModality(Qt::WindowModal);
    window.winId();
    window.windowHandle()->setTransientParent(main->windowHandle());
}

// Ends the modal loop when the window goes away.
class ModalEnd : public QObject
{
public:
    explicit ModalEnd(QEventLoop &loop) : m_loop(loop) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A minimized window gets a spontaneous hide; only a real hide ends the run.
        if (event->type() == QEvent::Hide && !event->spontaneous())
            m_loop.quit();
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop &m_loop;
};

} // namespace

void SetMainWindow(QWidget *window)
{
    MainWindowSlot() = window;
}

QWidget *MainWindow()
{
    return MainWindowSlot();
}

void RunModal(QWidget &window)
{
    QEventLoop loop;
    ModalEnd end(loop);
    window.installEventFilter(&end);
    QObject::connect(&window, &QObject::destroyed, &loop, &QEventLoop::quit);
    MakeModal(window);
    window.show();
    SkinStyle::ShowFocusFromOpening(window);
    window.raise();
    window.activateWindow();
    if (window.isVisible())
        loop.exec(QEventLoop::DialogExec);
    window.removeEventFilter(&end);
}
