#include "service/WdRunOnce.h"

#include "platform/WindowLaunch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int WaitMs = 20000; // upper bound against a hang, not a timing expectation

bool IsSocket(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// The environment of a start outside a desktop session: no XDG_RUNTIME_DIR.
QProcessEnvironment WithoutSession()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    return environment;
}

// Each test gets names of its own, so no real instance and no other test run meets it.
// The user's home folder and runtime folder are stood in for: the runtime folder does not
// exist until a test makes it.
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
        m_runtime = m_base.filePath(QStringLiteral("run"));
        WdRunOnce::SetHomeFolder(m_home);
        WdRunOnce::SetRuntimeFolder(m_runtime);
        m_session = qgetenv("XDG_RUNTIME_DIR");
        qunsetenv("XDG_RUNTIME_DIR");
    }

    void TearDown() override
    {
        KillAll();
        WdRunOnce::CloseInstanceSlot();
        for (int index = 0; index < 3; ++index)
            ::unlink(SlotPath(index).constData());
        for (const QString &socket : FreshSockets()) {
            ::unlink(QFile::encodeName(socket).constData());
            ::rmdir(QFile::encodeName(QFileInfo(socket).path()).constData());
        }
        if (!m_session.isNull())
            qputenv("XDG_RUNTIME_DIR", m_session);
        WdRunOnce::SetInstanceName(QString::fromLatin1(WdRunOnce::InstanceGuid));
        WdRunOnce::SetHomeFolder(QString());
        WdRunOnce::SetRuntimeFolder(QString());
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

    QString Leaf() const { return m_name + QLatin1Char('-') + QString::number(::getuid()); }
    QString PrivateFolder() const { return m_home + QStringLiteral("/.velkorin"); }

    QByteArray SlotPath(int index) const
    {
        return "/dev/shm/" + QFile::encodeName(Leaf()) + "." + QByteArray::number(index);
    }

    bool SlotExists() const
    {
        struct stat info {};
        return ::lstat(SlotPath(0).constData(), &info) == 0;
    }

    // Sockets of this test's instances in folders made for them in /tmp.
    QStringList FreshSockets() const
    {
        QStringList sockets;
        const QDir tmp(QStringLiteral("/tmp"));
        for (const QString &folder : tmp.entryList({QStringLiteral("velkorin-*")}, QDir::Dirs | QDir::Hidden)) {
            const QString socket = tmp.filePath(folder + QLatin1Char('/') + Leaf());
            if (IsSocket(socket))
                sockets << socket;
        }
        return sockets;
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

    QProcess *Start(const QProcessEnvironment &environment = WithoutSession())
    {
        return Launch(QStringLiteral(INSTANCE_PROBE_PATH), {m_name, m_home, m_runtime}, environment);
    }

    static QByteArray NextLine(QProcess *process)
    {
        while (!process->canReadLine()) {
            if (!process->waitForReadyRead(WaitMs))
                return process->readAll();
        }
        return process->readLine().trimmed();
    }

    // A later start ends at once with 0 and brings the running first forward.
    static void ExpectToMeet(QProcess *later, QProcess *first)
    {
        ASSERT_TRUE(later->waitForFinished(WaitMs));
        EXPECT_EQ(later->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later->exitCode(), 0);
        EXPECT_EQ(later->readAll().trimmed(), QByteArray("second"));
        EXPECT_EQ(NextLine(first), QByteArray("restore"));
    }

    static void EndNormally(QProcess *first)
    {
        first->closeWriteChannel();
        ASSERT_TRUE(first->waitForFinished(WaitMs));
        EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first->exitCode(), 0);
    }

    QString m_name;
    QTemporaryDir m_base;
    QString m_home; // stands in for the user's home folder
    QString m_runtime; // stands in for /run/user/<uid>
    QByteArray m_session; // XDG_RUNTIME_DIR of the test run, put back at the end
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST_F(InstanceGuard, SecondStartHandsOverAndAKilledFirstDoesNotBlock)
{
    QProcess *first = Start();
    ASSERT_EQ(NextLine(first), QByteArray("first"));
    ExpectToMeet(Start(), first);

    // Killed without a chance to clean up: the slot and socket file stay behind.
    first->kill();
    ASSERT_TRUE(first->waitForFinished(WaitMs));
    ASSERT_TRUE(SlotExists());

    QProcess *third = Start();
    ASSERT_EQ(NextLine(third), QByteArray("first"));
    ExpectToMeet(Start(), third);

    // A normal end removes the slot, so the next start records itself afresh.
    EndNormally(third);
    EXPECT_FALSE(SlotExists());
    QProcess *fifth = Start();
    EXPECT_EQ(NextLine(fifth), QByteArray("first"));
}

TEST_F(InstanceGuard, InProcessRecordsItselfWhenTheSlotIsEmpty)
{
    WdRunOnce::OpenInstanceSlot();
    EXPECT_FALSE(WdRunOnce::AlreadyRunning(1234));
    const QString socket = PrivateFolder() + QLatin1Char('/') + Leaf();
    EXPECT_EQ(WdRunOnce::ListeningPath(), socket);
    QProcess *other = Start();
    ASSERT_TRUE(other->waitForFinished(WaitMs));
    EXPECT_EQ(other->readAll().trimmed(), QByteArray("second"));
    WdRunOnce::CloseInstanceSlot();
    EXPECT_FALSE(SlotExists());
    EXPECT_FALSE(IsSocket(socket));
    EXPECT_EQ(WdRunOnce::ListeningPath(), QString());
}

// The claim is one step: of many starts at the same moment exactly one runs, and all the
// others bring it forward.
TEST_F(InstanceGuard, StartsAtTheSameMomentLeaveOneRunning)
{
    constexpr int Starts = 8;
    std::vector<QProcess *> starts;
    for (int i = 0; i < Starts; ++i)
        starts.push_back(Start());
    QProcess *first = nullptr;
    for (QProcess *start : starts) {
        const QByteArray said = NextLine(start);
        if (said == "first") {
            EXPECT_EQ(first, nullptr) << "two starts run";
            first = start;
        } else {
            EXPECT_EQ(said, QByteArray("second"));
            ASSERT_TRUE(start->waitForFinished(WaitMs));
            EXPECT_EQ(start->exitCode(), 0);
        }
    }
    ASSERT_NE(first, nullptr);
    for (int i = 1; i < Starts; ++i)
        EXPECT_EQ(NextLine(first), QByteArray("restore"));
}

// Where the first start listens is recorded in the slot, so starts with other session
// folders, or none, still find it.
TEST_F(InstanceGuard, StartsWithDifferentRuntimeFoldersFindEachOther)
{
    QTemporaryDir runtimeA;
    QTemporaryDir runtimeB;
    const auto withSession = [](const QString &folder) {
        QProcessEnvironment environment = WithoutSession();
        if (!folder.isEmpty())
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
        return environment;
    };
    QProcess *first = Start(withSession(runtimeA.path()));
    ASSERT_EQ(NextLine(first), QByteArray("first"));
    EXPECT_TRUE(IsSocket(runtimeA.filePath(Leaf())));
    for (const QString &runtime : {runtimeB.path(), QString()}) {
        SCOPED_TRACE(runtime.toStdString());
        ExpectToMeet(Start(withSession(runtime)), first);
    }
    EXPECT_TRUE(QDir(runtimeB.path()).isEmpty());
    EndNormally(first);
    EXPECT_TRUE(QDir(runtimeA.path()).isEmpty());
}

// Without a folder of the user's own for the socket (no home folder, no runtime folder, a
// ~/.velkorin that is not private) the first start listens in a folder made for it in
// /tmp, and later starts meet it there, also after the runtime folder has appeared.
TEST_F(InstanceGuard, StartsMeetWhateverFoldersTheUserHas)
{
    const QString folder = PrivateFolder();
    EXPECT_EQ(WdRunOnce::SocketFolder(), folder);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    const QByteArray path = QFile::encodeName(folder);
    const QString noHome = m_base.filePath(QStringLiteral("no-such-home"));
    QTemporaryDir elsewhere;
    struct Case
    {
        const char *label;
        bool hasHome;
        std::function<bool()> makeVelkorin; // empty: none
        bool runtimeAppears;
        bool needsRoot;
    };
    const Case cases[] = {
        {"no home folder, no runtime folder", false, {}, false, false},
        {"the runtime folder appears between the starts", false, {}, true, false},
        {"~/.velkorin open to others", true, [&] { return ::mkdir(path.constData(), 0700) == 0 && ::chmod(path.constData(), 0777) == 0; }, false, false},
        {"~/.velkorin open to the group", true, [&] { return ::mkdir(path.constData(), 0700) == 0 && ::chmod(path.constData(), 0750) == 0; }, false, false},
        {"~/.velkorin a link to a private folder", true,
         [&] { return ::symlink(QFile::encodeName(elsewhere.path()).constData(), path.constData()) == 0; }, false, false},
        {"~/.velkorin another user's", true,
         [&] { return ::mkdir(path.constData(), 0700) == 0 && ::chown(path.constData(), 65534, 65534) == 0; }, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ::unlink(path.constData());
        ::rmdir(path.constData());
        ::rmdir(QFile::encodeName(m_runtime).constData());
        if (c.needsRoot && ::getuid() != 0) {
            std::cout << "skipped without root, which alone can give a folder to another user: " << c.label
                      << std::endl;
            continue;
        }
        if (c.makeVelkorin) {
            ASSERT_TRUE(c.makeVelkorin());
        }
        m_home = c.hasHome ? m_base.path() : noHome;
        WdRunOnce::SetHomeFolder(m_home);
        EXPECT_EQ(WdRunOnce::SocketFolder(), QString());

        QProcess *first = Start();
        ASSERT_EQ(NextLine(first), QByteArray("first"));
        const QStringList sockets = FreshSockets();
        ASSERT_EQ(sockets.size(), 1);
        ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(sockets.first()).path()).constData(), &info), 0);
        EXPECT_EQ(info.st_uid, ::getuid());
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        if (c.runtimeAppears) {
            ASSERT_EQ(::mkdir(QFile::encodeName(m_runtime).constData(), 0700), 0);
            EXPECT_EQ(WdRunOnce::SocketFolder(), m_runtime);
        }
        ExpectToMeet(Start(), first);
        ExpectToMeet(Start(), first);
        EndNormally(first);
        EXPECT_EQ(FreshSockets(), QStringList());
        EXPECT_FALSE(QFileInfo::exists(sockets.first()));
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(sockets.first()).path()));
    }
    ::unlink(path.constData());
    ::rmdir(path.constData());
}

// A folder made in /tmp for an instance that was killed is removed by the start that takes
// its place, so none pile up.
TEST_F(InstanceGuard, AKilledInstancesFolderInTmpIsRemovedByTheNext)
{
    m_home = m_base.filePath(QStringLiteral("no-such-home"));
    QProcess *killed = Start();
    ASSERT_EQ(NextLine(killed), QByteArray("first"));
    const QStringList left = FreshSockets();
    ASSERT_EQ(left.size(), 1);
    killed->kill();
    ASSERT_TRUE(killed->waitForFinished(WaitMs));
    EXPECT_EQ(FreshSockets(), left);

    QProcess *next = Start();
    ASSERT_EQ(NextLine(next), QByteArray("first"));
    const QStringList sockets = FreshSockets();
    ASSERT_EQ(sockets.size(), 1);
    EXPECT_NE(sockets, left);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(left.first()).path()));
    ExpectToMeet(Start(), next);
}

// A slot name taken first by another user does not count, and does not keep the user's
// starts from meeting: they pass it over. Nothing is written into the foreign file.
TEST_F(InstanceGuard, ASlotNameTakenByAnotherUserIsPassedOver)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to give the slot's name to another user";
    const QString target = m_base.filePath(QStringLiteral("target"));
    struct Squat
    {
        const char *label;
        std::function<bool(const QByteArray &)> make;
    };
    const quint32 planted = 0xBAD;
    const Squat squats[] = {
        {"a file",
         [&](const QByteArray &name) {
             const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL, 0666);
             const bool made = fd >= 0 && ::pwrite(fd, &planted, sizeof planted, 0) == static_cast<ssize_t>(sizeof planted)
                 && ::fchown(fd, 65534, 65534) == 0 && ::fchmod(fd, 0666) == 0;
             ::close(fd);
             return made;
         }},
        {"a link to a file of the user",
         [&](const QByteArray &name) {
             QFile file(target);
             return file.open(QIODevice::WriteOnly) && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
                 && ::symlink(QFile::encodeName(target).constData(), name.constData()) == 0
                 && ::lchown(name.constData(), 65534, 65534) == 0;
         }},
    };
    for (const Squat &squat : squats) {
        SCOPED_TRACE(squat.label);
        ::unlink(SlotPath(0).constData());
        ASSERT_TRUE(squat.make(SlotPath(0)));
        struct stat before {};
        ASSERT_EQ(::lstat(SlotPath(0).constData(), &before), 0);

        QProcess *first = Start();
        ASSERT_EQ(NextLine(first), QByteArray("first"));
        ExpectToMeet(Start(), first);
        struct stat own {};
        ASSERT_EQ(::lstat(SlotPath(1).constData(), &own), 0);
        EXPECT_EQ(own.st_uid, ::getuid());
        EndNormally(first);

        struct stat after {};
        ASSERT_EQ(::lstat(SlotPath(0).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(QFileInfo(target).size(), 0);
    }
}

// A home folder so deep that the socket's full path does not fit a socket address: the
// guard still holds, through a descriptor of the folder on both sides.
TEST_F(InstanceGuard, AHomeTooDeepForASocketAddressStillGuards)
{
    m_home = m_base.filePath(QString(120, QLatin1Char('h')));
    ASSERT_TRUE(QDir().mkpath(m_home));
    const QString socket = PrivateFolder() + QLatin1Char('/') + Leaf();
    ASSERT_GT(QFile::encodeName(socket).size(), 107);

    QProcess *first = Start();
    ASSERT_EQ(NextLine(first), QByteArray("first"));
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(socket).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    ExpectToMeet(Start(), first);

    // The first instance removes its socket when it ends.
    EndNormally(first);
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

// A real account without a home folder and without a runtime folder, for which another
// user made /tmp/velkorin-<uid> first (a folder or a link): two starts of the account with
// different HOME and XDG_RUNTIME_DIR still meet, the first listening in a folder of its own.
TEST_F(InstanceGuard, AnAccountWithoutAHomeFolderMeetsItself)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to make a throwaway user";
    if (QStandardPaths::findExecutable(QStringLiteral("useradd")).isEmpty())
        GTEST_SKIP() << "no useradd";

    // Everything the user needs lies under one folder it can enter.
    ASSERT_EQ(::chmod(QFile::encodeName(m_base.path()).constData(), 0755), 0);
    const QString name = QStringLiteral("vkguard%1").arg(QCoreApplication::applicationPid());
    const QString home = m_base.filePath(QStringLiteral("home"));
    ASSERT_TRUE(RunCommand(QStringLiteral("useradd"), {QStringLiteral("-M"), QStringLiteral("-d"), home,
                                                        QStringLiteral("-s"), QStringLiteral("/bin/false"), name}));
    const passwd *entry = ::getpwnam(name.toLocal8Bit().constData());
    ASSERT_NE(entry, nullptr);
    const uid_t userId = entry->pw_uid;
    const gid_t groupId = entry->pw_gid;
    const QString uid = QString::number(userId);
    const QByteArray squat = QFile::encodeName(QStringLiteral("/tmp/velkorin-") + uid);
    const QString leaf = m_name + QLatin1Char('-') + uid;
    const auto userSockets = [&] {
        QStringList sockets;
        const QDir tmp(QStringLiteral("/tmp"));
        for (const QString &folder : tmp.entryList({QStringLiteral("velkorin-*")}, QDir::Dirs | QDir::Hidden)) {
            if (IsSocket(tmp.filePath(folder + QLatin1Char('/') + leaf)))
                sockets << tmp.filePath(folder + QLatin1Char('/') + leaf);
        }
        return sockets;
    };
    const AtScopeEnd cleanup {[&] {
        KillAll();
        ::rmdir(squat.constData());
        ::unlink(squat.constData());
        ::unlink(("/dev/shm/" + QFile::encodeName(leaf) + ".0").constData());
        for (const QString &socket : userSockets()) {
            ::unlink(QFile::encodeName(socket).constData());
            ::rmdir(QFile::encodeName(QFileInfo(socket).path()).constData());
        }
        RunCommand(QStringLiteral("userdel"), {name});
        QDir(QStringLiteral("/tmp/runtime-") + name).removeRecursively(); // made by Qt for the user
    }};
    ASSERT_FALSE(QFileInfo::exists(home));
    if (QFileInfo::exists(QStringLiteral("/run/user/") + uid))
        GTEST_SKIP() << "the system made a runtime folder for the throwaway user";

    const QString probe = m_base.filePath(QStringLiteral("instance_probe"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(INSTANCE_PROBE_PATH), probe));
    ASSERT_EQ(::chmod(QFile::encodeName(probe).constData(), 0755), 0);
    const auto owned = [&](const QString &leafName) {
        const QString folder = m_base.filePath(leafName);
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_EQ(::chown(QFile::encodeName(folder).constData(), userId, groupId), 0);
        EXPECT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        return folder;
    };
    QProcessEnvironment firstEnvironment = WithoutSession();
    firstEnvironment.insert(QStringLiteral("HOME"), owned(QStringLiteral("other-home")));
    QProcessEnvironment laterEnvironment = WithoutSession();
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
        const QStringList sockets = userSockets();
        ASSERT_EQ(sockets.size(), 1);
        struct stat info {};
        ASSERT_EQ(::lstat(QFile::encodeName(sockets.first()).constData(), &info), 0);
        EXPECT_EQ(info.st_uid, userId);
        ExpectToMeet(startAsUser(laterEnvironment), first);
        EndNormally(first);
        EXPECT_EQ(userSockets(), QStringList());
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
