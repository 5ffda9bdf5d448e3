/*
 * Checks WorkerThread's lifecycle and RunOffThread. A start runs the body given to setExecute
 * once; a start during a run returns false; stop only sets a request the body may read; waitFor
 * and the destructor both block until the run ends. Gate lets the test know the body has entered
 * and hold it there until released. Synchronize from the body runs its callable on the thread that
 * owns the worker. RunOffThread keeps the caller's events running and rethrows the work's
 * exception.
 */
#include "platform/WorkerThread.h"

#include "platform/OffThread.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>

namespace {

// A body that blocks until released, so a run is known to be in progress.
struct Gate
{
    std::promise<void> entered;
    std::promise<void> release;
    // A promise yields its future once, so it is shared here and every run waits on the same one.
    std::shared_future<void> released{release.get_future().share()};
    std::atomic<int> runs{0};
};

void GatedBody(Gate &gate, WorkerThread &worker)
{
    worker.setExecute([&gate](WorkerThread &) {
        // fetch_add returns the old count, so only the first run sets entered; a second set_value
        // would throw.
        if (gate.runs.fetch_add(1) == 0)
            gate.entered.set_value();
        gate.released.wait();
    });
}

TEST(WorkerThreadTest, OneRunPerStartAndNoneWhileRunning)
{
    Gate gate;
    WorkerThread worker;
    GatedBody(gate, worker);
    QSignalSpy finished(&worker, &WorkerThread::finished);

    ASSERT_TRUE(worker.start());
    gate.entered.get_future().wait();
    EXPECT_TRUE(worker.isRunning());
    EXPECT_FALSE(worker.start()) << "a start during a run does nothing";
    worker.stop();
    EXPECT_TRUE(worker.stopRequested());
    EXPECT_TRUE(worker.isRunning()) << "stop only asks";

    gate.release.set_value();
    worker.waitFor();
    EXPECT_EQ(gate.runs.load(), 1);
    EXPECT_TRUE(finished.wait(5000));

    // The release is already set, so this second run passes straight through.
    ASSERT_TRUE(worker.start());
    worker.waitFor();
    EXPECT_EQ(gate.runs.load(), 2);
    EXPECT_FALSE(worker.stopRequested()) << "a new run starts without the old request";
}

TEST(WorkerThreadTest, DestructionWaitsForTheRunToComplete)
{
    Gate gate;
    std::atomic<bool> completed{false};
    auto worker = std::make_unique<WorkerThread>();
    worker->setExecute([&](WorkerThread &) {
        gate.entered.set_value();
        gate.released.wait();
        completed = true;
    });
    worker->start();
    gate.entered.get_future().wait();
    // Released from another thread because reset blocks until the body returns; releasing
    // afterwards on this thread would never happen.
    std::thread releaser([&gate] { gate.release.set_value(); });
    worker.reset();
    EXPECT_TRUE(completed.load());
    releaser.join();
}

TEST(WorkerThreadTest, SynchronizeRunsOnTheOwningThread)
{
    WorkerThread worker;
    QThread *ranOn = nullptr;
    QThread *bodyThread = nullptr;
    worker.setExecute([&](WorkerThread &self) {
        bodyThread = QThread::currentThread();
        self.Synchronize([&ranOn] { ranOn = QThread::currentThread(); });
    });
    QSignalSpy finished(&worker, &WorkerThread::finished);
    worker.start();
    worker.waitFor();
    ASSERT_TRUE(finished.wait(5000));
    // Runs any call still queued for this thread before ranOn is read.
    QCoreApplication::processEvents();
    EXPECT_NE(bodyThread, QThread::currentThread());
    EXPECT_EQ(ranOn, QThread::currentThread());
}


// The work runs on another thread, and the caller's events keep running meanwhile: here
// the work can only end once a timer on the calling thread has fired.
TEST(RunOffThreadTest, TheCallerKeepsDispatchingEventsUntilTheWorkEnds)
{
    std::promise<void> ticked;
    std::shared_future<void> tickSeen = ticked.get_future().share();
    QTimer::singleShot(0, [&ticked] { ticked.set_value(); });
    QThread *caller = QThread::currentThread();
    const QThread *ranOn = RunOffThread<QThread *>([&]() -> QThread * {
        // The timer only fires if the caller keeps dispatching events; the bound returns null
        // instead of hanging.
        if (tickSeen.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
            return nullptr;
        return QThread::currentThread();
    });
    ASSERT_NE(ranOn, nullptr) << "no event ran while the work waited";
    EXPECT_NE(ranOn, caller);
    // An exception thrown by the work reaches the caller.
    EXPECT_THROW(RunOffThread([] { throw std::runtime_error("broken archive"); }), std::runtime_error);
}

} // namespace
