/*
 * Tests the guard that compares this PC's clock with the instant the audit time endpoint returns.
 * It blocks when the two differ by more than 300 s, stores the moment of the last agreement under
 * lastOkKey, and tolerates failed checks for up to 60 minutes after that agreement. Each test
 * drives the guard through check(), which awaits one checkNow. The mock clock and the simulated
 * cloud script the time, the offset and the faults.
 */
#include "core/platform/async.h"
#include "core/platform/clock.h"
#include "core/platform/deployment.h"
#include "core/platform/settings_store.h"
#include "core/platform/text_format.h"
#include "core/services/clock_guard_service.h"
#include "support/async_test.h"
#include "support/mock_clock.h"
#include "support/simulated_cloud.h"
#include "support/temp_app_dirs.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Endpoint = CloudSimulator::Endpoint;
using Fault = CloudSimulator::Fault;

// Expected text of the block raised when the clock difference is too large.
const QString clockMessage = QStringLiteral(
    "La fecha u hora de esta PC no coincide con el servidor (diferencia mayor a 5 minutos).\n\n"
    "Corrija la fecha y hora en Windows (zona República Dominicana) y pulse Reintentar. La "
    "aplicación no operará hasta entonces.");

// The connection block text is the reason for the failure followed by a fixed paragraph; each test
// passes the reason it expects.
QString connectionMessage(const QString& reason) {
    return reason + QStringLiteral("\n\nSe requiere conexión al servidor al menos cada 60 minutos "
                                   "para confirmar que la fecha de esta PC es correcta.\n\n"
                                   "Verifique internet y pulse Reintentar.");
}

// Members are built in declaration order, so the guard is created last and destroyed first, while
// the directories, mock clock and simulated cloud still exist.
class ClockGuard : public ::testing::Test {
protected:
    TempAppDirs dirs;
    MockClock clock;
    SimulatedCloud cloud;
    ClockGuardService guard;

    void check() { awaitTask(guard.checkNow()); }
    // Stores an agreement age minutes in the past, for example 30 min gives now minus 1800 s; a
    // negative age such as -5 min stores a moment 300 s in the future.
    void lastOkAgo(std::chrono::minutes age) {
        SettingsStore::setString(ClockGuardService::lastOkKey,
                                 TextFormat::isoUtc(Clock::nowUtc().addSecs(-60 * age.count())));
    }
    std::optional<QString> lastOk() const {
        return SettingsStore::getString(ClockGuardService::lastOkKey);
    }
    // Uses the guard's own formatter, so the displayed PC time is compared without restating its
    // format.
    QString pcText() const { return ClockGuardService::_format(Clock::now()); }
};

} // namespace

TEST_F(ClockGuard, BlocksOnlyBeyondFiveMinutesOfDifference) {
    const struct {
        std::chrono::milliseconds offset;
        bool blocked;
        const char* skew;
    } cases[] = {
        {0s, false, "0 s"},     {45s, false, "45 s"},       {-150s, false, "2 min"},
        {300s, false, "5 min"}, {-300s, false, "5 min"},    {301s, true, "5 min"},
        {-301s, true, "5 min"}, {3725s, true, "1 h 2 min"}, {300500ms, true, "5 min"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset.count());
        // Moving the clock 1 s per case gives each agreement a distinct timestamp, so the check
        // that a blocked case left lastOk untouched really detects a write.
        clock.advanceMs(1000);
        const auto before = lastOk();
        cloud->setClockOffset(c.offset);
        check();
        EXPECT_EQ(guard.isBlocked(), c.blocked);
        EXPECT_EQ(guard.skewText(), c.skew);
        EXPECT_EQ(guard.pcTimeText(), pcText());
        EXPECT_EQ(guard.serverTimeText(),
                  ClockGuardService::_format(Clock::now().addMSecs(c.offset.count())));
        if (c.blocked) {
            EXPECT_EQ(guard.blockTitle(), "Fecha/hora incorrecta");
            EXPECT_EQ(guard.blockMessage(), clockMessage);
            EXPECT_EQ(lastOk(), before);
        } else {
            EXPECT_EQ(guard.blockTitle(), "");
            EXPECT_EQ(lastOk(), TextFormat::isoUtc(Clock::nowUtc()));
        }
    }
}

// No agreement is stored on a first start, so both a refused connection and a timeout block at
// once.
TEST_F(ClockGuard, FirstStartWithoutNetworkBlocksWithDashes) {
    const struct {
        const char* name;
        Fault fault;
    } cases[] = {{"refused", Fault::Refuse}, {"timed out", Fault::Delay}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cloud->setFault(Endpoint::AuditTime, c.fault);
        // A new spy in each pass shows that a check emits the change at most once, and not at all
        // when the guard was already blocked.
        QSignalSpy blocked(&guard, &ClockGuardService::isBlockedChanged);
        check();
        EXPECT_TRUE(guard.isBlocked());
        EXPECT_EQ(guard.blockTitle(), "No se pudo validar la hora");
        EXPECT_EQ(guard.blockMessage(),
                  connectionMessage("Sin conexión para validar la hora del servidor."));
        EXPECT_EQ(guard.pcTimeText(), pcText());
        EXPECT_EQ(guard.serverTimeText(), "—");
        EXPECT_EQ(guard.skewText(), "—");
        EXPECT_FALSE(guard.isChecking());
        EXPECT_LE(blocked.count(), 1);
    }
    // No backend configured at all reads the same way.
    ClockGuardService unconfigured;
    // With every deployment value cleared there is no backend, yet the guard reports the same
    // connection title.
    Deployment::setValuesForTests({});
    awaitTask(unconfigured.checkNow());
    EXPECT_EQ(unconfigured.blockTitle(), "No se pudo validar la hora");
    EXPECT_TRUE(cloud->requests(Endpoint::AuditTime).size() >= 2);
}

// Every check gets HTTP 500. An agreement 30 or 60 minutes old still passes, 61 minutes blocks,
// and one stamped in the future passes.
TEST_F(ClockGuard, ARecentAgreementToleratesAServerError) {
    const struct {
        std::chrono::minutes age;
        bool blocked;
    } cases[] = {{30min, false}, {60min, false}, {61min, true}, {-5min, false}};
    cloud->setFault(Endpoint::AuditTime, Fault::ServerError);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age.count());
        // A failed check does not refresh lastOk, so each case writes its own age before checking.
        lastOkAgo(c.age);
        check();
        EXPECT_EQ(guard.isBlocked(), c.blocked);
        if (c.blocked)
            EXPECT_EQ(guard.blockMessage(),
                      connectionMessage("No se pudo validar la hora (HTTP 500)."));
        else
            EXPECT_EQ(guard.blockTitle(), "");
    }
}

// A clock block keeps its last measured skew while the server cannot be reached. It turns into a
// connection block only once the last agreement is more than 60 minutes old.
TEST_F(ClockGuard, ClockBlockSurvivesALaterNetworkFailure) {
    check();
    ASSERT_FALSE(guard.isBlocked());
    cloud->setClockOffset(10min);
    check();
    ASSERT_EQ(guard.blockTitle(), "Fecha/hora incorrecta");

    cloud->setFault(Endpoint::AuditTime, Fault::Refuse);
    check();
    EXPECT_TRUE(guard.isBlocked());
    EXPECT_EQ(guard.blockTitle(), "Fecha/hora incorrecta");
    EXPECT_EQ(guard.skewText(), "10 min");

    // Past the hour without agreement it becomes a connection block.
    clock.advanceMs(61 * 60 * 1000);
    check();
    EXPECT_EQ(guard.blockTitle(), "No se pudo validar la hora");
    EXPECT_EQ(guard.skewText(), "—");
}

// A string unixMs is rejected as an answer. With a 10-minute-old agreement this is tolerated; with
// none stored the guard blocks and reports an invalid reply.
TEST_F(ClockGuard, UnixMsAsTextIsAnInvalidAnswer) {
    cloud->setAnswer(Endpoint::AuditTime, 200, R"({"unixMs":"1714572207123"})");
    lastOkAgo(10min);
    check();
    EXPECT_FALSE(guard.isBlocked());

    SettingsStore::remove(ClockGuardService::lastOkKey);
    check();
    EXPECT_TRUE(guard.isBlocked());
    EXPECT_EQ(guard.blockMessage(), connectionMessage("Respuesta inválida del servidor de hora."));
}

// The accepted forms all give one instant: integer milliseconds, fractional milliseconds with the
// fraction dropped, or utcNow when unixMs is not a number. An offset is converted:
// 10:03:27.123-04:00 equals 14:03:27.123Z. Null, empty, unreadable or absent values give no
// instant.
TEST_F(ClockGuard, ServerInstantForms) {
    const QDateTime instant = QDateTime::fromMSecsSinceEpoch(1714572207123, Qt::UTC);
    const struct {
        const char* answer;
        std::optional<QDateTime> expected;
    } cases[] = {
        {R"({"unixMs":1714572207123})", instant},
        {R"({"unixMs":1714572207123.9})", instant},
        {R"({"unixMs":"x","utcNow":"2024-05-01T14:03:27.123Z"})", instant},
        {R"({"utcNow":"2024-05-01T10:03:27.123-04:00"})", instant},
        {R"({"unixMs":null,"utcNow":""})", std::nullopt},
        {R"({"utcNow":"ayer"})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClockGuardService::_parseServerUtc(Json::parse(c.answer)), c.expected)
            << c.answer;
    // A number too large for a date throws AppError, and a check that receives it reports a lost
    // connection.
    EXPECT_THROW(ClockGuardService::_parseServerUtc(Json::parse(R"({"unixMs":1e300})")), AppError);

    // An instant out of range counts as a lost connection.
    cloud->setAnswer(Endpoint::AuditTime, 200, R"({"unixMs":1e300})");
    check();
    EXPECT_EQ(guard.blockMessage(),
              connectionMessage("Sin conexión para validar la hora del servidor."));
}

// Display drops milliseconds without rounding, so 07.999 shows as 07.
TEST_F(ClockGuard, DisplayAndDifferenceForms) {
    EXPECT_EQ(ClockGuardService::_format(QDateTime(QDate(2024, 5, 1), QTime(9, 3, 7, 999))),
              "2024-05-01 09:03:07");
    const struct {
        qint64 seconds;
        const char* text;
    } cases[] = {{0, "0 s"},          {45, "45 s"},        {59, "59 s"},
                 {60, "1 min"},       {150, "2 min"},      {3599, "59 min"},
                 {3600, "1 h 0 min"}, {3725, "1 h 2 min"}, {90061, "25 h 1 min"}};
    for (const auto& c : cases)
        EXPECT_EQ(ClockGuardService::_formatSkew(c.seconds), c.text) << c.seconds;
}

TEST_F(ClockGuard, OneCheckAtATimeAndStartOnlyOnce) {
    // The delayed answer keeps the first request outstanding while a second check is made.
    cloud->setFault(Endpoint::AuditTime, Fault::Delay);
    bool done = false;
    // Arguments go in as parameters rather than captures, because parameters are copied into the
    // coroutine frame while captures would die with the temporary lambda.
    Async::fireAndForget([](ClockGuardService* target, bool* finished) -> QCoro::Task<void> {
        co_await target->start();
        *finished = true;
    }(&guard, &done));
    EXPECT_TRUE(guard.isChecking());
    // This check returns while start is still waiting, so it does not issue a request of its own.
    check();
    EXPECT_FALSE(done);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(guard.isChecking());
    EXPECT_EQ(cloud->requests(Endpoint::AuditTime).size(), 1u);

    cloud->clearScripts();
    // A second start sends nothing, even with the fault cleared.
    awaitTask(guard.start());
    EXPECT_EQ(cloud->requests(Endpoint::AuditTime).size(), 1u);
}
