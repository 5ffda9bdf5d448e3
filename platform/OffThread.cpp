#include "platform/OffThread.h"

#include <QEventLoop>
#include <QThread>

#include <memory>

void RunOffThread(const std::function<void()> &work)
{
    std::exception_ptr thrown;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work();
        } catch (...) {
            thrown = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    // The loop also ends early when the application is told to quit; the work is bounded,
    // so waiting for the rest of it is short.
    loop.exec();
    thread->wait();
    if (thrown)
        std::rethrow_exception(thrown);
}
