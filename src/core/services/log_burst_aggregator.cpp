/*
 * Decides for each log record whether it reaches the store, by counting the records that share a
 * signature (level, logger, error type and normalised message) in fixed windows. shouldPassThrough
 * finds or creates the signature's state. When the window has expired, it writes a forced summary
 * and restarts the window. It then counts the record and passes it while the window count is
 * within maxPerWindow. Summaries are logged under "LogBurstAggregator", which isPassThroughLogger
 * exempts, so they are never counted themselves. The state map is kept bounded by dropping idle
 * entries and pooling overflow per level and logger.
 */
#include "core/services/log_burst_aggregator.h"

#include "core/platform/clock.h"
#include "core/platform/logger.h"

#include <QRegularExpression>

namespace {

// Records from these loggers are never counted or held back; for this aggregator's own name, that
// keeps its summaries out of the counts.
bool isPassThroughLogger(const QString& name) {
    return name == QLatin1String("LogBurstAggregator") ||
           name == QLatin1String("DiagnosticsService") || name == QLatin1String("UserAction");
}

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool isWordChar(QChar c) {
    // Only ASCII letters, digits and underscore count as word characters, so a digit run next to a
    // non-ASCII letter still counts as a whole word.
    return c.unicode() < 128 && (c.isLetterOrNumber() || c == u'_');
}

// What replacing "\b\d{5,}\b" by "<n>" does (ASCII digits and word
// characters), by hand: every request's log line carries a port number, so
// this runs for most records.
QString replaceLongNumbers(const QString& text) {
    QString result;
    result.reserve(text.size());
    const QStringView view(text);
    const qsizetype size = view.size();
    qsizetype copiedUpTo = 0;
    for (qsizetype i = 0; i < size;) {
        if (!isDigit(view[i])) {
            ++i;
            continue;
        }
        // The scan resumes at end, the first non-digit, so each digit run is examined once.
        qsizetype end = i;
        while (end < size && isDigit(view[end]))
            ++end;
        // Example: "port 54321," becomes "port <n>,", while "id_123456" and "1234" stay as they
        // are: the first touches a word character and the second has only four digits.
        const bool wholeWord =
            (i == 0 || !isWordChar(view[i - 1])) && (end == size || !isWordChar(view[end]));
        if (end - i >= 5 && wholeWord) {
            // The text between the previous replacement and this run is copied as a single slice.
            result += view.sliced(copiedUpTo, i - copiedUpTo);
            result += QStringLiteral("<n>");
            copiedUpTo = end;
        }
        i = end;
    }
    result += view.sliced(copiedUpTo);
    return result;
}

} // namespace

void LogBurstAggregator::_BurstState::reset(qint64 now) {
    windowStart = now;
    windowCount = 0;
}

LogBurstAggregator::LogBurstAggregator(std::chrono::milliseconds burstWindow,
                                       std::chrono::milliseconds summaryInterval, int maxPerWindow)
    : m_burstWindow(burstWindow)
    , m_summaryInterval(summaryInterval)
    , m_maxPerWindow(maxPerWindow) {}

QString LogBurstAggregator::_normalize(const QString& message) {
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    // Every record passes through here: run each expression only when the
    // message could match it.
    bool digitRun = false;
    bool irregularSpace = false;
    int digits = 0;
    for (qsizetype i = 0; i < message.size(); ++i) {
        const QChar c = message[i];
        // digits counts the current run of ASCII digits; five in a row sets digitRun even when
        // that run later proves not to be a whole word, and replaceLongNumbers then returns the
        // text unchanged.
        digits = (c >= u'0' && c <= u'9') ? digits + 1 : 0;
        digitRun = digitRun || digits >= 5;
        // Flags any whitespace other than a lone inner space, such as tabs, newlines, leading or
        // trailing spaces, or two in a row: "a  b" and " a" set it, "a b" does not.
        if (c.isSpace() &&
            (c != u' ' || i == 0 || i == message.size() - 1 || message[i + 1].isSpace()))
            irregularSpace = true;
    }
    QString text = message;
    if (digitRun)
        text = replaceLongNumbers(text);
    if (irregularSpace) {
        text.replace(whiteSpace, QStringLiteral(" "));
        text = text.trimmed();
    }
    return text;
}

QString LogBurstAggregator::_signature(const LogRecord& record) {
    // A record with no error leaves this slot empty, so the "|" separators still line up.
    const QString errorType = record.error ? record.error->typeName : QString();
    const QString message = _normalize(record.message);
    // Built in one string: this runs for every record.
    const QLatin1StringView level(record.level.name);
    QString signature;
    signature.reserve(level.size() + record.loggerName.size() + errorType.size() + message.size() +
                      3);
    signature += level;
    signature += QLatin1Char('|');
    signature += record.loggerName;
    signature += QLatin1Char('|');
    signature += errorType;
    signature += QLatin1Char('|');
    signature += message;
    return signature;
}

bool LogBurstAggregator::shouldPassThrough(const LogRecord& record) {
    if (isPassThroughLogger(record.loggerName))
        return true;
    const qint64 now = Clock::msecsSinceEpoch();
    const auto it = stateFor(_signature(record), record, now);
    const QString& signature = it.key();
    _BurstState& state = it.value();
    // The window is checked before counting, so a record arriving after the window has expired
    // starts a new window and counts as its first record.
    if (now - state.windowStart > m_burstWindow.count()) {
        // The forced summary reports the old window's count before reset clears it; it is written
        // only if this signature's total has ever exceeded maxPerWindow.
        _emitSummaryIfNeeded(signature, state, now, true);
        state.reset(now);
    }
    ++state.totalCount;
    ++state.windowCount;
    // Example with maxPerWindow 3: records 1 to 3 of a window pass, and the fourth and later are
    // held back until the window expires.
    const bool pass = state.windowCount <= m_maxPerWindow;
    _emitSummaryIfNeeded(signature, state, now);
    return pass;
}

QHash<QString, LogBurstAggregator::_BurstState>::iterator
LogBurstAggregator::stateFor(const QString& signature, const LogRecord& record, qint64 now) {
    auto it = m_burstStates.find(signature);
    if (it != m_burstStates.end())
        return it;
    // Idle states are dropped only when the map is full, and dropIdle itself acts at most once per
    // window.
    if (m_burstStates.size() >= maxSignatures)
        dropIdle(now);
    const bool routine = record.level.value < LogLevel::WARNING.value;
    if (m_burstStates.size() < maxSignatures)
        return m_burstStates.insert(signature, _BurstState{now, 0, 0, 0, routine});
    // Overflow key, such as "WARNING|Net|<otros mensajes>"; every new signature of that level and
    // logger shares its counts, and the map can grow past maxSignatures by one such key per level
    // and logger.
    const QString shared = QString(QLatin1StringView(record.level.name)) + QLatin1Char('|') +
                           record.loggerName + QStringLiteral("|<otros mensajes>");
    it = m_burstStates.find(shared);
    if (it == m_burstStates.end())
        it = m_burstStates.insert(shared, _BurstState{now, 0, 0, 0, routine});
    return it;
}

void LogBurstAggregator::dropIdle(qint64 now) {
    // An m_lastDropAt of 0 means no sweep has happened yet, so the first call always sweeps.
    if (m_lastDropAt != 0 && now - m_lastDropAt < m_burstWindow.count())
        return;
    m_lastDropAt = now;
    // A burst was already summarised by its first held-back record; only the
    // forced summary of its last window is lost with it.
    m_burstStates.removeIf([this, now](const auto& entry) {
        // This is the same expiry test that shouldPassThrough uses: the state's window started
        // more than burstWindow ago.
        return now - entry.value().windowStart > m_burstWindow.count();
    });
}

void LogBurstAggregator::_emitSummaryIfNeeded(const QString& signature, _BurstState& state,
                                              qint64 now, bool force) {
    if (state.totalCount <= m_maxPerWindow)
        return;
    // Non-forced summaries are spaced at least summaryInterval apart; a lastSummaryAt of 0 lets
    // the first one through.
    if (!force && now - state.lastSummaryAt < m_summaryInterval.count())
        return;
    // Example with maxPerWindow 3 and windowCount 7: suppressed is 4, and the summary reports the
    // count so far in this window.
    const int suppressed =
        state.windowCount > m_maxPerWindow ? state.windowCount - m_maxPerWindow : 0;
    if (suppressed == 0 && !force)
        return;
    // This is set before logging, so the next summary is still spaced out even if the logger
    // throws.
    state.lastSummaryAt = now;
    try {
        // Written while the listener handles the current record: the logger
        // queues it and delivers it once the listener has returned.
        const auto windowSeconds =
            std::chrono::duration_cast<std::chrono::seconds>(m_burstWindow).count();
        // Any exception from the logger is swallowed, so the decision for the current record is
        // still returned.
        Logger::get(QStringLiteral("LogBurstAggregator"))
            .log(state.routine ? LogLevel::INFO : LogLevel::WARNING,
                 QStringLiteral("Ráfaga detectada: \"") + signature +
                     QStringLiteral("\" repetido ") + QString::number(state.windowCount) +
                     QStringLiteral(" veces en ~") + QString::number(windowSeconds) +
                     QStringLiteral("s (mostrando ") + QString::number(m_maxPerWindow) +
                     QStringLiteral(", suprimidos ") + QString::number(suppressed) +
                     QStringLiteral(")."));
    } catch (...) {
    }
}
