/*
 * Checks when Console::print output reaches standard output: at once when no event loop is
 * running, by the next loop pass when printed inside the loop, and immediately on Console::flush.
 * CapturedStdout points file descriptor 1 at a file in its own temporary directory for the life of
 * a test, and text() reads that file back, so each expectation compares the exact bytes written.
 * The tests only build where Q_OS_WIN is not defined, because the capture uses POSIX dup, dup2 and
 * open.
 */
#include "core/platform/console.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtGlobal>
#include <cstdio>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>

namespace {

// Standard output sent to a file for the length of a test.
class CapturedStdout {
public:
    CapturedStdout()
        : m_path(m_dir.filePath(QStringLiteral("stdout.txt"))) {
        // Output already buffered by stdio is pushed out first, so it does not end up in the
        // captured file.
        std::fflush(stdout);
        // Keeps a duplicate of the real standard output so the destructor can put it back on
        // descriptor 1.
        m_saved = ::dup(STDOUT_FILENO);
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT, 0600);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    ~CapturedStdout() {
        // Console::flush runs before the descriptor is restored, so whatever Console still holds
        // lands in the file and not on the terminal.
        Console::flush();
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
    }
    QByteArray text() const {
        // Without this flush, bytes still in stdio's buffer would be missing from the file read
        // below; a file that cannot be opened reads as empty.
        std::fflush(stdout);
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    // Declared before m_path because m_path is initialized from it, and members are built in
    // declaration order.
    QTemporaryDir m_dir;
    QString m_path;
    int m_saved = -1;
};

TEST(Console, LinesPrintedOutsideTheLoopGoOutAtOnce) {
    CapturedStdout out;
    Console::print(QStringLiteral("uno"));
    Console::print(QStringLiteral("dos ñ"));
    EXPECT_EQ(out.text(), QByteArray("uno\ndos ñ\n"));
}

TEST(Console, LinesPrintedInsideTheLoopGoOutInOrderByTheNextPass) {
    CapturedStdout out;
    QEventLoop loop;
    QByteArray seenAfterOnePass;
    QTimer::singleShot(0, [&] {
        for (int i = 1; i <= 3; ++i)
            Console::print(QStringLiteral("línea %1").arg(i));
        // The next pass of the loop finds them written.
        QMetaObject::invokeMethod(
            &loop,
            [&] {
                // This call was queued after the three prints, so reading here shows that they
                // were written within one loop pass and not when the loop ended.
                seenAfterOnePass = out.text();
                loop.quit();
            },
            Qt::QueuedConnection);
    });
    loop.exec();
    EXPECT_EQ(seenAfterOnePass, QByteArray("línea 1\nlínea 2\nlínea 3\n"));
}

TEST(Console, AFlushWritesWhatIsGatheredAtOnce) {
    CapturedStdout out;
    QEventLoop loop;
    QByteArray seenAtFlush;
    QTimer::singleShot(0, [&] {
        Console::print(QStringLiteral("antes del fallo"));
        Console::flush();
        // Read straight after flush and before control returns to the loop, so only the flush can
        // have written the line.
        seenAtFlush = out.text();
        loop.quit();
    });
    loop.exec();
    EXPECT_EQ(seenAtFlush, QByteArray("antes del fallo\n"));
}

} // namespace
#endif
