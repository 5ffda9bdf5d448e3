/*
 * Each start() wraps the stored body in a new QThread and forwards that thread's finished signal.
 * The body captures this, so the destructor raises the stop flag and waits for the run to end
 * before the object goes away.
 */
#include "platform/WorkerThread.h"

#include <QMetaObject>
#include <QThread>

WorkerThread::WorkerThread(QObject *parent)
    : QObject(parent)
{
}

WorkerThread::~WorkerThread()
{
    stop();
    waitFor();
}

bool WorkerThread::start()
{
    if (isRunning())
        return false;
    waitFor();
    // Cleared before the new thread starts, so a stop() left over from the previous run does not
    // end this one at once.
    m_stopRequested = false;
    // A fresh thread per run keeps each run's state apart; the old one has ended.
    m_thread.reset(QThread::create([this] {
        if (m_body)
            m_body(*this);
    }));
    // finished is emitted on the worker thread. Across threads the connection is queued, so the
    // forwarded signal reaches receivers through the owning thread's event loop.
    connect(m_thread.get(), &QThread::finished, this, &WorkerThread::finished);
    m_thread->start();
    return true;
}

bool WorkerThread::isRunning() const
{
    return m_thread && m_thread->isRunning();
}

void WorkerThread::waitFor()
{
    if (m_thread)
        m_thread->wait();
}

void WorkerThread::Synchronize(std::function<void()> fn)
{
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}
