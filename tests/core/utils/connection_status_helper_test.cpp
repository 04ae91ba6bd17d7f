/*
 * Tests ConnectionStatusHelper, which judges a machine connected from its keepalive row in the
 * local database and probes a machine's port with a TCP connection. isMachineConnected looks the
 * row up by machine id first, then by trimmed address, and compares its lastSeen with the
 * MockClock time; getMachineIdFromIp maps an address to a machine id. Each test builds its own
 * temporary directories, so rows never carry over between tests.
 */
#include "core/platform/async.h"
#include "core/services/database_service.h"
#include "core/utils/connection_status_helper.h"
#include "simulators/board_simulator.h"
#include "simulators/loopback_address.h"
#include "support/async_test.h"
#include "support/mock_clock.h"
#include "support/temp_app_dirs.h"

#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A row as the server would never write it (any lastSeen text).
void storeRow(const QString& machineId, const QString& lastSeen, const QVariant& ip) {
    // Writes lastSeen as raw text, bypassing upsertKeepAlive, so that unparseable values can be
    // stored.
    DatabaseService::exec(
        QStringLiteral(
            "INSERT OR REPLACE INTO keepalives (machineId, lastSeen, ip) VALUES (?, ?, ?)"),
        {machineId, lastSeen, ip});
}

} // namespace

TEST(ConnectionStatusHelper, KeepAliveAtMostSixtySecondsOldIsConnected) {
    TempAppDirs dirs;
    MockClock clock;
    struct Case {
        const char* name;
        qint64 ageMs;
        bool connected;
    };
    // 60000 ms is still connected and 60001 ms is not; a lastSeen five seconds ahead of the clock
    // also counts as connected.
    const Case cases[] = {
        {"just now", 0, true},       {"exactly 60 s", 60000, true},    {"60.001 s", 60001, false},
        {"an hour", 3600000, false}, {"from the future", -5000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case writes machine 7 again, so each check sees only its own lastSeen.
        DatabaseService::upsertKeepAlive("7", clock.now().addMSecs(-c.ageMs), "2.1", "10.0.0.7");
        // With no address, the row can only be found by machine id.
        EXPECT_EQ(ConnectionStatusHelper::isMachineConnected("7", std::nullopt), c.connected);
    }
}

TEST(ConnectionStatusHelper, UnreadableOrMissingLastSeenIsDisconnected) {
    TempAppDirs dirs;
    MockClock clock;
    // An empty stamp, a non-date or an impossible date reads as disconnected even though the
    // address matches too.
    for (const char* lastSeen : {"", "ayer", "2024-13-45T99:00:00"}) {
        SCOPED_TRACE(lastSeen);
        storeRow("7", lastSeen, "10.0.0.7");
        EXPECT_FALSE(ConnectionStatusHelper::isMachineConnected("7", "10.0.0.7"));
    }
    // No row for the id and no address gives disconnected.
    EXPECT_FALSE(ConnectionStatusHelper::isMachineConnected("8", std::nullopt));
}

TEST(ConnectionStatusHelper, RowsFoundByMachineIdFirstThenByTrimmedAddress) {
    TempAppDirs dirs;
    MockClock clock;
    // Machine 7 is fresh with a padded address, 8 is two minutes stale and 9 has no address.
    DatabaseService::upsertKeepAlive("7", clock.now(), "2.1", " 10.0.0.7 ");
    DatabaseService::upsertKeepAlive("8", clock.now().addSecs(-120), "2.1", "10.0.0.8");
    DatabaseService::upsertKeepAlive("9", clock.now(), "2.1", std::nullopt);

    // The card's id differs from the board's: the address finds the row.
    EXPECT_TRUE(ConnectionStatusHelper::isMachineConnected("99", "10.0.0.7"));
    // Spaces around either address are ignored.
    EXPECT_TRUE(ConnectionStatusHelper::isMachineConnected("99", "  10.0.0.7"));
    // A row with the machine id wins over a fresh row with the address.
    EXPECT_FALSE(ConnectionStatusHelper::isMachineConnected("8", "10.0.0.7"));
    for (const std::optional<QString>& ip :
         {std::optional<QString>(), std::optional<QString>(""), std::optional<QString>("  "),
          std::optional<QString>("10.0.0.70")})
        EXPECT_FALSE(ConnectionStatusHelper::isMachineConnected("99", ip));

    EXPECT_EQ(ConnectionStatusHelper::getMachineIdFromIp("10.0.0.7 "), "7");
    // The row's age is not checked here: stale machine 8 is still returned.
    EXPECT_EQ(ConnectionStatusHelper::getMachineIdFromIp("10.0.0.8"), "8");
    EXPECT_EQ(ConnectionStatusHelper::getMachineIdFromIp("10.0.0.9"), std::nullopt);
    // Never the row without an address.
    EXPECT_EQ(ConnectionStatusHelper::getMachineIdFromIp(""), std::nullopt);
    EXPECT_EQ(ConnectionStatusHelper::getMachineIdFromIp("  "), std::nullopt);
}

TEST(ConnectionStatusHelper, UnreadableDatabaseGivesDisconnectedAndNoId) {
    TempAppDirs dirs;
    // A file where the "db" directory should be.
    QFile blocker(QFileInfo(dirs.databasePath()).path());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Neither call throws: a database that cannot be opened reads as disconnected and unknown.
    EXPECT_FALSE(ConnectionStatusHelper::isMachineConnected("7", "10.0.0.7"));
    EXPECT_EQ(ConnectionStatusHelper::getMachineIdFromIp("10.0.0.7"), std::nullopt);
}

// The probe succeeds only while the board listens; a missing value, an empty one or text that is
// not an address fails.
TEST(ConnectionStatusHelper, ProbeOpensOnlyAListeningBoardPort) {
    BoardSimulator board(BoardSimulator::Options{"7", "token"});
    ASSERT_TRUE(board.start());
    EXPECT_TRUE(awaitTask(ConnectionStatusHelper::pingMachine(board.ip())));

    board.stop();
    EXPECT_FALSE(awaitTask(ConnectionStatusHelper::pingMachine(board.ip())));
    EXPECT_FALSE(awaitTask(ConnectionStatusHelper::pingMachine(std::nullopt)));
    EXPECT_FALSE(awaitTask(ConnectionStatusHelper::pingMachine(QString())));
    EXPECT_FALSE(awaitTask(ConnectionStatusHelper::pingMachine(QString("no es una ip"))));
}

// A port whose queue of unaccepted connections is full drops new attempts
// without refusing them: only the probe's own limit ends the wait.
TEST(ConnectionStatusHelper, ProbeGivesUpOnAPortThatNeverAnswers) {
    // Shrinks the probe's own time limit to the 30 ms the final check relies on.
    Async::setTimeScale(0.02);
    QTcpServer stalled;
    // A backlog of zero lets the single filler connection fill the queue.
    stalled.setListenBacklogSize(0);
    QHostAddress address;
    // A random loopback address per try finds one where port 8080 is free, with twenty tries at
    // most.
    for (int attempt = 0; attempt < 20 && !stalled.isListening(); ++attempt) {
        address = LoopbackAddress::random();
        stalled.listen(address, 8080);
    }
    ASSERT_TRUE(stalled.isListening());
    // Not accepting leaves the filler queued, so later attempts get no answer at all.
    stalled.pauseAccepting();
    QTcpSocket filler;
    filler.connectToHost(address, 8080);
    ASSERT_TRUE(waitUntil([&] { return filler.state() == QAbstractSocket::ConnectedState; }));

    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(awaitTask(ConnectionStatusHelper::pingMachine(address.toString())));
    // Ended by the (scaled 30 ms) limit, not by a refusal.
    EXPECT_GE(elapsed.elapsed(), 25);
}
