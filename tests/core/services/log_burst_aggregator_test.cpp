/*
 * Tests the filter that decides whether a log record passes on, holding back repeats of one
 * signature within a window. A signature joins level, logger, error type and a normalised message,
 * and each signature keeps a window count and a total count. The first five records in a window
 * pass and later ones are held. The aggregator writes a summary record under its own logger name
 * when holding starts, again after ten seconds, and when a new window closes one with more than
 * five in total. MockClock moves only when a test advances or sets it.
 */
#include "core/services/log_burst_aggregator.h"
#include "support/log_capture.h"
#include "support/mock_clock.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Defaults to a SEVERE CreditSendingService record with no error. When an error type is given it
// becomes part of the signature.
LogRecord burstRecord(const QString& message, const QString& loggerName = "CreditSendingService",
                      const LogLevel& level = LogLevel::SEVERE, const QString& errorType = {}) {
    LogRecord r;
    r.level = level;
    r.loggerName = loggerName;
    r.message = message;
    if (!errorType.isEmpty())
        r.error = ErrorInfo{"fallo", errorType, std::nullopt};
    return r;
}

// repeated is the window's count when the summary is written, and suppressed is how many were held
// back, e.g. 6 repeated with 5 shown leaves 1.
QString summary(const QString& signature, int repeated, int suppressed) {
    return QStringLiteral("Ráfaga detectada: \"%1\" repetido %2 veces en ~10s (mostrando 5, "
                          "suprimidos %3).")
        .arg(signature)
        .arg(repeated)
        .arg(suppressed);
}

struct Aggregator : ::testing::Test {
    MockClock clock;
    LogCapture log;
    // Both durations are 10 s and five records per window pass, matching "~10s" and "mostrando 5"
    // in the summary text.
    LogBurstAggregator aggregator{10s, 10s, 5};
    const LogRecord failure = burstRecord("Error al enviar crédito");
    // The error type sits between the last two separators and is empty here.
    const QString signature = "SEVERE|CreditSendingService||Error al enviar crédito";

    // Summaries written by the aggregator, in order.
    QStringList summaries() const {
        QStringList out;
        for (const LogRecord& r : log.records()) {
            if (r.loggerName == "LogBurstAggregator") {
                EXPECT_EQ(r.level, LogLevel::WARNING);
                out << r.message;
            }
        }
        return out;
    }
    // The first record comes at the current time and each later one stepMs later. Returns each
    // pass decision in order.
    std::vector<bool> feed(int count, qint64 stepMs = 0) {
        std::vector<bool> passed;
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                clock.advanceMs(stepMs);
            passed.push_back(aggregator.shouldPassThrough(failure));
        }
        return passed;
    }
};

} // namespace

TEST_F(Aggregator, BurstStoresFiveThenSummarisesAndForcedSummaryClosesWindow) {
    std::vector<bool> passed;
    for (int i = 0; i < 8; ++i) {
        passed.push_back(aggregator.shouldPassThrough(failure));
        // The one summary comes right after the 6th burstRecord.
        EXPECT_EQ(summaries().size(), i >= 5 ? 1 : 0) << "after record " << i + 1;
        clock.advanceMs(100);
    }
    // Records 6 to 8 are held in the first window.
    EXPECT_EQ(passed, (std::vector<bool>{true, true, true, true, true, false, false, false}));
    EXPECT_EQ(summaries(), QStringList{summary(signature, 6, 1)});

    // Eight records 100 ms apart left the clock at 800 ms, so this sets it 11 s after the first
    // record. The closing window is summarised as 8 repeated, 3 suppressed, and the new record
    // passes.
    clock.set(clock.now().addMSecs(-800 + 11000)); // 11 s after the window began
    EXPECT_TRUE(aggregator.shouldPassThrough(failure));
    EXPECT_EQ(summaries(), QStringList({summary(signature, 6, 1), summary(signature, 8, 3)}));
    // The total runs across windows while the window count restarts at 1.
    EXPECT_EQ(aggregator.burstStates().value(signature).totalCount, 9);
    EXPECT_EQ(aggregator.burstStates().value(signature).windowCount, 1);
}

TEST_F(Aggregator, WindowOfExactlyTenSecondsIsStillOpen) {
    feed(6);
    // After six records at one instant, 10 s later the window spans exactly 10 s and holds record
    // 7. It has also been 10 s since the first summary, so a (7, 2) summary is written.
    clock.advanceMs(10000);
    // Same window (not more than 10 s), and 10 s since the last summary.
    EXPECT_FALSE(aggregator.shouldPassThrough(failure));
    clock.advanceMs(1);
    // One more millisecond closes the window: a summary of the closing window (7, 2) is written
    // and the record passes.
    EXPECT_TRUE(aggregator.shouldPassThrough(failure));
    EXPECT_EQ(summaries(), QStringList({summary(signature, 6, 1), summary(signature, 7, 2),
                                        summary(signature, 7, 2)}));
}

TEST_F(Aggregator, HeldBackRecordsSummariseAtMostEveryTenSeconds) {
    // One window (0 to 9.6 s): after the first summary, held-back records add
    // none until 10 s have passed since it.
    const auto passed = feed(17, 600); // 0 .. 9.6 s
    EXPECT_EQ(std::count(passed.begin(), passed.end(), true), 5);
    EXPECT_EQ(summaries(), QStringList{summary(signature, 6, 1)});
}

TEST_F(Aggregator, ForcedSummaryNeedsMoreThanFiveInTotalAndMayReportNoneSuppressed) {
    // Three records then a new window: the total is 4, too few for a summary.
    feed(3);
    clock.advanceMs(11000);
    EXPECT_TRUE(aggregator.shouldPassThrough(failure));
    EXPECT_TRUE(summaries().isEmpty()); // 4 in total

    feed(2);                            // total 6, second window holds 3
    EXPECT_TRUE(summaries().isEmpty()); // nothing held back yet
    clock.advanceMs(11000);
    EXPECT_TRUE(aggregator.shouldPassThrough(failure));
    // The second window held 3, none suppressed, and the total reached 6, so closing it gives a
    // (3, 0) summary.
    EXPECT_EQ(summaries(), QStringList{summary(signature, 3, 0)});
}

// Repeats of routine records are summarised as routine: only repeated
// warnings and failures give a warning.
TEST(AggregatorSummary, LevelFollowsTheRecordsItSummarises) {
    MockClock clock;
    LogCapture log;
    LogBurstAggregator aggregator(10s, 10s, 5);
    const std::pair<LogLevel, LogLevel> cases[] = {
        {LogLevel::FINE, LogLevel::INFO},
        {LogLevel::INFO, LogLevel::INFO},
        {LogLevel::WARNING, LogLevel::WARNING},
        {LogLevel::SEVERE, LogLevel::WARNING},
    };
    for (const auto& [level, summaryLevel] : cases) {
        const LogRecord record = burstRecord("KeepAlive recibido", "HttpServerService", level);
        // One aggregator serves all cases. Each level gives its own signature, so each case starts
        // a fresh count and its sixth record writes a summary.
        for (int i = 0; i < 6; ++i)
            aggregator.shouldPassThrough(record);
        const QString expected = summary(LogBurstAggregator::_signature(record), 6, 1);
        const auto found = std::find_if(log.records().begin(), log.records().end(),
                                        [&](const LogRecord& r) { return r.message == expected; });
        ASSERT_NE(found, log.records().end()) << level.name;
        EXPECT_EQ(found->level, summaryLevel) << level.name;
    }
}

TEST_F(Aggregator, PassThroughLoggersAreNeitherHeldBackNorCounted) {
    // These logger names always pass and create no state. The aggregator's own name is among them,
    // so its summaries are never held back.
    for (const char* name : {"DiagnosticsService", "UserAction", "LogBurstAggregator"}) {
        for (int i = 0; i < 20; ++i)
            EXPECT_TRUE(
                aggregator.shouldPassThrough(burstRecord("heartbeat", name, LogLevel::INFO)))
                << name;
    }
    EXPECT_TRUE(aggregator.burstStates().isEmpty());
    EXPECT_TRUE(summaries().isEmpty());
}

TEST(AggregatorSignature, NormalisesLongNumbersAndWhiteSpaceOnly) {
    struct Case {
        const char* message;
        const char* normalized;
    };
    // Digit runs of five or more that stand as whole words become <n>. "1234" stays, digits joined
    // to letters stay, and whitespace runs collapse and are trimmed. In "25000.50" the dot is a
    // word boundary, so only "25000" is replaced.
    const Case cases[] = {
        {"Máquina 12 sin respuesta", "Máquina 12 sin respuesta"},
        {"Crédito 1234 enviado", "Crédito 1234 enviado"},
        {"Crédito 123456 enviado", "Crédito <n> enviado"},
        {"id 12345, ref 9876543210", "id <n>, ref <n>"},
        {"  Error \t al\n\nenviar  ", "Error al enviar"},
        {"token abc123456 y 123456xyz", "token abc123456 y 123456xyz"},
        {"ip 192.168.10.20:8080", "ip 192.168.10.20:8080"},
        {"monto 25000.50", "monto <n>.50"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogBurstAggregator::_normalize(c.message), QString(c.normalized)) << c.message;

    // Long numbers are found by hand, exactly where the expression would find them.
    const QRegularExpression longNumber(QStringLiteral("\\b\\d{5,}\\b"));
    for (const char* message :
         {"POST api/v1/keepalive - {host: 127.0.0.1:41759}", "12345", "1234", "a12345", "12345a",
          "_12345", "12345_", "é12345ñ", "x 12345-67890.123456 y", "١٢٣٤٥ 00000", "(99999)"}) {
        QString expected = QString::fromUtf8(message);
        expected.replace(longNumber, QStringLiteral("<n>"));
        EXPECT_EQ(LogBurstAggregator::_normalize(QString::fromUtf8(message)), expected) << message;
    }
}

TEST(AggregatorSignature, RecordsAreCountedBySignature) {
    struct Case {
        LogRecord a;
        LogRecord b;
        bool same;
    };
    const Case cases[] = {
        {burstRecord("Crédito 123456 enviado"), burstRecord("Crédito   654321  enviado"), true},
        {burstRecord("Máquina 1234 caída"), burstRecord("Máquina 1235 caída"), false},
        {burstRecord("Fallo"), burstRecord("Fallo", "CreditSendingService", LogLevel::WARNING),
         false},
        {burstRecord("Fallo"), burstRecord("Fallo", "HttpServerService"), false},
        {burstRecord("Fallo", "A", LogLevel::SEVERE, "TimeoutError"),
         burstRecord("Fallo", "A", LogLevel::SEVERE, "DatabaseError"), false},
        {burstRecord("Fallo", "A", LogLevel::SEVERE, "TimeoutError"),
         burstRecord("Fallo", "A", LogLevel::SEVERE, "TimeoutError"), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LogBurstAggregator::_signature(c.a) == LogBurstAggregator::_signature(c.b),
                  c.same)
            << c.a.message.toStdString() << " / " << c.b.message.toStdString();
    }
    EXPECT_EQ(
        LogBurstAggregator::_signature(burstRecord("x", "A", LogLevel::SEVERE, "TimeoutError")),
        "SEVERE|A|TimeoutError|x");

    // Separate counts: five of each of two signatures all pass.
    MockClock clock;
    LogBurstAggregator aggregator(10s, 10s, 5);
    // Each of the two signatures counts its own five, so all ten records pass.
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(aggregator.shouldPassThrough(burstRecord("Fallo")));
        EXPECT_TRUE(aggregator.shouldPassThrough(burstRecord("Fallo", "HttpServerService")));
    }
    // The sixth CreditSendingService "Fallo" is held, even though ten records passed in all.
    EXPECT_FALSE(aggregator.shouldPassThrough(burstRecord("Fallo")));
}

// A flood of distinct messages (a peer varying its requests) cannot grow the
// signature table without end or get every burstRecord stored: once the table is
// full, new signatures of one level and logger share one state.
TEST_F(Aggregator, FloodOfDistinctMessagesIsBoundedInMemoryAndStore) {
    const int max = LogBurstAggregator::maxSignatures;
    int stored = 0;
    // Messages differ by i % 10000, all WARNING from HttpServerService, 1 ms apart.
    for (int i = 0; i < 5 * max; ++i) {
        stored +=
            aggregator.shouldPassThrough(burstRecord(QStringLiteral("petición %1").arg(i % 10000),
                                                     "HttpServerService", LogLevel::WARNING))
                ? 1
                : 0;
        clock.advanceMs(1);
    }
    // At most maxSignatures own states plus one shared state for the overflow.
    EXPECT_LE(aggregator.burstStates().size(), max + 1);
    // Once the table is full, new signatures share one state that passes only five. That gives
    // maxSignatures plus 5 stored in all.
    EXPECT_EQ(stored, max + 5);

    // Once a window has passed, idle signatures make room again, and a known
    // signature is still counted on its own.
    clock.advanceMs(11000);
    EXPECT_TRUE(aggregator.shouldPassThrough(burstRecord("nuevo", "HttpServerService")));
    EXPECT_LE(aggregator.burstStates().size(), max + 1);
    // feed uses the fixture's CreditSendingService record: its own five pass and the sixth is
    // held.
    EXPECT_EQ(feed(6), (std::vector<bool>{true, true, true, true, true, false}));
}
