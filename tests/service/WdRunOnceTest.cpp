#include "service/WdRunOnce.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <iostream>
#include <memory>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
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
        ASSERT_TRUE(m_base.isValid());
        WdRunOnce::SetSocketFolderBase(m_base.path());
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
        WdRunOnce::SetSocketFolderBase(QString());
    }

    QString PrivateFolder() const
    {
        return m_base.filePath(QStringLiteral("velkorin-%1").arg(::getuid()));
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

    QProcess *Start(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        auto process = std::make_unique<QProcess>();
        process->setProgram(QStringLiteral(INSTANCE_PROBE_PATH));
        process->setArguments({m_name, m_base.path()});
        process->setProcessEnvironment(environment);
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
    QTemporaryDir m_base;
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

TEST_F(InstanceGuard, StartsWithDifferentRuntimeFoldersFindEachOther)
{
    QTemporaryDir runtimeA;
    QTemporaryDir runtimeB;
    const auto withRuntime = [](const QString &folder) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (folder.isEmpty())
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        else
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
        return environment;
    };
    QProcess *first = Start(withRuntime(runtimeA.path()));
    ASSERT_EQ(NextLine(first), QByteArray("first"));
    for (const QString &runtime : {runtimeB.path(), QString()}) {
        QProcess *later = Start(withRuntime(runtime));
        ASSERT_TRUE(later->waitForFinished(WaitMs));
        EXPECT_EQ(later->readAll().trimmed(), QByteArray("second")) << runtime.toStdString();
        EXPECT_EQ(NextLine(first), QByteArray("restore"));
    }
    EXPECT_TRUE(QDir(runtimeA.path()).isEmpty());
    EXPECT_EQ(QFileInfo(WdRunOnce::SocketPath()).absolutePath(), PrivateFolder());
}

TEST_F(InstanceGuard, ASocketFolderOpenToOthersIsRefusedAndTheProgramStillRuns)
{
    const QString folder = PrivateFolder();
    EXPECT_EQ(WdRunOnce::SocketFolder(), folder);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    QTemporaryDir elsewhere;
    struct Case
    {
        const char *label;
        std::function<bool()> make;
        bool needsRoot;
    };
    const QByteArray path = QFile::encodeName(folder);
    const Case cases[] = {
        {"open to others", [&] { return ::chmod(path.constData(), 0777) == 0; }, false},
        {"open to the group", [&] { return ::chmod(path.constData(), 0750) == 0; }, false},
        {"a link to a private folder",
         [&] { return ::rmdir(path.constData()) == 0 && ::symlink(QFile::encodeName(elsewhere.path()).constData(), path.constData()) == 0; },
         false},
        {"another user's", [&] { return ::chown(path.constData(), 65534, 65534) == 0; }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ::unlink(path.constData());
        ::rmdir(path.constData());
        ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
        if (c.needsRoot && ::getuid() != 0) {
            std::cout << "skipped without root: " << c.label << std::endl;
            continue;
        }
        ASSERT_TRUE(c.make());
        EXPECT_EQ(WdRunOnce::SocketFolder(), QString());
        EXPECT_EQ(WdRunOnce::SocketPath(), QString());
    }
    // Without a place to meet, every start runs (unguarded) rather than none.
    for (int i = 0; i < 2; ++i) {
        QProcess *process = Start();
        EXPECT_EQ(NextLine(process), QByteArray("first"));
    }
    ::unlink(path.constData());
    ::rmdir(path.constData());
}

// A slot made under the user's name by someone else does not count: starts of the user
// still meet on the socket, and nothing is written into the foreign slot.
TEST_F(InstanceGuard, ASlotOfAnotherUserIsNotBelieved)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to give the slot to another user";
    const int fd = ::shm_open(ShmName().constData(), O_RDWR | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, sizeof(quint32)), 0);
    const quint32 planted = 0xBAD;
    ASSERT_EQ(::pwrite(fd, &planted, sizeof planted, 0), static_cast<ssize_t>(sizeof planted));
    ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
    ASSERT_EQ(::fchmod(fd, 0666), 0);

    QProcess *first = Start();
    ASSERT_EQ(NextLine(first), QByteArray("first"));
    QProcess *second = Start();
    ASSERT_TRUE(second->waitForFinished(WaitMs));
    EXPECT_EQ(second->readAll().trimmed(), QByteArray("second"));
    EXPECT_EQ(NextLine(first), QByteArray("restore"));

    quint32 value = 0;
    ASSERT_EQ(::pread(fd, &value, sizeof value, 0), static_cast<ssize_t>(sizeof value));
    EXPECT_EQ(value, planted);
    ::close(fd);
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
