#include "service/WdRunOnce.h"

#include "platform/WindowLaunch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <iostream>
#include <memory>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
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
        m_home = m_base.path();
        WdRunOnce::SetSocketFolderBase(m_home);
    }

    void TearDown() override
    {
        KillAll();
        ::shm_unlink(ShmName().constData());
        QLocalServer::removeServer(WdRunOnce::SocketPath());
        WdRunOnce::SetInstanceName(QString::fromLatin1(WdRunOnce::InstanceGuid));
        WdRunOnce::SetSocketFolderBase(QString());
    }

    void KillAll()
    {
        for (auto &process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(WaitMs);
            }
        }
    }

    QString PrivateFolder() const { return m_home + QStringLiteral("/.velkorin"); }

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

    // childSetup runs in the child before program.
    QProcess *Launch(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                     const std::function<void()> &childSetup = {})
    {
        auto process = std::make_unique<QProcess>();
        process->setProgram(program);
        process->setArguments(arguments);
        process->setProcessEnvironment(environment);
        if (childSetup)
            process->setChildProcessModifier(childSetup);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start();
        EXPECT_TRUE(process->waitForStarted(WaitMs));
        m_processes.push_back(std::move(process));
        return m_processes.back().get();
    }

    QProcess *Start(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        return Launch(QStringLiteral(INSTANCE_PROBE_PATH), {m_name, m_home}, environment);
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
    QString m_home; // stands in for the user's home folder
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

// A home folder so deep that the socket's full path does not fit a socket address: the
// guard still holds, through a descriptor of the folder.
TEST_F(InstanceGuard, AHomeTooDeepForASocketAddressStillGuards)
{
    m_home = m_base.filePath(QString(120, QLatin1Char('h')));
    ASSERT_TRUE(QDir().mkpath(m_home));
    WdRunOnce::SetSocketFolderBase(m_home);
    EXPECT_TRUE(WdRunOnce::SocketPath().startsWith(QStringLiteral("/proc/self/fd/")));

    QProcess *first = Start();
    ASSERT_EQ(NextLine(first), QByteArray("first"));
    struct stat info {};
    const QString socket = PrivateFolder() + QLatin1Char('/') + m_name + QLatin1Char('-') + QString::number(::getuid());
    ASSERT_EQ(::lstat(QFile::encodeName(socket).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    QProcess *second = Start();
    ASSERT_TRUE(second->waitForFinished(WaitMs));
    EXPECT_EQ(second->readAll().trimmed(), QByteArray("second"));
    EXPECT_EQ(NextLine(first), QByteArray("restore"));

    // The first instance removes its socket when it ends.
    first->closeWriteChannel();
    ASSERT_TRUE(first->waitForFinished(WaitMs));
    EXPECT_NE(::lstat(QFile::encodeName(socket).constData(), &info), 0);
}

// Runs a system command to its end; true when it succeeded.
bool RunCommand(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    return process.waitForFinished(WaitMs) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

struct AtScopeEnd
{
    std::function<void()> run;
    ~AtScopeEnd() { run(); }
};

// A user without a system runtime folder, whose /tmp/velkorin-<uid> another user made
// first (a folder or a link): two starts of the user with different HOME and
// XDG_RUNTIME_DIR still meet, in the home folder the password database names.
TEST_F(InstanceGuard, AnotherUsersFolderInTmpDoesNotSwitchTheGuardOff)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to make a throwaway user";
    if (QStandardPaths::findExecutable(QStringLiteral("useradd")).isEmpty())
        GTEST_SKIP() << "no useradd";

    // Everything the user needs lies under one folder it can enter.
    ASSERT_EQ(::chmod(QFile::encodeName(m_base.path()).constData(), 0755), 0);
    const QString name = QStringLiteral("vkguard%1").arg(QCoreApplication::applicationPid());
    const QString home = m_base.filePath(QStringLiteral("home"));
    ASSERT_TRUE(RunCommand(QStringLiteral("useradd"), {QStringLiteral("-m"), QStringLiteral("-d"), home,
                                                        QStringLiteral("-s"), QStringLiteral("/bin/false"), name}));
    const passwd *entry = ::getpwnam(name.toLocal8Bit().constData());
    ASSERT_NE(entry, nullptr);
    const uid_t userId = entry->pw_uid;
    const gid_t groupId = entry->pw_gid;
    const QString uid = QString::number(userId);
    const QByteArray squat = QFile::encodeName(QStringLiteral("/tmp/velkorin-") + uid);
    const QByteArray userShm = "/" + m_name.toUtf8() + "-" + uid.toUtf8();
    const AtScopeEnd cleanup {[&] {
        KillAll();
        ::rmdir(squat.constData());
        ::unlink(squat.constData());
        ::shm_unlink(userShm.constData());
        RunCommand(QStringLiteral("userdel"), {name});
    }};

    const QString probe = m_base.filePath(QStringLiteral("instance_probe"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(INSTANCE_PROBE_PATH), probe));
    ASSERT_EQ(::chmod(QFile::encodeName(probe).constData(), 0755), 0);
    const auto owned = [&](const QString &leaf) {
        const QString folder = m_base.filePath(leaf);
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_EQ(::chown(QFile::encodeName(folder).constData(), userId, groupId), 0);
        EXPECT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        return folder;
    };
    QProcessEnvironment firstEnvironment = QProcessEnvironment::systemEnvironment();
    firstEnvironment.insert(QStringLiteral("HOME"), owned(QStringLiteral("other-home")));
    firstEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), owned(QStringLiteral("runtime-a")));
    QProcessEnvironment laterEnvironment = QProcessEnvironment::systemEnvironment();
    laterEnvironment.remove(QStringLiteral("HOME"));
    laterEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), owned(QStringLiteral("runtime-b")));
    const auto asUser = [userId, groupId] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(groupId) != 0 || ::setuid(userId) != 0)
            ::_exit(127);
    };
    const auto startAsUser = [&](const QProcessEnvironment &environment) {
        return Launch(probe, {m_name}, environment, asUser);
    };

    QTemporaryDir target;
    const bool runtimeFolder = QFileInfo::exists(QStringLiteral("/run/user/") + uid);
    struct Squat
    {
        const char *label;
        std::function<bool()> make;
    };
    const Squat squats[] = {
        {"a folder", [&] { return ::mkdir(squat.constData(), 0777) == 0 && ::lchown(squat.constData(), 65534, 65534) == 0; }},
        {"a link",
         [&] {
             return ::symlink(QFile::encodeName(target.path()).constData(), squat.constData()) == 0
                 && ::lchown(squat.constData(), 65534, 65534) == 0;
         }},
    };
    for (const Squat &s : squats) {
        SCOPED_TRACE(s.label);
        ::rmdir(squat.constData());
        ::unlink(squat.constData());
        ASSERT_TRUE(s.make());

        QProcess *first = startAsUser(firstEnvironment);
        ASSERT_EQ(NextLine(first), QByteArray("first"));
        if (!runtimeFolder) {
            struct stat info {};
            const QString socket = home + QStringLiteral("/.velkorin/") + m_name + QLatin1Char('-') + uid;
            ASSERT_EQ(::lstat(QFile::encodeName(socket).constData(), &info), 0);
            EXPECT_TRUE(S_ISSOCK(info.st_mode));
            EXPECT_EQ(info.st_uid, userId);
        }
        QProcess *later = startAsUser(laterEnvironment);
        ASSERT_TRUE(later->waitForFinished(WaitMs));
        EXPECT_EQ(later->readAll().trimmed(), QByteArray("second"));
        EXPECT_EQ(NextLine(first), QByteArray("restore"));
        first->closeWriteChannel();
        ASSERT_TRUE(first->waitForFinished(WaitMs));
        EXPECT_EQ(first->exitCode(), 0);
    }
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

// The program's main window comes forward, whatever other window is open, and a modal
// dialog minimized with it comes back in front with the focus.
TEST(RestoreMainWindow, BringsTheMainWindowAndItsModalDialogForward)
{
    QWidget game;
    game.show();
    QWidget main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    SetMainWindow(&main);
    bool ran = false;
    QTimer::singleShot(0, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        ran = true;
        main.showMinimized();
        dialog->showMinimized();
        WdRunOnce::RestoreMainWindow();
        EXPECT_FALSE(main.isMinimized());
        EXPECT_TRUE(main.isVisible());
        EXPECT_FALSE(dialog->isMinimized());
        EXPECT_TRUE(QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }));
        dialog->close();
    });
    LaunchModal<QWidget>();
    SetMainWindow(nullptr);
    EXPECT_TRUE(ran);
}

} // namespace
