#include "core/services/database_service.h"
#include "support/temp_app_dirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

namespace {

// Runs statements on a file of our own, outside the service's connection.
void prepareFile(const QString& path, const QStringList& statements) {
    {
        // A named connection keeps this setup apart from the service's default one. The inner
        // scope destroys db and every query before removeDatabase, which Qt expects so that no
        // handle still uses the connection.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        for (const QString& sql : statements) {
            QSqlQuery query(db);
            // Inside a void helper, ASSERT only returns from the helper; the test still records
            // the failure and goes on.
            ASSERT_TRUE(query.exec(sql)) << sql.toStdString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("setup"));
}

QStringList columns(const QString& table) {
    QSqlQuery query = DatabaseService::exec(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    QStringList names;
    while (query.next())
        names << query.value(1).toString();
    return names;
}

QStringList schemaObjects() {
    // Lists every named object in sqlite_master, excluding SQLite's own internal objects such as
    // the AUTOINCREMENT counter table, sorted so the comparisons are stable.
    QSqlQuery query = DatabaseService::exec(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name"));
    QStringList names;
    while (query.next())
        names << query.value(0).toString();
    return names;
}

int userVersion() {
    QSqlQuery query = DatabaseService::exec(QStringLiteral("PRAGMA user_version"));
    query.next();
    return query.value(0).toInt();
}

// The oldest layout: REAL amounts, no sync state, one credit and one win. The last statement sets
// the version, so tests that need another version drop it with removeLast or keep only the three
// CREATE TABLE statements with mid(0, 3).
const QStringList versionOneSchema = {
    "CREATE TABLE credits (id INTEGER PRIMARY KEY AUTOINCREMENT, machineId TEXT NOT NULL, "
    "amount REAL NOT NULL, status TEXT NOT NULL, createdAt TEXT NOT NULL, "
    "isSynced INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE wins (id INTEGER PRIMARY KEY AUTOINCREMENT, machineId TEXT NOT NULL, "
    "amount REAL NOT NULL, paid INTEGER NOT NULL DEFAULT 0, createdAt TEXT NOT NULL, "
    "isSynced INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE sync_log (id INTEGER PRIMARY KEY AUTOINCREMENT, table_name TEXT NOT NULL, "
    "record_id INTEGER NOT NULL, synced_at TEXT NOT NULL)",
    "INSERT INTO credits (machineId, amount, status, createdAt) VALUES ('7', 100, 'entregado', "
    "'2024-05-01T10:00:00.000')",
    "INSERT INTO wins (machineId, amount, createdAt) VALUES ('7', 50, '2024-05-01T10:00:00.000')",
    "PRAGMA user_version = 1"};

} // namespace

TEST(DatabaseService, NewInstallationCreatesTheCurrentSchema) {
    TempAppDirs dirs;
    // The first request creates both the file, at the path TempAppDirs provides, and the schema.
    DatabaseService::database();
    EXPECT_TRUE(QFile::exists(dirs.databasePath()));
    EXPECT_EQ(userVersion(), DatabaseService::schemaVersion);
    // This is the exact sorted list of every schema object, so adding or renaming any table, index
    // or other object means changing this list.
    EXPECT_EQ(schemaObjects(), QStringList({"close_lines",
                                            "close_lines_no_delete",
                                            "close_lines_no_update",
                                            "closes",
                                            "closes_no_delete",
                                            "closes_no_update",
                                            "credit_orders",
                                            "credits",
                                            "idx_credit_orders_open",
                                            "idx_credits_createdAt",
                                            "idx_credits_delivered",
                                            "idx_credits_failed",
                                            "idx_credits_machine",
                                            "idx_credits_order",
                                            "idx_credits_pending",
                                            "idx_credits_undated",
                                            "idx_credits_undelivered",
                                            "idx_credits_unsynced",
                                            "idx_logs_timestamp",
                                            "idx_wins_createdAt",
                                            "idx_wins_machine",
                                            "idx_wins_paid",
                                            "idx_wins_undated",
                                            "idx_wins_unpaid",
                                            "idx_wins_unsynced",
                                            "import_decisions",
                                            "keepalives",
                                            "logs",
                                            "paid_notices",
                                            "sync_log",
                                            "wins"}));
    // The column order matters, since dumped rows list their keys in this order.
    EXPECT_EQ(columns("credits"),
              QStringList({"id", "machineId", "status", "createdAt", "isSynced", "syncStatus",
                           "machineAmount", "sentAt", "deliveredAt", "orderId", "orderStep",
                           "voidReason", "amountCents", "failReason", "isTest"}));
    EXPECT_TRUE(columns("wins").contains("paidAt"));
    EXPECT_EQ(columns("keepalives"), QStringList({"machineId", "lastSeen", "ip", "firmversion"}));

    QSqlQuery mode = DatabaseService::exec(QStringLiteral("PRAGMA journal_mode"));
    mode.next();
    EXPECT_EQ(mode.value(0).toString(), "wal");
    QSqlQuery sync = DatabaseService::exec(QStringLiteral("PRAGMA synchronous"));
    sync.next();
    EXPECT_EQ(sync.value(0).toInt(), 2) << "synchronous must be FULL";
}

TEST(DatabaseService, VersionOneIsMigratedWithPendingSyncStatus) {
    TempAppDirs dirs;
    QDir().mkpath(QFileInfo(dirs.databasePath()).path());
    // The service has not opened the file yet; the userVersion call below is what opens and
    // migrates it.
    prepareFile(dirs.databasePath(), versionOneSchema);

    EXPECT_EQ(userVersion(), DatabaseService::schemaVersion);
    EXPECT_TRUE(columns("credits").contains("machineAmount"));
    EXPECT_TRUE(columns("credits").contains("sentAt"));
    EXPECT_TRUE(schemaObjects().contains("paid_notices"));
    // Delivery and payment times for the shift closes, empty in old rows.
    EXPECT_TRUE(columns("credits").contains("deliveredAt"));
    EXPECT_TRUE(columns("wins").contains("paidAt"));
    EXPECT_TRUE(schemaObjects().contains("closes"));
    EXPECT_EQ(columns("keepalives"), QStringList({"machineId", "lastSeen", "ip", "firmversion"}));
    EXPECT_TRUE(columns("credits").contains("syncStatus"));
    EXPECT_TRUE(schemaObjects().contains("idx_logs_timestamp"));
    // Date indexes come with every open, not with a version.
    EXPECT_TRUE(schemaObjects().contains("idx_credits_createdAt"));
    EXPECT_TRUE(schemaObjects().contains("idx_wins_createdAt"));
    // Rows that existed before the migration must come out PENDING, not NULL, so they are
    // uploaded.
    for (const char* table : {"credits", "wins"}) {
        QSqlQuery query = DatabaseService::exec(
            QStringLiteral("SELECT syncStatus FROM %1").arg(QLatin1String(table)));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toString(), "PENDING") << table;
    }
}

TEST(DatabaseService, VersionFiveWithFirmwareColumnOpensWithoutError) {
    TempAppDirs dirs;
    QDir().mkpath(QFileInfo(dirs.databasePath()).path());
    // Only the CREATE TABLE statements are kept, so this file has tables but no credit or win
    // rows.
    QStringList schema = versionOneSchema.mid(0, 3);
    schema
        << "ALTER TABLE credits ADD COLUMN syncStatus TEXT"
        << "ALTER TABLE wins ADD COLUMN syncStatus TEXT"
        << "CREATE TABLE keepalives (machineId TEXT PRIMARY KEY, lastSeen TEXT NOT NULL, ip TEXT, "
           "firmversion TEXT)"
        << "INSERT INTO keepalives VALUES ('M1', '2024-05-01T10:00:00.000', '10.0.0.5', '2.1')"
        << "PRAGMA user_version = 5";
    // This keepalives table already has firmversion, so the migration must not fail when it meets
    // a column that already exists.
    prepareFile(dirs.databasePath(), schema);

    EXPECT_EQ(userVersion(), DatabaseService::schemaVersion);
    // The existing keep-alive row, firmware included, survives the migration.
    const auto rows = DatabaseService::getAllKeepAlives();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["firmversion"], "2.1");
}

// Credits stored before version 7 keep no machine amount: a retry sends their
// amount, which was both.
TEST(DatabaseService, VersionSixGainsMachineAmountAndPaidNotices) {
    TempAppDirs dirs;
    QDir().mkpath(QFileInfo(dirs.databasePath()).path());
    QStringList schema = versionOneSchema;
    schema.removeLast();
    schema << "ALTER TABLE credits ADD COLUMN syncStatus TEXT"
           << "ALTER TABLE wins ADD COLUMN syncStatus TEXT"
           << "CREATE TABLE keepalives (machineId TEXT PRIMARY KEY, lastSeen TEXT NOT NULL, ip "
              "TEXT, firmversion TEXT)"
           << "PRAGMA user_version = 6";
    prepareFile(dirs.databasePath(), schema);

    EXPECT_EQ(userVersion(), DatabaseService::schemaVersion);
    // The old credit of amount 100 becomes 10000 cents and has no machine amount, as the comment
    // above the test explains.
    QSqlQuery old =
        DatabaseService::exec(QStringLiteral("SELECT amountCents, machineAmount FROM credits"));
    ASSERT_TRUE(old.next());
    EXPECT_EQ(old.value(0), QVariant(qlonglong(10000)));
    EXPECT_TRUE(old.value(1).isNull());

    // The second argument is stored as machineAmount, here 1000.0 against a credit of 200.
    const qint64 id =
        DatabaseService::insertCredit(Credit{std::nullopt, "7", Money::fromUnits(200), "pendiente",
                                             QDateTime::currentDateTime(), false},
                                      1000.0);
    QSqlQuery stored = DatabaseService::exec(
        QStringLiteral("SELECT machineAmount FROM credits WHERE id = ?"), {id});
    ASSERT_TRUE(stored.next());
    EXPECT_EQ(stored.value(0).toDouble(), 1000.0);

    // Queuing the same first argument twice leaves one notice, and removing it by that value
    // empties the queue.
    DatabaseService::queuePaidNotice(5, "7");
    DatabaseService::queuePaidNotice(5, "7");
    EXPECT_EQ(DatabaseService::getQueuedPaidNotices().size(), 1u);
    DatabaseService::removePaidNotice(5);
    EXPECT_TRUE(DatabaseService::getQueuedPaidNotices().empty());
}

// A file of the version before test rows: its rows stay real, counted and
// uploaded as before; it gains why credits fail and the import's decisions.
TEST(DatabaseService, RowsOfTheVersionBeforeStayRealAndGainTestMarksAndImportDecisions) {
    TempAppDirs dirs;
    {
        // Builds a file of the previous version from the current schema. It drops what came after
        // centsVersion, sets the version back and closes, so the next call migrates the file
        // again.
        DatabaseService::database();
        const qint64 id = DatabaseService::insertCredit(
            Credit{std::nullopt, "7", Money::fromUnits(100), Credit::entregado,
                   QDateTime::currentDateTime(), false});
        for (const char* table : {"credits", "wins"})
            DatabaseService::exec(
                QStringLiteral("ALTER TABLE %1 DROP COLUMN isTest").arg(QLatin1String(table)));
        DatabaseService::exec(QStringLiteral("ALTER TABLE credits DROP COLUMN failReason"));
        DatabaseService::exec(QStringLiteral("DROP TABLE import_decisions"));
        DatabaseService::exec(
            QStringLiteral("PRAGMA user_version = %1").arg(DatabaseService::centsVersion));
        // Closing makes the userVersion call below reopen the file and run the migration.
        DatabaseService::close();
        EXPECT_EQ(id, 1);
    }
    EXPECT_EQ(userVersion(), DatabaseService::schemaVersion);
    EXPECT_TRUE(columns("credits").contains("failReason"));
    EXPECT_TRUE(columns("wins").contains("isTest"));
    EXPECT_TRUE(schemaObjects().contains("import_decisions"));
    // The credit that existed before is still uploaded and marked as real, with isTest 0.
    const auto uploads = DatabaseService::getPendingSyncCredits();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0]["isTest"], 0);
}

TEST(DatabaseService, FailingMigrationLeavesFileUnchangedAndIsRetried) {
    TempAppDirs dirs;
    QDir().mkpath(QFileInfo(dirs.databasePath()).path());
    // A version-2 file whose keepalives already has ip: the required ALTER fails.
    QStringList schema = versionOneSchema.mid(0, 3);
    // The keepalives table already has ip, so the later ALTER that adds it must fail.
    schema
        << "CREATE TABLE keepalives (machineId TEXT PRIMARY KEY, lastSeen TEXT NOT NULL, ip TEXT)"
        << "PRAGMA user_version = 2";
    prepareFile(dirs.databasePath(), schema);

    // The error reaches the caller and the service stays closed.
    EXPECT_THROW(DatabaseService::database(), DatabaseError);
    EXPECT_FALSE(DatabaseService::isOpen());
    // A failed open is not remembered: the next request runs the migration again and fails again.
    EXPECT_THROW(DatabaseService::database(), DatabaseError) << "the next request tries again";

    // Untouched: still version 2, no logs table, credits without syncStatus.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
    db.setDatabaseName(dirs.databasePath());
    ASSERT_TRUE(db.open());
    {
        QSqlQuery query(db);
        query.exec(QStringLiteral("PRAGMA user_version"));
        query.next();
        // The version and the absence of the logs table and of syncStatus show that none of the
        // migration's changes were kept.
        EXPECT_EQ(query.value(0).toInt(), 2);
        EXPECT_FALSE(db.tables().contains("logs"));
        EXPECT_FALSE(db.record("credits").contains("syncStatus"));
    }
    db.close();
}

TEST(DatabaseService, NewerVersionIsOpenedUntouched) {
    TempAppDirs dirs;
    QDir().mkpath(QFileInfo(dirs.databasePath()).path());
    QStringList schema = versionOneSchema.mid(0, 3);
    // One past what the service knows, so no migration applies.
    const int newer = DatabaseService::schemaVersion + 1;
    schema << QStringLiteral("PRAGMA user_version = %1").arg(newer);
    prepareFile(dirs.databasePath(), schema);

    // The newer file is opened without migrating, and even the date indexes created on every open
    // are skipped, as the checks below expect.
    DatabaseService::database();
    EXPECT_EQ(userVersion(), newer);
    EXPECT_FALSE(schemaObjects().contains("logs"));
    EXPECT_FALSE(schemaObjects().contains("idx_credits_createdAt"));
}

TEST(DatabaseService, CloseThenNextRequestReopens) {
    TempAppDirs dirs;
    // exec opens the database itself; no explicit open is needed before the insert.
    DatabaseService::exec(QStringLiteral(
        "INSERT INTO keepalives VALUES ('M1', '2024-05-01T10:00:00.000', NULL, NULL)"));
    DatabaseService::close();
    EXPECT_FALSE(DatabaseService::isOpen());
    // The read reopens the closed database and still finds the row written before the close.
    EXPECT_EQ(DatabaseService::getAllKeepAlives().size(), 1u);
    EXPECT_TRUE(DatabaseService::isOpen());
}

TEST(DatabaseService, UnopenableLocationFails) {
    TempAppDirs dirs;
    // A file where the "db" directory should be.
    QFile blocker(QFileInfo(QFileInfo(dirs.databasePath()).path()).filePath());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The failure is reported as DatabaseError and leaves nothing open.
    EXPECT_THROW(DatabaseService::database(), DatabaseError);
    EXPECT_FALSE(DatabaseService::isOpen());
}

// Amounts kept as reals become whole cents: every row stays, every sum is
// exact, and a value that is no money keeps its row, counts nowhere and
// leaves what it was in the log.
TEST(DatabaseService, RealAmountsBecomeCentsAndTheSumsAgree) {
    TempAppDirs dirs;
    QDir().mkpath(QFileInfo(dirs.databasePath()).path());
    QStringList schema = versionOneSchema;
    schema.removeLast(); // the version, set again below
    // A version-5 file already has the logs table, so it is created here. The migration's SEVERE
    // messages about bad amounts are read back from it at the end.
    schema << "CREATE TABLE logs (id INTEGER PRIMARY KEY AUTOINCREMENT, loggerName TEXT NOT NULL, "
              "level TEXT NOT NULL, message TEXT NOT NULL, error TEXT, stackTrace TEXT, "
              "timestamp TEXT NOT NULL)";
    // Each pair is the REAL as written and the cents expected, for example 987654.5 to 98765450
    // and 0.1 to 10, including fractions that binary doubles cannot hold exactly.
    const std::pair<const char*, qint64> wins[] = {
        {"0.01", 1}, {"99.75", 9975}, {"987654.5", 98765450}, {"999999.99", 99999999}, {"0.1", 10}};
    for (const auto& [stored, cents] : wins)
        schema << QStringLiteral("INSERT INTO wins (machineId, amount, paid, createdAt) VALUES "
                                 "('7', %1, 1, '2024-05-01T11:00:00.000')")
                      .arg(QLatin1String(stored));
    // Text that is no number and 1e300, which is too large to be cents, must both keep their rows
    // with no amount.
    schema << "INSERT INTO wins (machineId, amount, createdAt) VALUES ('8', 'mucho', "
              "'2024-05-01T12:00:00.000')"
           << "INSERT INTO wins (machineId, amount, createdAt) VALUES ('8', 1e300, "
              "'2024-05-01T12:00:00.000')"
           << "PRAGMA user_version = 5";
    prepareFile(dirs.databasePath(), schema);

    EXPECT_EQ(userVersion(), DatabaseService::schemaVersion);
    // The REAL amount column is gone after conversion; only amountCents remains.
    EXPECT_FALSE(columns("wins").contains("amount"));
    QSqlQuery rows = DatabaseService::exec("SELECT amountCents FROM wins ORDER BY id");
    std::vector<QVariant> stored;
    while (rows.next())
        stored.push_back(rows.value(0));
    // Eight rows: the schema's own prize, the five listed amounts and the two invalid ones, in id
    // order.
    ASSERT_EQ(stored.size(), 8u);
    EXPECT_EQ(stored[0], QVariant(qlonglong(5000))) << "the schema's own prize";
    qint64 expected = 5000;
    for (std::size_t i = 0; i < std::size(wins); ++i) {
        EXPECT_EQ(stored[i + 1], QVariant(qlonglong(wins[i].second))) << wins[i].first;
        expected += wins[i].second;
    }
    EXPECT_TRUE(stored[6].isNull());
    EXPECT_TRUE(stored[7].isNull());
    // countedCents is the service's own SQL expression for amounts that count. Summed over every
    // row, it must equal the exact total of the valid cents, with the NULL rows adding nothing.
    QSqlQuery sum =
        DatabaseService::exec(QStringLiteral("SELECT SUM(") + DatabaseService::countedCents +
                              QStringLiteral(") FROM wins"));
    ASSERT_TRUE(sum.next());
    EXPECT_EQ(sum.value(0).toLongLong(), expected);
    QSqlQuery logged =
        DatabaseService::exec("SELECT message FROM logs WHERE level = 'SEVERE' ORDER BY id");
    QStringList messages;
    while (logged.next())
        messages << logged.value(0).toString();
    // Each message names the row id and the stored value as text, with 1e300 rendered as 1.0e+300.
    EXPECT_EQ(messages,
              QStringList({"Monto no válido en wins id=7: \"mucho\"; queda sin monto",
                           "Monto no válido en wins id=8: \"1.0e+300\"; queda sin monto"}));
}
