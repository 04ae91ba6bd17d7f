/*
 * Tests SingleInstanceGuard, which takes a lock file in a data folder and listens on a local
 * server named after that folder. A later guard on the same folder fails to acquire. Its handOver
 * gives the refusal notice and sends a raise request, and the first guard answers with
 * raiseRequested. The tests also cover a stray connection, a lock left behind by an ended process,
 * two folders side by side, bringForward on a minimised window, and the real program started
 * twice.
 */
#include "app/single_instance_guard.h"
#include "core/platform/app_paths.h"
#include "support/async_test.h"
#include "support/temp_app_dirs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A guard whose refusal notice is counted instead of shown.
std::unique_ptr<SingleInstanceGuard> guardOn(const QString& folder, int* notices = nullptr) {
    auto guard = std::make_unique<SingleInstanceGuard>(folder);
    // When notices is null the notice is just ignored.
    guard->setNotice([notices] {
        if (notices)
            ++*notices;
    });
    return guard;
}

// The id of a process that has ended, for a lock its owner left behind.
qint64 endedProcessId() {
    QProcess process;
    // Runs this test binary with a filter that matches no test, so it ends at once and leaves an
    // id that belonged to an ended process.
    process.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=NoTest.None"});
    if (!process.waitForStarted())
        return 0;
    const qint64 id = process.processId();
    // Waits, so the process has surely ended before its id is used.
    process.waitForFinished();
    return id;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    // Gives an empty array when the file cannot be opened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The second start on a folder is refused, tells the operator, and the
// first hears that its window is wanted; once the first has ended, the
// folder is free again.
TEST(SingleInstanceGuard, ASecondGuardOnTheFolderIsRefusedAndRaisesTheFirst) {
    TempAppDirs dirs;
    const QString folder = dirs.dataDir();
    auto first = guardOn(folder);
    ASSERT_TRUE(first->acquire());
    EXPECT_TRUE(QFile::exists(AppPaths::join(folder, "veltranapos.lock")));
    QSignalSpy raised(first.get(), &SingleInstanceGuard::raiseRequested);

    int notices = 0;
    auto second = guardOn(folder, &notices);
    EXPECT_FALSE(second->acquire());
    // The refused guard shows its notice and sends the raise request. The first guard hears it
    // asynchronously, hence the wait.
    second->handOver();
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(waitUntil([&] { return raised.count() == 1; }));
    // Asked again: asked again.
    EXPECT_TRUE(second->askRunningToRaise());
    EXPECT_TRUE(waitUntil([&] { return raised.count() == 2; }));

    // Destroying the first guard frees the folder, so a new guard acquires it.
    first.reset();
    auto third = guardOn(folder);
    EXPECT_TRUE(third->acquire());
}

// A caller that sends something else raises nothing.
TEST(SingleInstanceGuard, OnlyTheRaiseRequestRaises) {
    TempAppDirs dirs;
    auto guard = guardOn(dirs.dataDir());
    ASSERT_TRUE(guard->acquire());
    QSignalSpy raised(guard.get(), &SingleInstanceGuard::raiseRequested);
    QLocalSocket stranger;
    stranger.connectToServer(SingleInstanceGuard::serverNameFor(dirs.dataDir()));
    ASSERT_TRUE(stranger.waitForConnected(2000));
    // Bytes other than the raise request: the guard drops the connection and raises nothing.
    stranger.write("hello");
    stranger.flush();
    EXPECT_TRUE(waitUntil([&] { return stranger.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(raised.count(), 0);
}

TEST(SingleInstanceGuard, ALockLeftByAnEndedProcessIsTakenOver) {
    TempAppDirs dirs;
    const QString folder = dirs.dataDir();
    // A lock as the platform writes it, with the id of a process that has ended.
    QTemporaryDir scratch;
    // A real QLockFile gives the file's layout. Only the first line, the process id, is then
    // replaced.
    QLockFile sample(scratch.filePath("sample.lock"));
    ASSERT_TRUE(sample.tryLock(0));
    QList<QByteArray> lines = fileBytes(scratch.filePath("sample.lock")).split('\n');
    // Unlocking removes the sample file; its bytes were already read.
    sample.unlock();
    const qint64 ended = endedProcessId();
    ASSERT_GT(ended, 0);
    lines[0] = QByteArray::number(ended);
    const QString lockPath = AppPaths::join(folder, "veltranapos.lock");
    QFile left(lockPath);
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write(lines.join('\n'));
    left.close();

    auto guard = guardOn(folder);
    EXPECT_TRUE(guard->acquire());
    // After the takeover, the lock's first line holds this process's id.
    EXPECT_EQ(fileBytes(lockPath).split('\n').value(0),
              QByteArray::number(QCoreApplication::applicationPid()));
    // And it listens: a later start is refused and heard.
    QSignalSpy raised(guard.get(), &SingleInstanceGuard::raiseRequested);
    auto later = guardOn(folder);
    EXPECT_FALSE(later->acquire());
    later->handOver();
    EXPECT_TRUE(waitUntil([&] { return raised.count() == 1; }));
}

TEST(SingleInstanceGuard, CopiesOnTwoFoldersBothRunAndHearOnlyTheirOwn) {
    QTemporaryDir one;
    QTemporaryDir two;
    auto first = guardOn(one.path());
    auto second = guardOn(two.path());
    ASSERT_TRUE(first->acquire());
    ASSERT_TRUE(second->acquire());
    // Each folder gives its own server name, so a start on one folder never reaches the guard of
    // the other.
    EXPECT_NE(SingleInstanceGuard::serverNameFor(one.path()),
              SingleInstanceGuard::serverNameFor(two.path()));
    QSignalSpy firstRaised(first.get(), &SingleInstanceGuard::raiseRequested);
    QSignalSpy secondRaised(second.get(), &SingleInstanceGuard::raiseRequested);
    auto again = guardOn(two.path());
    EXPECT_FALSE(again->acquire());
    again->handOver();
    EXPECT_TRUE(waitUntil([&] { return secondRaised.count() == 1; }));
    EXPECT_EQ(firstRaised.count(), 0);
}

TEST(SingleInstanceGuard, BringForwardRestoresAMinimisedWindow) {
    QWidget window;
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(window.isMinimized());
    SingleInstanceGuard::bringForward(&window);
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    // Called with null only to show that it returns without failing.
    SingleInstanceGuard::bringForward(nullptr);
}

// The program started twice on one data folder: the second start ends at
// once with code 0 and says why; the first goes on.
TEST(SingleInstanceGuard, TheProgramStartedTwiceOnOneFolderEndsTheSecond) {
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Home, XDG folders and the temporary folder point into one fresh directory, so both starts
    // share a data folder that is not the user's. The offscreen platform needs no display.
    environment.insert("HOME", home.path());
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
    environment.insert("TMPDIR", home.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    const auto start = [&](QProcess& process) {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(VELTRANA_POS_EXECUTABLE), QStringList());
        return process.waitForStarted();
    };
    QProcess first;
    ASSERT_TRUE(start(first));
    QByteArray firstOutput;
    // Past the guard: the start-up sequence is running.
    ASSERT_TRUE(waitUntil([&] {
        // Output arrives in pieces, so it is gathered across polls.
        firstOutput += first.readAll();
        // Stops waiting as well if the first process has died, so the next assert can print its
        // output instead of timing out.
        return firstOutput.contains("Configuración de créditos inicializada") ||
               first.state() == QProcess::NotRunning;
    }));
    ASSERT_EQ(first.state(), QProcess::Running) << firstOutput.toStdString();

    QProcess second;
    ASSERT_TRUE(start(second));
    ASSERT_TRUE(second.waitForFinished(20000));
    const QByteArray secondOutput = second.readAll();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(secondOutput.contains("Veltrana POS ya está abierto"))
        << secondOutput.toStdString();
    // The second start must end before the start-up sequence reaches the credit setup.
    EXPECT_FALSE(secondOutput.contains("Configuración de créditos")) << secondOutput.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    // The first process never ends on its own, so it is killed and waited for.
    first.kill();
    first.waitForFinished();
}
