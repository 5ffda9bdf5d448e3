// The floor of this stack for the start-up benchmark: a Qt Widgets program that links the
// same Qt modules as the program and shows one plain window of the same size. It prints
// "painted <ms>" (monotonic clock) after its first paint, then ends.
#include <QApplication>
#include <QEvent>
#include <QSvgRenderer>
#include <QTimer>
#include <QWebEngineView>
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
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Keeps the modules linked, as in the program.
    if (argc > 99) {
        QSvgRenderer renderer;
        QWebEngineView view;
    }
    Window window;
    window.resize(1042, 732);
    window.show();
    return QApplication::exec();
}
