#include "service/WdRunOnce.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QLocalServer>
#include <QProcess>
#include <QWidget>

#include <memory>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr int WaitMs = 20000; // upper bound against a hang, not a timing expectation

// Each test gets names of its own, so no real instance and no other test run meets it.
class InstanceGuard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int counter = 0;
        m_name = QStringLiteral("velkorin-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        WdRunOnce::SetInstanceName(m_name);
    }

    void TearDown() override
    {
        for (auto &process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(WaitMs);
            }
        }
        ::shm_unlink(ShmName().constData());
        QLocalServer::removeServer(WdRunOnce::SocketPath());
        WdRunOnce::SetInstanceName(QString::fromLatin1(WdRunOnce::InstanceGuid));
    }

    QByteArray ShmName() const
    {
        return "/" + m_name.toUtf8() + "-" + QByteArray::number(::getuid());
    }

    bool SlotExists() const
    {
        const int fd = ::shm_open(ShmName().constData(), O_RDONLY, 0);
        if (fd >= 0)
            ::close(fd);
        return fd >= 0;
    }

    QProcess *Start()
    {
        auto process = std::make_unique<QProcess>();
        process->setProgram(QStringLiteral(INSTANCE_PROBE_PATH));
        process->setArguments({m_name});
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start();
        EXPECT_TRUE(process->waitForStarted(WaitMs));
        m_processes.push_back(std::move(process));
        return m_processes.back().get();
    }

    static QByteArray NextLine(QProcess *process)
    {
        while (!process->canReadLine()) {
            if (!process->waitForReadyRead(WaitMs))
                return process->readAll();
        }
        return process->readLine().trimmed();
    }

    QString m_name;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST_F(InstanceGuard, SecondStartHandsOverAndAKilledFirstDoesNotBlock)
{
    QProcess *first = Start();
    ASSERT_EQ(NextLine(first), QByteArray("first"));

    QProcess *second = Start();
    ASSERT_TRUE(second->waitForFinished(WaitMs));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(second->readAll().trimmed(), QByteArray("second"));
    EXPECT_EQ(NextLine(first), QByteArray("restore"));

    // Killed without a chance to clean up: the slot and socket file stay behind.
    first->kill();
    ASSERT_TRUE(first->waitForFinished(WaitMs));
    ASSERT_TRUE(SlotExists());

    QProcess *third = Start();
    ASSERT_EQ(NextLine(third), QByteArray("first"));
    QProcess *fourth = Start();
    ASSERT_TRUE(fourth->waitForFinished(WaitMs));
    EXPECT_EQ(fourth->exitCode(), 0);
    EXPECT_EQ(NextLine(third), QByteArray("restore"));

    // A normal end removes the slot, so the next start records itself afresh.
    third->closeWriteChannel();
    ASSERT_TRUE(third->waitForFinished(WaitMs));
    EXPECT_EQ(third->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(third->exitCode(), 0);
    EXPECT_FALSE(SlotExists());
    QProcess *fifth = Start();
    EXPECT_EQ(NextLine(fifth), QByteArray("first"));
}

TEST_F(InstanceGuard, InProcessRecordsItselfWhenTheSlotIsEmpty)
{
    WdRunOnce::OpenInstanceSlot();
    EXPECT_FALSE(WdRunOnce::AlreadyRunning(1234));
    QProcess *other = Start();
    ASSERT_TRUE(other->waitForFinished(WaitMs));
    EXPECT_EQ(other->readAll().trimmed(), QByteArray("second"));
    WdRunOnce::CloseInstanceSlot();
    EXPECT_FALSE(SlotExists());
}

TEST(RestoreMainWindow, RestoresMinimizedAndHiddenWindows)
{
    for (const bool minimized : {true, false}) {
        QWidget main;
        if (minimized)
            main.showMinimized();
        else
            main.hide();
        QDialog dialog(&main);
        dialog.setModal(true);
        dialog.show();
        WdRunOnce::RestoreMainWindow();
        EXPECT_FALSE(main.isMinimized()) << minimized;
        EXPECT_TRUE(main.isVisible()) << minimized;
        EXPECT_TRUE(dialog.isVisible()) << minimized;
    }
}

} // namespace
