// Online backup of a large database while prizes keep arriving: how long the
// backup takes, the longest event-loop turn while it runs, and the prize
// reports per second during the backup against the same loop without one.
// Each prize goes through the server's own handler (token, body, durable
// commit), called from the event loop as the server would.
//
//   backup_bench [rows] [rounds] [window seconds]
//
// The data directory is the one of $HOME (run_backup_bench.sh points it at a
// scratch directory on the disk, not tmpfs).

#include "timed_application.h"

#include "core/platform/app_paths.h"
#include "core/platform/clock.h"
#include "core/platform/deployment.h"
#include "core/platform/text_format.h"
#include "core/services/backup_service.h"
#include "core/services/database_service.h"
#include "core/services/http_server_service.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <optional>
#include <vector>

namespace {

const QByteArray token = "bench01";

void seed(int rows) {
    QSqlDatabase db = DatabaseService::database();
    db.transaction();
    QSqlQuery credit(db);
    credit.prepare(
        QStringLiteral("INSERT INTO credits (machineId, amountCents, status, createdAt, "
                       "isSynced, syncStatus) VALUES (?, ?, 'entregado', ?, 0, 'SENT')"));
    QSqlQuery win(db);
    win.prepare(
        QStringLiteral("INSERT INTO wins (machineId, amountCents, paid, createdAt, isSynced, "
                       "syncStatus) VALUES (?, ?, 1, ?, 0, 'SENT')"));
    const QDateTime start = Clock::now().addDays(-365);
    for (int i = 0; i < rows; ++i) {
        QSqlQuery& query = i % 2 == 0 ? credit : win;
        query.addBindValue(QString::number(i % 40 + 1));
        query.addBindValue(2500 * (i % 20 + 1));
        query.addBindValue(TextFormat::isoLocal(start.addSecs(i * 150)));
        query.exec();
    }
    db.commit();
}

ServerRequest prizeRequest() {
    ServerRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/api/v1/win");
    request.headers = {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}};
    request.body = R"({"machineId":"7","amount":250})";
    request.remoteAddress = QHostAddress(QStringLiteral("127.0.0.11"));
    return request;
}

struct Window {
    double seconds = 0;
    int prizes = 0;
    int failures = 0;
    qint64 longestTurnNs = 0;
};

// One prize per loop turn until done() holds; every turn also delivers the
// loop's events (the backup's progress and its end).
Window runPrizes(const std::function<bool(const QElapsedTimer&)>& done) {
    const ServerRequest request = prizeRequest();
    Window window;
    QElapsedTimer clock;
    clock.start();
    while (!done(clock)) {
        QElapsedTimer turn;
        turn.start();
        // The handler waits for its durable commit, off the event loop.
        const ServerResponse answer = QCoro::waitFor(HttpServerService::_handlePostWin(request));
        (answer.status == 200 ? window.prizes : window.failures)++;
        QCoreApplication::processEvents();
        window.longestTurnNs = std::max(window.longestTurnNs, turn.nsecsElapsed());
    }
    window.seconds = clock.nsecsElapsed() / 1e9;
    return window;
}

QCoro::Task<void> backUp(bool* finished, BackupResult* out) {
    *out = co_await BackupService::backupNow();
    *finished = true;
}

} // namespace

int main(int argc, char** argv) {
    TimedApplication app(argc, argv);
    AppPaths::setApplicationIdentity();
    Deployment::setValuesForTests({{Deployment::machineLinkToken, QString::fromLatin1(token)}});
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 11;
    const qint64 windowMs = argc > 3 ? std::atoi(argv[3]) * 1000 : 3000;

    seed(rows);
    std::printf("database: %d rows, %.1f MB; windows of %lld s, backups back to back in the "
                "\"on\" window\n",
                rows, QFileInfo(DatabaseService::_getDatabasePath()).size() / 1e6, windowMs / 1000);
    std::printf("%-6s %8s %9s %12s %12s %7s %12s %11s %10s %7s\n", "round", "backups", "backup_s",
                "prizes/s_off", "prizes/s_on", "ratio", "turn_ms_off", "turn_ms_on", "event_ms",
                "failed");
    std::vector<double> ratios;
    BackupResult result;
    for (int round = 1; round <= rounds; ++round) {
        const Window off =
            runPrizes([&](const QElapsedTimer& t) { return t.elapsed() >= windowMs; });

        int backups = 0;
        double backupSeconds = 0;
        bool finished = true;
        QElapsedTimer backupClock;
        app.longestEventNs = 0;
        std::optional<QCoro::Task<void>> task;
        const Window on = runPrizes([&](const QElapsedTimer& t) {
            if (finished && backups > 0) {
                if (!result.ok) {
                    std::fprintf(stderr, "backup failed: %s\n", qPrintable(result.error));
                    std::exit(1);
                }
                backupSeconds += backupClock.nsecsElapsed() / 1e9;
            }
            if (!finished)
                return false;
            if (t.elapsed() >= windowMs)
                return true;
            finished = false;
            ++backups;
            backupClock.start();
            task.emplace(backUp(&finished, &result));
            return false;
        });
        const double rateOn = on.prizes / on.seconds;
        const double rateOff = off.prizes / off.seconds;
        ratios.push_back(rateOn / rateOff);
        std::printf("%-6d %8d %9.2f %12.1f %12.1f %7.2f %12.2f %11.2f %10.2f %7d\n", round, backups,
                    backupSeconds / backups, rateOff, rateOn, rateOn / rateOff,
                    off.longestTurnNs / 1e6, on.longestTurnNs / 1e6, app.longestEventNs / 1e6,
                    on.failures + off.failures);
    }
    std::printf("last backup %s, %.1f MB\n", qPrintable(QFileInfo(result.file.path).fileName()),
                result.file.size / 1e6);
    // The disk's own pace drifts between windows by more than the backup
    // costs; the median of the paired rounds is the figure that holds.
    std::sort(ratios.begin(), ratios.end());
    const double median =
        rounds % 2 ? ratios[rounds / 2] : (ratios[rounds / 2 - 1] + ratios[rounds / 2]) / 2;
    std::printf("prizes/s during backups / without: median %.2f, mean %.2f over %d rounds "
                "(target >= 0.90)\n",
                median, std::accumulate(ratios.begin(), ratios.end(), 0.0) / rounds, rounds);
    return 0;
}
