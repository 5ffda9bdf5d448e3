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

// A dialog of the main window for the window manager: Qt names the transient parent to the
// window system only for windows of a dialog type. The widget stays without a Qt parent, so
// its launcher alone owns it.
void BelongToMainWindow(QWidget &window)
{
    QWidget *main = MainWindow();
    if (main == nullptr || main == &window || main->windowHandle() == nullptr)
        return;
    const Qt::WindowType type = window.windowType();
    if ((type == Qt::Widget || type == Qt::Window) && window.windowHandle() == nullptr)
        window.setWindowFlags((window.windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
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
    window.setWindowModality(Qt::ApplicationModal);
    BelongToMainWindow(window);
    window.show();
    SkinStyle::ShowFocusFromOpening(window);
    window.raise();
    window.activateWindow();
    if (window.isVisible())
        loop.exec(QEventLoop::DialogExec);
    window.removeEventFilter(&end);
}
