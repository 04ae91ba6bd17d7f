/*
 * Tests DatabaseService's storage of credits, wins and keep-alive rows, and its bearer-token
 * check, each against a fresh database that TempAppDirs sets up at the start of every test.
 * Helpers build records at fixed times on one day and pull the ids out of the returned Json rows
 * in order. They also overwrite syncStatus directly with SQL, so the upload queries can be checked
 * against chosen states. Some tests compare whole dumped rows, so these expectations fix the key
 * order and null handling of the service's JSON output.
 */
#include "core/models/json_fields.h"
#include "core/platform/deployment.h"
#include "core/services/credit_ledger.h"
#include "core/services/database_service.h"
#include "support/log_capture.h"
#include "support/temp_app_dirs.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

// Every record falls on the same day and only hour and minute vary, so ordering depends on these
// two arguments alone; recordsAt(20 - i) yields falling times for rising insert order.
QDateTime recordsAt(int hour, int minute = 0) {
    return QDateTime(QDate(2024, 5, 1), QTime(hour, minute));
}

// No id is given, so insertCredit assigns one. A default of 100.0 becomes amountCents 10000 in the
// stored row, as the dump in the first test shows.
Credit recordsCredit(const QString& machineId, const QString& status, const QDateTime& createdAt,
                     double amount = 100.0) {
    return Credit{std::nullopt, machineId, Money::fromStoredReal(amount), status, createdAt, false};
}

// The fourth field is the paid flag, which markWinAsPaid later reads back as true; the record
// starts unpaid.
Win win(const QString& machineId, const QDateTime& createdAt, double amount = 50.0) {
    return Win{std::nullopt, machineId, Money::fromStoredReal(amount), false, createdAt, false};
}

// Keeps the service's row order, so comparing these vectors checks both which rows came back and
// the order they came in.
std::vector<qint64> recordsIdsOf(const std::vector<Json>& rows) {
    std::vector<qint64> ids;
    for (const Json& row : rows)
        ids.push_back(row["id"].get<qint64>());
    return ids;
}

// The table name is spliced into the text because SQL placeholders cannot bind identifiers. The
// status is bound, so a null QVariant writes SQL NULL.
void setSyncStatus(const char* table, qint64 id, const QVariant& status) {
    DatabaseService::exec(
        QStringLiteral("UPDATE %1 SET syncStatus = ? WHERE id = ?").arg(QLatin1String(table)),
        {status, id});
}

// A database migrated from before upload states: syncStatus is nullable.
void useMigratedTables() {
    // The tables are dropped and recreated rather than altered, because SQLite's ALTER TABLE
    // cannot remove a NOT NULL constraint or default from an existing column.
    for (const char* table : {"credits", "wins"})
        DatabaseService::exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
    DatabaseService::exec(
        "CREATE TABLE credits (id INTEGER PRIMARY KEY AUTOINCREMENT, machineId TEXT NOT NULL, "
        "amountCents INTEGER NOT NULL, status TEXT NOT NULL, createdAt TEXT NOT NULL, "
        "isSynced INTEGER NOT NULL DEFAULT 0, syncStatus TEXT, machineAmount REAL, "
        "isTest INTEGER NOT NULL DEFAULT 0)");
    DatabaseService::exec(
        "CREATE TABLE wins (id INTEGER PRIMARY KEY AUTOINCREMENT, machineId TEXT NOT NULL, "
        "amountCents INTEGER NOT NULL, paid INTEGER NOT NULL DEFAULT 0, createdAt TEXT NOT NULL, "
        "isSynced INTEGER NOT NULL DEFAULT 0, syncStatus TEXT, isTest INTEGER NOT NULL DEFAULT 0)");
}

} // namespace

TEST(DatabaseRecords, InsertedCreditIsStoredPendingAndReadBack) {
    TempAppDirs dirs;
    Credit sent = recordsCredit("7", Credit::pendiente, recordsAt(10), 250.5);
    // Setting the flag before insertion makes the whole-record comparison below also check that
    // isSynced survives the round trip.
    sent.isSynced = true;
    // In a fresh database this first insert gets id 1, so the delivered credit inserted next is id
    // 2, as the dump expects.
    const qint64 id = DatabaseService::insertCredit(sent);
    DatabaseService::insertCredit(recordsCredit("7", Credit::entregado, recordsAt(11)));
    DatabaseService::insertCredit(recordsCredit("8", Credit::pendiente, recordsAt(12)));

    // Filters by machine and by pendiente status: the delivered credit and the credit of machine 8
    // must both be left out.
    const auto pending = DatabaseService::getPendingCredits("7");
    ASSERT_EQ(pending.size(), 1u);
    // The read record carries its assigned id, so the sent copy needs it for operator== to hold.
    sent.id = id;
    EXPECT_EQ(pending[0], sent);

    // Only the delivered credit is an upload here; the pendiente credits are excluded whatever
    // their sync state.
    const auto rows = DatabaseService::getPendingSyncCredits();
    ASSERT_EQ(rows.size(), 1u);
    // The dump fixes the key order, which follows the table's column order. It also fixes the
    // amount as cents (100.0 gives 10000), createdAt as ISO text with milliseconds, and every
    // unset optional column as null.
    EXPECT_EQ(rows[0].dump(), R"({"id":2,"machineId":"7","status":"entregado",)"
                              R"("createdAt":"2024-05-01T11:00:00.000","isSynced":0,)"
                              R"("syncStatus":"PENDING","machineAmount":null,"sentAt":null,)"
                              R"("deliveredAt":null,"orderId":null,"orderStep":null,)"
                              R"("voidReason":null,"amountCents":10000,"failReason":null,)"
                              R"("isTest":0})");

    // After acknowledging with true, the credit must no longer count as pending for its machine.
    CreditLedger::acknowledge(id, "7", true);
    EXPECT_TRUE(DatabaseService::getPendingCredits("7").empty());
}

// AUTOINCREMENT keeps a high-water mark per table, so deleting every row does not make ids
// restart, and credits and wins number separately.
TEST(DatabaseRecords, IdsKeepGrowingAfterDeleteAll) {
    TempAppDirs dirs;
    EXPECT_EQ(DatabaseService::insertCredit(recordsCredit("7", Credit::pendiente, recordsAt(10))),
              1);
    EXPECT_EQ(DatabaseService::insertCredit(recordsCredit("7", Credit::pendiente, recordsAt(10))),
              2);
    EXPECT_EQ(DatabaseService::insertWin(win("7", recordsAt(10))), 1);
    // The delete methods return how many rows they removed: 2, then 0 once the table is empty.
    EXPECT_EQ(DatabaseService::deleteAllCredits(), 2);
    EXPECT_EQ(DatabaseService::deleteAllWins(), 1);
    EXPECT_EQ(DatabaseService::deleteAllCredits(), 0);
    EXPECT_EQ(DatabaseService::insertCredit(recordsCredit("7", Credit::pendiente, recordsAt(10))),
              3);
    EXPECT_EQ(DatabaseService::insertWin(win("7", recordsAt(10))), 2);
}

TEST(DatabaseRecords, PendingUploadSelectsDeliveredCreditsAndTreatsNullAsPending) {
    TempAppDirs dirs;
    useMigratedTables();
    struct Row {
        QString status;
        QVariant syncStatus;
        bool expected;
    };
    // A null QVariant of QString type binds as SQL NULL, standing for rows migrated before a sync
    // state existed.
    const QVariant null(QMetaType::fromType<QString>());
    // Only entregado rows whose state is not SENT (PENDING, ERROR or NULL) are expected among the
    // uploads; every other status is excluded even when pending.
    const std::vector<Row> table = {
        {Credit::entregado, "PENDING", true},    {Credit::entregado, "ERROR", true},
        {Credit::entregado, null, true},         {Credit::entregado, "SENT", false},
        {Credit::pendiente, "PENDING", false},   {Credit::pendiente, null, false},
        {Credit::fallido, "ERROR", false},       {Credit::fallido, null, false},
        {Credit::sinConfirmar, "PENDING", false}};
    std::vector<qint64> expected;
    // Inserted newest first: the answer must come oldest first.
    for (int i = 0; i < static_cast<int>(table.size()); ++i) {
        // Row i is created at hour 20 - i, so each later insert is older. Putting its id at the
        // front leaves expected oldest first, with the first inserted row last.
        const qint64 id =
            DatabaseService::insertCredit(recordsCredit("7", table[i].status, recordsAt(20 - i)));
        setSyncStatus("credits", id, table[i].syncStatus);
        if (table[i].expected)
            expected.insert(expected.begin(), id);
    }
    EXPECT_EQ(recordsIdsOf(DatabaseService::getPendingSyncCredits()), expected);

    std::vector<qint64> expectedWins;
    // Wins have no status filter: every state except SENT counts as pending, NULL and ERROR
    // included.
    const std::vector<QVariant> winStates = {"PENDING", null, "SENT", "ERROR"};
    for (int i = 0; i < static_cast<int>(winStates.size()); ++i) {
        const qint64 id = DatabaseService::insertWin(win("7", recordsAt(20 - i)));
        setSyncStatus("wins", id, winStates[i]);
        // A null QVariant compares unequal to "SENT", so the NULL row is expected too.
        if (winStates[i] != QVariant("SENT"))
            expectedWins.insert(expectedWins.begin(), id);
    }
    EXPECT_EQ(recordsIdsOf(DatabaseService::getPendingSyncWins()), expectedWins);
}

// Pages follow the cursor through the rows of one time (a backlog stored recordsAt
// once) into later ones: every pending row once, oldest first, ids breaking ties.
TEST(DatabaseRecords, PendingUploadPagesWalkRowsOfOneTimeAndThenLaterOnes) {
    TempAppDirs dirs;
    std::vector<qint64> expected;
    for (int i = 0; i < 7; ++i)
        expected.push_back(DatabaseService::insertWin(win("7", recordsAt(10))));
    for (int i = 0; i < 3; ++i)
        expected.push_back(DatabaseService::insertWin(win("7", recordsAt(11))));
    // Inserted last yet created earliest, this win has the highest id but must come first, proving
    // the order is createdAt before id.
    expected.insert(expected.begin(), DatabaseService::insertWin(win("7", recordsAt(9))));
    // expected[3] is the third hour-10 win. Marking it synced opens a gap inside the group of
    // equal times that the cursor has to step over.
    DatabaseService::markWinsAsSynced({expected[3]});
    expected.erase(expected.begin() + 3);
    // Sizes 1 and 3 split the seven hour-10 rows across pages, so resuming inside that group
    // depends on the id tie-break; size 50 fetches everything in one page.
    for (const int pageSize : {1, 3, 50}) {
        std::vector<qint64> seen;
        DatabaseService::SyncCursor cursor;
        // The walk ends at the first empty page.
        for (std::vector<Json> page;
             !(page = DatabaseService::getPendingSyncWins(cursor, pageSize)).empty();) {
            EXPECT_LE(int(page.size()), pageSize);
            for (const qint64 id : recordsIdsOf(page))
                seen.push_back(id);
            // The next cursor is the last row's (createdAt, id). For each row to appear exactly
            // once, the next page must start after that pair and not at it.
            cursor = {QString::fromStdString(page.back()["createdAt"].get<std::string>()),
                      page.back()["id"].get<qint64>()};
        }
        EXPECT_EQ(seen, expected) << pageSize;
    }
}

TEST(DatabaseRecords, MarkOperationsChangeExactlyTheGivenRows) {
    TempAppDirs dirs;
    // Credits and wins each get ids 1 to 8, with row i created at hour i.
    for (int i = 1; i <= 8; ++i) {
        DatabaseService::insertCredit(recordsCredit("7", Credit::entregado, recordsAt(i)));
        DatabaseService::insertWin(win("7", recordsAt(i)));
    }
    // Bound "SENT", 3, 7 in this order: any other order marks other rows or none.
    DatabaseService::markCreditsAsSynced({3, 7});
    DatabaseService::markCreditsAsSyncError({5});
    DatabaseService::markWinsAsSynced({2, 8});
    DatabaseService::markWinsAsSyncError({1, 4});

    // Each getter returns exactly the ids marked into its state, in id order.
    EXPECT_EQ(recordsIdsOf(DatabaseService::getSyncedCredits()), (std::vector<qint64>{3, 7}));
    EXPECT_EQ(recordsIdsOf(DatabaseService::getErrorSyncCredits()), (std::vector<qint64>{5}));
    EXPECT_EQ(recordsIdsOf(DatabaseService::getSyncedWins()), (std::vector<qint64>{2, 8}));
    EXPECT_EQ(recordsIdsOf(DatabaseService::getErrorSyncWins()), (std::vector<qint64>{1, 4}));
    // Uploads exclude only the SENT credits 3 and 7; the credit marked as an error stays pending,
    // so it is retried.
    EXPECT_EQ(recordsIdsOf(DatabaseService::getPendingSyncCredits()),
              (std::vector<qint64>{1, 2, 4, 5, 6, 8}));
}

TEST(DatabaseRecords, MarkWithNoIdsLeavesTheDatabaseAlone) {
    TempAppDirs dirs;
    DatabaseService::markCreditsAsSynced({});
    DatabaseService::markWinsAsSynced({});
    DatabaseService::markCreditsAsSyncError({});
    DatabaseService::markWinsAsSyncError({});
    // Calls with no ids must return before touching the database, so it is never opened.
    EXPECT_FALSE(DatabaseService::isOpen());
}

TEST(DatabaseRecords, WinByIdReadsStoredFlagsAsOneOrNot) {
    TempAppDirs dirs;
    const qint64 id = DatabaseService::insertWin(win("3", recordsAt(9), 250.0));
    // An unknown id gives nullopt rather than an error.
    EXPECT_EQ(DatabaseService::getWinById(id + 1), std::nullopt);

    DatabaseService::markWinAsPaid(id);
    // Only 1 is true: a stray 2 reads as false.
    DatabaseService::exec(QStringLiteral("UPDATE wins SET isSynced = 2 WHERE id = ?"), {id});
    const auto found = DatabaseService::getWinById(id);
    ASSERT_TRUE(found.has_value());
    // The 250.0 stored through fromStoredReal reads back equal to Money::fromUnits(250), and the
    // paid flag set above reads as true.
    EXPECT_EQ(*found, (Win{id, "3", Money::fromUnits(250), true, recordsAt(9), false}));
}

TEST(DatabaseRecords, RowThatDoesNotFitItsRecordFailsTheRead) {
    TempAppDirs dirs;
    const qint64 id = DatabaseService::insertWin(win("3", recordsAt(9)));
    DatabaseService::exec(QStringLiteral("UPDATE wins SET createdAt = 'ayer' WHERE id = ?"), {id});
    // A createdAt that does not parse makes the read throw RecordFormatError instead of returning
    // a record.
    EXPECT_THROW(DatabaseService::getWinById(id), RecordFormatError);

    // With the table gone, the insert fails inside SQL and throws DatabaseError, which is distinct
    // from the format error above.
    DatabaseService::exec(QStringLiteral("DROP TABLE credits"));
    EXPECT_THROW(DatabaseService::insertCredit(recordsCredit("7", Credit::pendiente, recordsAt(9))),
                 DatabaseError);
}

// The third call, for M1, passes no ip and no firmware. The expected nulls show that an upsert
// replaces every column instead of keeping the earlier values.
TEST(DatabaseRecords, KeepAliveReplacesTheWholeRow) {
    TempAppDirs dirs;
    DatabaseService::upsertKeepAlive("M1", recordsAt(10), QStringLiteral("2.1"),
                                     QStringLiteral("10.0.0.5"));
    DatabaseService::upsertKeepAlive("M2", recordsAt(11), std::nullopt, QStringLiteral("10.0.0.6"));
    DatabaseService::upsertKeepAlive("M1", recordsAt(12), std::nullopt, std::nullopt);

    // There is one row per machineId, listed M1 before M2.
    const auto rows = DatabaseService::getAllKeepAlives();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].dump(), R"({"machineId":"M1","lastSeen":"2024-05-01T12:00:00.000",)"
                              R"("ip":null,"firmversion":null})");
    EXPECT_EQ(rows[1]["machineId"], "M2");
}

TEST(DatabaseRecords, TokenMustMatchExactly) {
    TempAppDirs dirs;
    // Sets the deployment's machineLinkToken for this test only.
    Deployment::setValuesForTests({{Deployment::machineLinkToken, "ab12cd"}});
    EXPECT_TRUE(DatabaseService::validateToken(QStringLiteral("Bearer ab12cd")));
    // The refusals cover a different case of the scheme or token, extra, leading or trailing
    // spaces, a token one character short or long, a missing token and a missing scheme.
    for (const char* refused :
         {"bearer ab12cd", "BEARER ab12cd", "Bearer  ab12cd", " Bearer ab12cd", "Bearer ab12cd ",
          "Bearer ab12c", "Bearer ab12cde", "Bearer AB12CD", "Bearer", "Bearer ", "ab12cd", ""})
        EXPECT_FALSE(DatabaseService::validateToken(QString::fromLatin1(refused))) << refused;
    // A request with no header at all is refused.
    EXPECT_FALSE(DatabaseService::validateToken(std::nullopt));
}

TEST(DatabaseRecords, NoDeploymentTokenLetsNobodyIn) {
    TempAppDirs dirs;
    LogCapture capture;
    // With no configured token, even headers carrying an empty token are refused.
    for (const char* header : {"Bearer ", "Bearer", ""})
        EXPECT_FALSE(DatabaseService::validateToken(QString::fromLatin1(header))) << header;
    // Three refusals produce the missing-value message once, not once per call.
    EXPECT_EQ(capture.count("Falta el valor de despliegue \"machineLinkToken\" en deployment.json"),
              1);
}
