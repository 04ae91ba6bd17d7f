#include "core/services/log_burst_aggregator.h"

#include "core/platform/clock.h"
#include "core/platform/logger.h"

#include <QRegularExpression>

namespace {

bool isPassThroughLogger(const QString& name) {
    return name == QLatin1String("LogBurstAggregator") ||
           name == QLatin1String("DiagnosticsService") || name == QLatin1String("UserAction");
}

} // namespace

void LogBurstAggregator::_BurstState::reset(const QDateTime& now) {
    windowStart = now;
    windowCount = 0;
}

LogBurstAggregator::LogBurstAggregator(std::chrono::milliseconds burstWindow,
                                       std::chrono::milliseconds summaryInterval, int maxPerWindow)
    : m_burstWindow(burstWindow)
    , m_summaryInterval(summaryInterval)
    , m_maxPerWindow(maxPerWindow) {}

QString LogBurstAggregator::_normalize(const QString& message) {
    static const QRegularExpression longNumber(QStringLiteral("\\b\\d{5,}\\b"));
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    QString text = message;
    text.replace(longNumber, QStringLiteral("<n>"));
    text.replace(whiteSpace, QStringLiteral(" "));
    return text.trimmed();
}

QString LogBurstAggregator::_signature(const LogRecord& record) {
    const QString errorType = record.error ? record.error->typeName : QString();
    return record.level.nameText() + QLatin1Char('|') + record.loggerName + QLatin1Char('|') +
           errorType + QLatin1Char('|') + _normalize(record.message);
}

bool LogBurstAggregator::shouldPassThrough(const LogRecord& record) {
    if (isPassThroughLogger(record.loggerName))
        return true;
    const QString signature = _signature(record);
    const QDateTime now = Clock::now();
    auto it = m_burstStates.find(signature);
    if (it == m_burstStates.end())
        it = m_burstStates.insert(signature,
                                  _BurstState{now, QDateTime::fromMSecsSinceEpoch(0), 0, 0});
    _BurstState& state = it.value();
    if (state.windowStart.msecsTo(now) > m_burstWindow.count()) {
        _emitSummaryIfNeeded(signature, state, now, true);
        state.reset(now);
    }
    ++state.totalCount;
    ++state.windowCount;
    const bool pass = state.windowCount <= m_maxPerWindow;
    _emitSummaryIfNeeded(signature, state, now);
    return pass;
}

void LogBurstAggregator::_emitSummaryIfNeeded(const QString& signature, _BurstState& state,
                                              const QDateTime& now, bool force) {
    if (state.totalCount <= m_maxPerWindow)
        return;
    if (!force && state.lastSummaryAt.msecsTo(now) < m_summaryInterval.count())
        return;
    const int suppressed =
        state.windowCount > m_maxPerWindow ? state.windowCount - m_maxPerWindow : 0;
    if (suppressed == 0 && !force)
        return;
    state.lastSummaryAt = now;
    try {
        // Written while the listener handles the current record: the logger
        // queues it and delivers it once the listener has returned.
        const auto windowSeconds =
            std::chrono::duration_cast<std::chrono::seconds>(m_burstWindow).count();
        Logger::get(QStringLiteral("LogBurstAggregator"))
            .warning(QStringLiteral("Ráfaga detectada: \"") + signature +
                     QStringLiteral("\" repetido ") + QString::number(state.windowCount) +
                     QStringLiteral(" veces en ~") + QString::number(windowSeconds) +
                     QStringLiteral("s (mostrando ") + QString::number(m_maxPerWindow) +
                     QStringLiteral(", suprimidos ") + QString::number(suppressed) +
                     QStringLiteral(")."));
    } catch (...) {
    }
}
