/*
 * Tests TransactionSyncService, which uploads delivered credits and then prizes to the backend in
 * batches and records each row's syncStatus. It also sends paid notices and asks the backend to
 * delete synced rows. The fixture gives each test fresh folders, a mock clock and a SimulatedCloud
 * whose faults, scripted answers and refused machine id simulate backend failures. Each test seeds
 * rows, runs one or more passes through syncNow, and checks the bodies received, the stored status
 * and the log. Rows move from PENDING to SENT, or to ERROR when unreadable, refused or part of a
 * failed upload; refused and failed rows go again on a later pass.
 */
#include "core/platform/async.h"
#include "core/platform/deployment.h"
#include "core/platform/service_registry.h"
#include "core/platform/settings_store.h"
#include "core/services/clock_guard_service.h"
#include "core/services/database_service.h"
#include "core/services/transaction_sync_service.h"
#include "core/utils/settings_handler.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/mock_clock.h"
#include "support/simulated_cloud.h"
#include "support/temp_app_dirs.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

using Endpoint = CloudSimulator::Endpoint;
using Fault = CloudSimulator::Fault;

// A local time with milliseconds, used as the default createdAt; utcText renders it for comparison
// with the uploaded text.
const QDateTime morning(QDate(2024, 5, 1), QTime(9, 30, 0, 250));

// Inserts a credit with the given status, by default 100 units on machine "7" at morning, and
// returns its id.
qint64 syncAddCredit(const QString& status, const QString& machineId = "7", double amount = 100.0,
                     const QDateTime& at = morning) {
    return DatabaseService::insertCredit(
        Credit{std::nullopt, machineId, Money::fromStoredReal(amount), status, at, false});
}

// Inserts a prize, paid or not, by default 50 units on machine "7" at morning, and returns its id.
qint64 syncAddWin(bool paid, const QString& machineId = "7", double amount = 50.0,
                  const QDateTime& at = morning) {
    return DatabaseService::insertWin(
        Win{std::nullopt, machineId, Money::fromStoredReal(amount), paid, at, false});
}

// Reads one row's syncStatus; an id with no row gives an empty string.
QString syncStatus(const char* table, qint64 id) {
    QSqlQuery query = DatabaseService::exec(
        QStringLiteral("SELECT syncStatus FROM %1 WHERE id = ?").arg(QLatin1String(table)), {id});
    return query.next() ? query.value(0).toString() : QString();
}

// Formats a time in UTC with milliseconds and a trailing Z, the form expected in uploads for times
// without microseconds.
std::string utcText(const QDateTime& local) {
    return local.toUTC().toString("yyyy-MM-ddTHH:mm:ss.zzz").toStdString() + "Z";
}

// Members are built in declaration order, so the temporary folders exist before the clock and the
// cloud, and are destroyed after them.
class TransactionSync : public ::testing::Test {
protected:
    TempAppDirs dirs;
    MockClock clock;
    SimulatedCloud cloud;

    // Returns the bodies sent to the transaction sync endpoint, in the order they arrived.
    std::vector<Json> uploads() const { return cloud.bodies(Endpoint::SyncTransactions); }
};

} // namespace

TEST_F(TransactionSync, NothingPendingSendsNothing) {
    // Neither failed nor undelivered credits are ever uploaded.
    syncAddCredit(Credit::fallido);
    syncAddCredit(Credit::pendiente);
    syncAddCredit(Credit::sinConfirmar);
    // The pass must make no request at all, not even an empty upload.
    awaitTask(TransactionSyncService::syncNow());
    EXPECT_TRUE(cloud->requests().empty());
}

TEST_F(TransactionSync, UploadsCreditsThenPrizesAndMarksThemSent) {
    // Both the machine name and the reported keep-alive address carry spaces, yet they match, and
    // the alias arrives as "Ruleta 1".
    SettingsHandler::setMachines({Machine{1, "  Ruleta 1 ", "192.168.1.50"}});
    DatabaseService::upsertKeepAlive("7", morning, "1.2", " 192.168.1.50 ");
    // The prize is inserted first and the older credit after the newer one, so the upload order
    // comes from type and time, not from insertion order.
    const qint64 paidPrize = syncAddWin(true, "7", 500.0, morning.addSecs(60));
    const qint64 credit = syncAddCredit(Credit::entregado, "7", 250.5, morning.addSecs(120));
    const qint64 olderCredit = syncAddCredit(Credit::entregado, "8", 100.0, morning);
    const qint64 failedCredit = syncAddCredit(Credit::fallido);

    awaitTask(TransactionSyncService::syncNow());

    ASSERT_EQ(uploads().size(), 1u);
    // Unset agency ids are sent as "PEND-ASIG". Credits come before prizes, each group oldest
    // first. Machine 8 has no keep-alive, so its alias is null. Amounts are in units and times in
    // UTC.
    const Json expected{
        {"bancaId", "PEND-ASIG"},
        {"consorcioId", "PEND-ASIG"},
        {"transactions", Json::array({Json{{"localId", olderCredit},
                                           {"machineId", "8"},
                                           {"alias", nullptr},
                                           {"type", "CREDITO"},
                                           {"isPaid", false},
                                           {"amount", 100.0},
                                           {"createdAt", utcText(morning)}},
                                      Json{{"localId", credit},
                                           {"machineId", "7"},
                                           {"alias", "Ruleta 1"},
                                           {"type", "CREDITO"},
                                           {"isPaid", false},
                                           {"amount", 250.5},
                                           {"createdAt", utcText(morning.addSecs(120))}},
                                      Json{{"localId", paidPrize},
                                           {"machineId", "7"},
                                           {"alias", "Ruleta 1"},
                                           {"type", "DEBITO"},
                                           {"isPaid", true},
                                           {"amount", 500.0},
                                           {"createdAt", utcText(morning.addSecs(60))}}})}};
    EXPECT_EQ(uploads()[0], expected) << uploads()[0].dump(2);
    const auto request = cloud->requests(Endpoint::SyncTransactions)[0];
    // The request carries the simulated cloud's token as a bearer header, and declares JSON
    // content.
    EXPECT_EQ(request.header("Authorization"), "Bearer " + SimulatedCloud::token.toUtf8());
    EXPECT_EQ(request.header("Content-Type"), "application/json");

    EXPECT_EQ(syncStatus("credits", credit), "SENT");
    EXPECT_EQ(syncStatus("credits", olderCredit), "SENT");
    EXPECT_EQ(syncStatus("wins", paidPrize), "SENT");
    // The failed credit is never uploaded and keeps its PENDING status.
    EXPECT_EQ(syncStatus("credits", failedCredit), "PENDING");
    // Sent rows are not sent again.
    awaitTask(TransactionSyncService::syncNow());
    EXPECT_EQ(uploads().size(), 1u);
}

TEST_F(TransactionSync, AgencySettingsAreSentAsStored) {
    // An empty agency id is sent as it is, not replaced by the PEND-ASIG default that an unset id
    // gets.
    SettingsHandler::setAgenciaId("");
    SettingsHandler::setConsorcioId("C-01");
    syncAddWin(false);
    awaitTask(TransactionSyncService::syncNow());
    ASSERT_EQ(uploads().size(), 1u);
    EXPECT_EQ(uploads()[0]["bancaId"], "");
    EXPECT_EQ(uploads()[0]["consorcioId"], "C-01");
}

TEST_F(TransactionSync, CreatedAtIsConvertedToUtcWithItsMicroseconds) {
    // Raw rows with a -04:00 offset and fractions of one digit, six digits, and six digits ending
    // in zeros.
    for (const char* createdAt : {"2024-05-01T22:15:00.5-04:00", "2024-05-01T22:15:00.123456-04:00",
                                  "2024-05-01T22:15:00.123000-04:00"})
        DatabaseService::exec(
            "INSERT INTO wins (machineId, amountCents, paid, createdAt, isSynced, "
            "syncStatus) VALUES ('7', 1000, 0, ?, 0, 'PENDING')",
            {QString::fromLatin1(createdAt)});
    awaitTask(TransactionSyncService::syncNow());
    ASSERT_EQ(uploads().size(), 1u);
    // By text, .123000 sorts before .123456, which sorts before .5. 22:15 at -04:00 is 02:15 UTC
    // the next day. A fraction prints as milliseconds unless its microseconds are non-zero, so
    // .123000 becomes .123 and .5 becomes .500.
    const Json sent = uploads()[0]["transactions"];
    // Oldest first, by the stored text.
    EXPECT_EQ(sent[0]["createdAt"], "2024-05-02T02:15:00.123Z");
    EXPECT_EQ(sent[1]["createdAt"], "2024-05-02T02:15:00.123456Z");
    EXPECT_EQ(sent[2]["createdAt"], "2024-05-02T02:15:00.500Z");
}

// One row that cannot be read must not hold back every other row forever.
TEST_F(TransactionSync, UnreadableRowIsMarkedErrorAndTheRestAreUploaded) {
    LogCapture log;
    const qint64 good = syncAddCredit(Credit::entregado);
    const qint64 badDate = syncAddCredit(Credit::entregado);
    const qint64 badAmount = syncAddWin(false);
    const qint64 goodPrize = syncAddWin(true);
    // Raw SQL makes the credit's date unparsable text and the prize's amount a string.
    DatabaseService::exec("UPDATE credits SET createdAt = 'ayer' WHERE id = ?", {badDate});
    DatabaseService::exec("UPDATE wins SET amountCents = 'mucho' WHERE id = ?", {badAmount});

    awaitTask(TransactionSyncService::syncNow());

    ASSERT_EQ(uploads().size(), 1u);
    const Json sent = uploads()[0]["transactions"];
    // Only the two readable rows are uploaded, the credit first.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["localId"], good);
    EXPECT_EQ(sent[1]["localId"], goodPrize);
    EXPECT_EQ(syncStatus("credits", good), "SENT");
    EXPECT_EQ(syncStatus("wins", goodPrize), "SENT");
    // Both unreadable rows end as ERROR, and each is logged with its table and id.
    EXPECT_EQ(syncStatus("credits", badDate), "ERROR");
    EXPECT_EQ(syncStatus("wins", badAmount), "ERROR");
    // For the date failure, the log line also quotes the stored text.
    EXPECT_TRUE(log.hasMessageStartingWith(
        QStringLiteral("Fila ilegible en credits id=%1, se marca ERROR: fecha no válida: ayer")
            .arg(badDate)));
    EXPECT_TRUE(log.hasMessageStartingWith(
        QStringLiteral("Fila ilegible en wins id=%1, se marca ERROR: ").arg(badAmount)));
}

TEST_F(TransactionSync, AliasIsNullWithoutAMatchingConfiguredMachine) {
    // Machine 2's name is only spaces, and machine 3 has no address.
    SettingsHandler::setMachines({Machine{1, "Ruleta", "10.0.0.5"}, Machine{2, "   ", "10.0.0.6"},
                                  Machine{3, "Sin IP", std::nullopt}});
    DatabaseService::upsertKeepAlive("unknown-ip", morning, std::nullopt, "10.0.0.99");
    DatabaseService::upsertKeepAlive("blank-name", morning, std::nullopt, "10.0.0.6");
    DatabaseService::upsertKeepAlive("no-ip", morning, std::nullopt, std::nullopt);
    DatabaseService::upsertKeepAlive("named", morning, std::nullopt, "10.0.0.5");
    const struct {
        const char* machineId;
        std::optional<QString> alias;
    } cases[] = {{"no-keepalive", std::nullopt},
                 {"unknown-ip", std::nullopt},
                 {"blank-name", std::nullopt},
                 {"no-ip", std::nullopt},
                 {"named", "Ruleta"}};
    // An alias is given only when the board's keep-alive address matches a configured machine
    // whose name is not blank.
    for (const auto& c : cases)
        EXPECT_EQ(TransactionSyncService::_aliasForMachine(c.machineId), c.alias) << c.machineId;

    // A damaged machine list gives no alias instead of failing the pass.
    SettingsStore::setString("machines", "{not json");
    // The credit on machine "named" would otherwise get "Ruleta". With the list unreadable its
    // alias is null, and the upload still happens.
    syncAddCredit(Credit::entregado, "named");
    awaitTask(TransactionSyncService::syncNow());
    ASSERT_EQ(uploads().size(), 1u);
    EXPECT_TRUE(uploads()[0]["transactions"][0]["alias"].is_null());
}

TEST_F(TransactionSync, FailedUploadMarksRowsErrorAndTheNextPassRetriesThem) {
    // Each case scripts one way for the upload to fail: a server error, a body that is not JSON,
    // success false, success as a string instead of a boolean, a JSON array, and a refused
    // connection. Only the cases with a status get a scripted answer.
    const struct {
        const char* name;
        Fault fault;
        int status;
        QByteArray body;
    } cases[] = {
        {"500", Fault::ServerError, 0, {}},
        {"200 not JSON", Fault::NotJson, 0, {}},
        {"200 success false", Fault::None, 200, R"({"success":false})"},
        {"200 success as text", Fault::None, 200, R"({"success":"true"})"},
        {"200 array", Fault::None, 200, "[]"},
        {"refused", Fault::Refuse, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 credit = syncAddCredit(Credit::entregado);
        const qint64 prize = syncAddWin(false);
        // Scripts from the previous case are cleared before this case's fault is set.
        cloud->clearScripts();
        cloud->setFault(Endpoint::SyncTransactions, c.fault);
        if (c.status)
            cloud->setAnswer(Endpoint::SyncTransactions, c.status, c.body);
        awaitTask(TransactionSyncService::syncNow());
        // A failed upload marks every row of the pass ERROR.
        EXPECT_EQ(syncStatus("credits", credit), "ERROR");
        EXPECT_EQ(syncStatus("wins", prize), "ERROR");

        // With normal answers again, the next pass retries the ERROR rows and marks them SENT; the
        // next case's new rows start out PENDING.
        cloud->clearScripts();
        awaitTask(TransactionSyncService::syncNow());
        EXPECT_EQ(syncStatus("credits", credit), "SENT");
        EXPECT_EQ(syncStatus("wins", prize), "SENT");
    }
}

TEST_F(TransactionSync, TimeoutMarksRowsStoredDuringThePassErrorToo) {
    const qint64 first = syncAddCredit(Credit::entregado);
    // The delayed answer keeps the pass open long enough to store a row while the upload is in
    // flight.
    cloud->setFault(Endpoint::SyncTransactions, Fault::Delay);
    qint64 during = 0;
    // Inserts a prize as soon as the cloud handles the request, so that row is stored during the
    // pass.
    QObject::connect(&*cloud, &CloudSimulator::requestHandled, [&] { during = syncAddWin(false); });
    bool done = false;
    // The coroutine lambda captures nothing and takes the flag as a parameter. The pointer
    // therefore lives in the coroutine frame, not in a lambda object that is destroyed when this
    // statement ends.
    Async::fireAndForget([](bool* finished) -> QCoro::Task<void> {
        co_await TransactionSyncService::syncNow();
        *finished = true;
    }(&done));
    // Waits until the prize stored mid-pass exists, which shows the first pass is under way.
    ASSERT_TRUE(waitUntil([&] { return during != 0; }));
    // A pass already running makes a second one return at once.
    awaitTask(TransactionSyncService::syncNow());
    EXPECT_FALSE(done);
    // There is still only one upload request, so the second syncNow sent nothing.
    EXPECT_EQ(cloud->requests(Endpoint::SyncTransactions).size(), 1u);

    ASSERT_TRUE(waitUntil([&] { return done; }));
    // After the timeout, both the uploaded credit and the prize stored during the pass are ERROR.
    EXPECT_EQ(syncStatus("credits", first), "ERROR");
    EXPECT_EQ(syncStatus("wins", during), "ERROR");
}

TEST_F(TransactionSync, BlockedClockGuardStopsThePass) {
    // Registers a clock guard in ServiceRegistry for this test.
    auto guard = std::make_shared<ClockGuardService>();
    ServiceRegistry::registerInstance(guard);
    // The cloud's clock is set ten minutes off, and checkNow leaves the guard blocked.
    cloud->setClockOffset(std::chrono::minutes(10));
    awaitTask(guard->checkNow());
    ASSERT_TRUE(guard->isBlocked());

    const qint64 credit = syncAddCredit(Credit::entregado);
    awaitTask(TransactionSyncService::syncNow());
    EXPECT_TRUE(uploads().empty());
    // The blocked pass neither uploads nor changes the row, which stays PENDING.
    EXPECT_EQ(syncStatus("credits", credit), "PENDING");
}

// A notice the backend did not take is kept, survives a restart, and goes
// with the next pass until the backend takes it.
TEST_F(TransactionSync, FailedPaidNoticeIsKeptAndDeliveredByALaterPass) {
    const qint64 prize = syncAddWin(true, "7");
    const qint64 gone = syncAddWin(true, "8");
    // The backend refuses the paid notices, so both go to the queue.
    cloud->setFault(Endpoint::UpdatePaid, Fault::Refuse);
    awaitTask(TransactionSyncService::notifyTransactionPaid(prize, "7"));
    awaitTask(TransactionSyncService::notifyTransactionPaid(gone, "8"));
    ASSERT_EQ(cloud->requests(Endpoint::UpdatePaid).size(), 2u);

    // A pass while the backend still drops the notice stops at the first.
    awaitTask(TransactionSyncService::syncNow());
    // There is one more notice request: the pass tried the first queued notice and stopped when it
    // failed.
    EXPECT_EQ(cloud->requests(Endpoint::UpdatePaid).size(), 3u);

    // The database is closed before the statements that follow, so the queued notices must be read
    // back from storage.
    DatabaseService::close();
    // The second prize is deleted, leaving its queued notice without a row.
    DatabaseService::exec("DELETE FROM wins WHERE id = ?", {gone});
    cloud->clearScripts();
    awaitTask(TransactionSyncService::syncNow());

    // The deleted prize has nothing left to tell.
    const auto notices = cloud.bodies(Endpoint::UpdatePaid);
    // Only one new notice is sent, for the prize that still exists; it is answered 200 and the
    // queue ends empty.
    ASSERT_EQ(notices.size(), 4u);
    EXPECT_EQ(notices.back()["localId"], prize);
    EXPECT_EQ(notices.back()["machineId"], "7");
    EXPECT_EQ(cloud->requests(Endpoint::UpdatePaid).back().status, 200);
    EXPECT_TRUE(DatabaseService::getQueuedPaidNotices().empty());

    // A pass with an empty queue sends no notice.
    awaitTask(TransactionSyncService::syncNow());
    EXPECT_EQ(cloud->requests(Endpoint::UpdatePaid).size(), 4u);
}

TEST_F(TransactionSync, PaidNoticeIsSentAndNeverFails) {
    SettingsHandler::setAgenciaId("1001");
    // The agency id is set and the consortium id is not, so the notice carries "1001" and the
    // PEND-ASIG default.
    awaitTask(TransactionSyncService::notifyTransactionPaid(42, "7"));
    ASSERT_EQ(cloud.bodies(Endpoint::UpdatePaid).size(), 1u);
    EXPECT_EQ(cloud.bodies(Endpoint::UpdatePaid)[0], (Json{{"bancaId", "1001"},
                                                           {"consorcioId", "PEND-ASIG"},
                                                           {"machineId", "7"},
                                                           {"localId", 42},
                                                           {"isPaid", true}}));

    // Neither a refused notice nor empty deployment values may make notifyTransactionPaid throw.
    cloud->setFault(Endpoint::UpdatePaid, Fault::Refuse);
    EXPECT_NO_THROW(awaitTask(TransactionSyncService::notifyTransactionPaid(43, "7")));
    Deployment::setValuesForTests({});
    EXPECT_NO_THROW(awaitTask(TransactionSyncService::notifyTransactionPaid(44, "7")));
}

TEST_F(TransactionSync, DeletionIsConfirmedOnlyByTheBackend) {
    // Deleting nothing succeeds without any request.
    EXPECT_TRUE(awaitTask(TransactionSyncService::deleteSyncedTransactions({}, {})));
    EXPECT_TRUE(cloud->requests().empty());

    SettingsHandler::setAgenciaId("1001");
    syncAddCredit(Credit::entregado, "7");
    syncAddWin(true, "8");
    awaitTask(TransactionSyncService::syncNow());
    // The simulated backend now holds both rows under agency 1001.
    ASSERT_EQ(cloud->transactions("1001").size(), 2u);

    // The rows to delete are those DatabaseService reports as synced; credits[0] and wins[0] are
    // the two uploaded rows.
    const auto credits = DatabaseService::getSyncedCredits();
    const auto wins = DatabaseService::getSyncedWins();
    cloud->setFault(Endpoint::DeleteTransactions, Fault::ServerError);
    // A server error or an answer that is not JSON gives false, and the backend still holds both
    // rows.
    EXPECT_FALSE(awaitTask(TransactionSyncService::deleteSyncedTransactions(credits, wins)));
    cloud->setFault(Endpoint::DeleteTransactions, Fault::NotJson);
    EXPECT_FALSE(awaitTask(TransactionSyncService::deleteSyncedTransactions(credits, wins)));
    EXPECT_EQ(cloud->transactions("1001").size(), 2u);

    cloud->clearScripts();
    EXPECT_TRUE(awaitTask(TransactionSyncService::deleteSyncedTransactions(credits, wins)));
    // The body lists the credit before the prize, each with its local id, machine id and type,
    // under the agency ids.
    EXPECT_EQ(
        cloud.bodies(Endpoint::DeleteTransactions).back(),
        (Json{{"bancaId", "1001"},
              {"consorcioId", "PEND-ASIG"},
              {"transactions",
               Json::array(
                   {Json{{"localId", credits[0]["id"]}, {"machineId", "7"}, {"type", "CREDITO"}},
                    Json{{"localId", wins[0]["id"]}, {"machineId", "8"}, {"type", "DEBITO"}}})}}));
    // Only the successful answer emptied the backend's store.
    EXPECT_TRUE(cloud->transactions("1001").empty());
}

// A backlog goes in batches, credits first, and a row the backend refuses
// is split out of its batch: every other row is SENT (and kept once by the
// backend), the refused one is ERROR with the backend's reason and goes
// alone on the next pass.
TEST_F(TransactionSync, BacklogGoesInBatchesAndARefusedRowHoldsNoOtherBack) {
    // The most rows a single upload may carry.
    const int batch = TransactionSyncService::batchSize;
    std::vector<qint64> credits;
    std::vector<qint64> prizes;
    // batch + 10 credits fill more than one batch; index i gives each row a createdAt i seconds
    // after morning, so the oldest-first order is known.
    for (int i = 0; i < batch + 10; ++i)
        credits.push_back(syncAddCredit(Credit::entregado, "7", 100.0, morning.addSecs(i)));
    for (int i = 0; i < batch; ++i)
        prizes.push_back(syncAddWin(false, "8", 50.0, morning.addSecs(i)));
    // The simulated backend rejects only this row, because of its machine id "99".
    const qint64 refused = syncAddWin(false, "99", 75.0, morning.addSecs(30));
    cloud->setRefusedMachineId("99");
    LogCapture log;

    awaitTask(TransactionSyncService::syncNow());

    const std::vector<Json> sent = uploads();
    // batch + 10 credits and batch + 1 prizes, at most batch rows per upload, need at least three
    // uploads.
    ASSERT_GE(sent.size(), 3u);
    for (const Json& body : sent)
        EXPECT_LE(body["transactions"].size(), std::size_t(batch));
    // Credits first, oldest first.
    EXPECT_EQ(sent[0]["transactions"][0]["localId"], credits[0]);
    EXPECT_EQ(sent[0]["transactions"][0]["type"], "CREDITO");
    // The second upload starts where the first full batch ended, with credit number batch.
    EXPECT_EQ(sent[1]["transactions"][0]["localId"], credits[batch]);
    for (const qint64 id : credits)
        EXPECT_EQ(syncStatus("credits", id), "SENT") << id;
    for (const qint64 id : prizes)
        EXPECT_EQ(syncStatus("wins", id), "SENT") << id;
    EXPECT_EQ(syncStatus("wins", refused), "ERROR");
    // credits.size() + prizes.size() counts every row except the refused one.
    EXPECT_EQ(cloud->transactions("PEND-ASIG").size(), credits.size() + prizes.size());
    // The log line names the refused row and ends with the backend's reason.
    EXPECT_TRUE(log.hasMessage(
        QStringLiteral("Transacción rechazada por el servidor: wins id=%1, se reintenta en la "
                       "próxima sincronización: Máquina no registrada: 99")
            .arg(refused)));

    // Only the refused row goes again, and once the backend takes it, it is SENT.
    const std::size_t before = uploads().size();
    awaitTask(TransactionSyncService::syncNow());
    ASSERT_EQ(uploads().size(), before + 1);
    EXPECT_EQ(uploads().back()["transactions"].size(), 1u);
    // Passing an empty id lifts the refusal for the last pass.
    cloud->setRefusedMachineId({});
    awaitTask(TransactionSyncService::syncNow());
    EXPECT_EQ(syncStatus("wins", refused), "SENT");
    EXPECT_EQ(cloud->transactions("PEND-ASIG").size(), credits.size() + prizes.size() + 1);
}
