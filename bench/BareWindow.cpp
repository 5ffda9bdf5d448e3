// The floor of this stack for the start-up benchmark: the program's own rendering set-up
// (its preparation function, so the two cannot drift apart), then one plain window of the
// main window's size that paints. It prints "painted <ms>" (monotonic clock) after its
// first paint, then ends.
#include "app/Main.h"
#include "app/ProgramMain.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace {

long long MonotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

class Window : public QWidget
{
protected:
    bool event(QEvent *event) override
    {
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            QTimer::singleShot(0, qApp, [] {
                std::printf("painted %lld\n", MonotonicMs());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return handled;
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char **argv)
{
    PrepareBrowserEngine();
    QApplication app(argc, argv);
    Window window;
    window.resize(TFrmMain::ClientWidth, TFrmMain::ClientHeight + SkinForm::CaptionHeight);
    window.show();
    return QApplication::exec();
}
