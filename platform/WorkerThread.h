#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

// A worker component: each start() runs the execute body once on a new thread.
// A start while a run is in progress does nothing; stop() only raises a flag the body
// may look at; destruction asks to stop and waits for the run. The body never touches
// widgets: it hands results to the GUI thread with Synchronize().
class WorkerThread : public QObject
{
    Q_OBJECT

public:
    using Body = std::function<void(WorkerThread &worker)>;

    explicit WorkerThread(QObject *parent = nullptr);
    ~WorkerThread() override;

    void setExecute(Body body) { m_body = std::move(body); }

    // False when a run was already in progress (nothing started then).
    bool start();
    void stop() { m_stopRequested = true; }
    bool stopRequested() const { return m_stopRequested; }
    bool isRunning() const;
    // Blocks until a run in progress has ended; returns at once when none is.
    void waitFor();

    // Queues fn to run on the thread that owns this component (the GUI thread); it does
    // not run when the component is destroyed first.
    void Synchronize(std::function<void()> fn);

Q_SIGNALS:
    // Emitted on the owning thread after a run has ended.
    void finished();

private:
    Body m_body;
    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_stopRequested{false};
};
