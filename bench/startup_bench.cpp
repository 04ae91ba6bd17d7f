// What a start costs, beside a bare Qt Widgets window started the same way:
// time from launch to the first painted frame of the window, the longest
// event the event-loop thread handled while the program started (the
// longest the window froze), and the memory the process holds at rest.
//
//   startup_bench fill <home> [MB]        a database of about MB megabytes
//                                          (default 30) under <home>
//   startup_bench program <home> [s]      starts the program with HOME=<home>,
//                                          watches it for s seconds (default 10)
//   startup_bench bare <home> [s]         a bare window started the same way: the
//                                          same application class and home, its
//                                          window shown as the program shows its own
//
// BENCH_LAUNCHED_NS (CLOCK_REALTIME at launch, from the script) makes the
// first-frame time count the loading of the program's libraries too.
// BENCH_TRACE_MS=n prints every event longer than n ms.
// bench/run_startup_bench.sh runs them side by side, as a configured shop
// whose cloud answers.

#include "timed_application.h"

#include "app/guarded_application.h"
#include "app/startup.h"
#include "core/platform/app_paths.h"
#include "core/platform/async.h"
#include "core/services/database_service.h"
#include "ticket_rows.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

qint64 realtimeNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

const qint64 mainEnteredNs = realtimeNs();

qint64 launchedNs() {
    const QByteArray given = qgetenv("BENCH_LAUNCHED_NS");
    return given.isEmpty() ? mainEnteredNs : given.toLongLong();
}

// Resident and proportional set, in KiB, from the kernel's own account.
std::pair<long, long> memoryKb() {
    long rss = 0;
    long pss = 0;
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    if (rollup.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : rollup.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2 && parts[0] == "Rss:")
                rss = parts[1].toLong();
            if (parts.size() >= 2 && parts[0] == "Pss:")
                pss = parts[1].toLong();
        }
    }
    return {rss, pss};
}

// The event-timing application that also notes the first frame painted
// into a top-level window.
template <typename Base> class StartApplication : public TimedApplicationOf<Base> {
public:
    using TimedApplicationOf<Base>::TimedApplicationOf;

    bool notify(QObject* receiver, QEvent* event) override {
        const bool windowPaint = firstFrameNs == 0 && event->type() == QEvent::Paint &&
                                 receiver->isWidgetType() &&
                                 static_cast<QWidget*>(receiver)->isWindow();
        const bool result = TimedApplicationOf<Base>::notify(receiver, event);
        if (windowPaint)
            firstFrameNs = realtimeNs();
        return result;
    }

    qint64 firstFrameNs = 0;
};

int watch(auto& app, int seconds) {
    QTimer::singleShot(seconds * 1000, &app, [&app] {
        const auto [rss, pss] = memoryKb();
        std::printf("first_frame_ms %.1f\nlongest_event_ms %.1f\nlongest_event_cpu_ms %.1f\n"
                    "rss_kb %ld\npss_kb %ld\n",
                    app.firstFrameNs ? double(app.firstFrameNs - launchedNs()) / 1e6 : -1.0,
                    double(app.longestEventNs) / 1e6, double(app.longestEventCpuNs) / 1e6, rss,
                    pss);
        std::fflush(stdout);
        // Straight out: how the program ends is not measured here.
        std::_Exit(0);
    });
    return app.exec();
}

int fill(int argc, char** argv, const QString& home, int megabytes) {
    qputenv("HOME", home.toUtf8());
    QCoreApplication app(argc, argv);
    AppPaths::setApplicationIdentity();
    const QString path = DatabaseService::_getDatabasePath();
    // About 110 bytes a row with its indexes; filled in rounds until the size.
    while (QFileInfo(path).size() < qint64(megabytes) * 1024 * 1024) {
        fillTicketRows(50'000, 12, 20000);
        DatabaseService::exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    DatabaseService::close();
    std::printf("%s: %.1f MB\n", qPrintable(path), double(QFileInfo(path).size()) / 1048576);
    return 0;
}

int program(int argc, char** argv, const QString& home, int seconds) {
    qputenv("HOME", home.toUtf8());
    StartApplication<GuardedApplication> app(argc, argv);
    AppPaths::setApplicationIdentity();
    Theme::install(app);
    Async::fireAndForget(Startup::run());
    return watch(app, seconds);
}

int bare(int argc, char** argv, const QString& home, int seconds) {
    qputenv("HOME", home.toUtf8());
    StartApplication<GuardedApplication> app(argc, argv);
    AppPaths::setApplicationIdentity();
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.setMinimumSize(1024, 768);
    window.show();
    window.activateWindow();
    window.raise();
    return watch(app, seconds);
}

} // namespace

int main(int argc, char** argv) {
    const QByteArray mode = argc > 1 ? argv[1] : "";
    if (mode == "fill" && argc > 2)
        return fill(argc, argv, QString::fromLocal8Bit(argv[2]),
                    argc > 3 ? std::atoi(argv[3]) : 30);
    if (mode == "program" && argc > 2)
        return program(argc, argv, QString::fromLocal8Bit(argv[2]),
                       argc > 3 ? std::atoi(argv[3]) : 10);
    if (mode == "bare" && argc > 2)
        return bare(argc, argv, QString::fromLocal8Bit(argv[2]),
                    argc > 3 ? std::atoi(argv[3]) : 10);
    std::fprintf(stderr,
                 "usage: startup_bench fill <home> [MB] | program <home> [s] | bare <home> [s]\n");
    return 2;
}
