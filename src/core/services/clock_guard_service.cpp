/*
 * Checks the PC clock against the cloud backend's audit-time answer and publishes a block state
 * with texts for display. start runs one awaited check, then a timer runs checkNow every
 * checkPeriod. A check either compares the clocks and decides at once, or, when the answer is
 * missing or unusable, falls back to the last stored agreement time. A recent agreement tolerates
 * the outage; otherwise a connection block is set. A clock block is cleared only by a later check
 * that finds the clocks agree. Setters go through assign, so each signal fires only on a real
 * change.
 */
#include "core/services/clock_guard_service.h"

#include "core/platform/async.h"
#include "core/platform/clock.h"
#include "core/platform/service_registry.h"
#include "core/platform/settings_store.h"
#include "core/platform/text_format.h"
#include "core/services/cloud_api.h"

#include <QPointer>
#include <QTimer>
#include <cmath>

namespace {

using std::chrono::milliseconds;

// The "5 minutos" in this text is written out by hand and does not follow maxSkew.
const QString clockBlockMessage = QStringLiteral(
    "La fecha u hora de esta PC no coincide con el servidor (diferencia mayor a 5 minutos).\n\n"
    "Corrija la fecha y hora en Windows (zona República Dominicana) y pulse Reintentar. La "
    "aplicación no operará hasta entonces.");
const QString noConnectionReason =
    QStringLiteral("Sin conexión para validar la hora del servidor.");
const QString invalidAnswerReason = QStringLiteral("Respuesta inválida del servidor de hora.");
const QString unknownText = QStringLiteral("—");

// The widest span a backend instant may take (100 million days either side of 1970).
constexpr double maxUnixMs = 8.64e15;

QString connectionBlockMessage(const QString& reason) {
    return reason + QStringLiteral("\n\nSe requiere conexión al servidor al menos cada ") +
           QString::number(ClockGuardService::maxTimeWithoutCheck.count()) +
           QStringLiteral(" minutos para confirmar que la fecha de esta PC es correcta.\n\n"
                          "Verifique internet y pulse Reintentar.");
}

QDateTime fromUnixMs(double ms) {
    // Written as a negated comparison so NaN fails too (NaN compares false), and infinities exceed
    // the bound; both throw instead of being cast to qint64.
    if (!(std::fabs(ms) <= maxUnixMs))
        throw AppError(QStringLiteral("Hora del servidor fuera de rango"));
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), Qt::UTC);
}

// Returns whether the field changed, so callers emit the notify signal only when it did.
template <typename T> bool assign(T& field, const T& value) {
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

ClockGuardService::ClockGuardService(QObject* parent)
    : QObject(parent) {}

ClockGuardService::~ClockGuardService() = default;

ClockGuardService* ClockGuardService::to() {
    return ServiceRegistry::find<ClockGuardService>();
}

QCoro::Task<void> ClockGuardService::start() {
    // m_started is set before the first await, so a second call made during the first check
    // returns at once.
    if (m_started)
        co_return;
    m_started = true;
    QPointer<ClockGuardService> self(this);
    co_await checkNow();
    // The object may be destroyed while the check is awaited; the guard keeps members from being
    // touched afterwards.
    if (!self)
        co_return;
    // Deleting a null pointer does nothing on the first start.
    delete m_timer;
    m_timer = new QTimer(this);
    // The timer's checks are not awaited; one that overlaps a running check stops at the
    // m_isChecking guard.
    connect(m_timer, &QTimer::timeout, this, [this] { Async::fireAndForget(checkNow()); });
    m_timer->start(Async::scaled(checkPeriod));
}

QCoro::Task<void> ClockGuardService::checkNow() {
    if (m_isChecking)
        co_return;
    setIsChecking(true);
    QPointer<ClockGuardService> self(this);
    std::optional<HttpResponse> response;
    try {
        // Any exception from send, such as a timeout, no response or a missing deployment value,
        // leaves response empty and is handled as noConnectionReason.
        response = co_await CloudApi::send(CloudEndpoints::auditTime);
    } catch (...) {
        // No answer (or no backend configured): decided below like any lost connection.
    }
    // When the object is gone, the check returns without resetting isChecking.
    if (!self)
        co_return;
    const auto failure = response ? _compareWithServer(*response) : noConnectionReason;
    if (failure)
        _handleNetworkFailure(*failure);
    setIsChecking(false);
}

std::optional<QString> ClockGuardService::_compareWithServer(const HttpResponse& response) {
    try {
        // A non-200 status is a failure reason, so it gets the same grace period as a lost
        // connection.
        if (response.status != 200)
            return QStringLiteral("No se pudo validar la hora (HTTP %1).").arg(response.status);
        const auto server = _parseServerUtc(CloudApi::decodeObject(response.body));
        if (!server)
            return invalidAnswerReason;
        const QDateTime pc = Clock::nowUtc();
        // The absolute value counts a PC ahead or behind alike; the displayed seconds truncate, so
        // 1999 ms shows as "1 s".
        const qint64 skewMs = std::abs(pc.msecsTo(*server));
        _setTimeTexts(_format(pc), _format(*server), _formatSkew(skewMs / 1000));
        // Exactly maxSkew (300000 ms) still passes, and 300001 ms blocks. A blocking check does
        // not store a new agreement time.
        if (milliseconds(skewMs) > maxSkew) {
            _setBlocked(clockBlockMessage, clockBlockTitle);
        } else {
            // The PC time of this agreement is what _handleNetworkFailure later measures the
            // outage from.
            SettingsStore::setString(lastOkKey, TextFormat::isoUtc(pc));
            _clearBlocked();
        }
        return std::nullopt;
    } catch (...) {
        // Parse errors from decodeObject and range errors from fromUnixMs both end up here as a
        // lost connection.
        return noConnectionReason;
    }
}

void ClockGuardService::_handleNetworkFailure(const QString& reason) {
    const QDateTime now = Clock::nowUtc();
    const auto lastOk = _lastOkUtc();
    // A recent agreement tolerates a short outage; a clock found wrong stays blocked.
    if (lastOk && milliseconds(lastOk->msecsTo(now)) <= maxTimeWithoutCheck) {
        // Only a connection block is cleared here; a clock block stays.
        if (!(m_isBlocked && m_blockTitle == clockBlockTitle))
            _clearBlocked();
        return;
    }
    _setTimeTexts(_format(now), unknownText, unknownText);
    _setBlocked(connectionBlockMessage(reason), connectionBlockTitle);
}

std::optional<QDateTime> ClockGuardService::_lastOkUtc() const {
    try {
        // Text with no zone gets a Z and is read as UTC; the second parse takes the text exactly
        // as stored.
        const QString text = SettingsStore::getString(lastOkKey).value_or(QString()).trimmed();
        if (text.isEmpty())
            return std::nullopt;
        // Stored with Z; a text without zone is read as UTC too.
        if (const auto withoutZone = TextFormat::parseIso(text + QLatin1Char('Z')))
            return withoutZone->toUTC();
        if (const auto withZone = TextFormat::parseIso(text))
            return withZone->toUTC();
    } catch (...) {
        // An unreadable store counts as no agreement known.
    }
    return std::nullopt;
}

std::optional<QDateTime> ClockGuardService::_parseServerUtc(const Json& answer) {
    // unixMs takes precedence over utcNow and is truncated toward zero before the range check. A
    // utcNow that does not parse gives none.
    const auto unixMs = answer.find("unixMs");
    if (unixMs != answer.end() && unixMs->is_number())
        return fromUnixMs(std::trunc(unixMs->get<double>()));
    const auto utcNow = answer.find("utcNow");
    if (utcNow != answer.end() && utcNow->is_string()) {
        if (const auto time = TextFormat::parseIso(fromStd(utcNow->get<std::string>())))
            return time->toUTC();
    }
    return std::nullopt;
}

QString ClockGuardService::_format(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// seconds and minutes are both totals: 45 gives "45 s", 150 gives "2 min", 3725 gives hours 1 and
// minutes 62, so "1 h 2 min".
QString ClockGuardService::_formatSkew(qint64 seconds) {
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60;
    if (hours == 0 && minutes == 0)
        return QStringLiteral("%1 s").arg(seconds);
    if (hours == 0)
        return QStringLiteral("%1 min").arg(minutes);
    return QStringLiteral("%1 h %2 min").arg(hours).arg(minutes - 60 * hours);
}

void ClockGuardService::_setBlocked(const QString& message, const QString& title) {
    // Title and message are set before the flag, so listeners of isBlockedChanged read the new
    // texts.
    setBlockTitle(title);
    setBlockMessage(message);
    setIsBlocked(true);
}

void ClockGuardService::_clearBlocked() {
    setIsBlocked(false);
    setBlockTitle(QString());
    setBlockMessage(QString());
}

void ClockGuardService::_setTimeTexts(const QString& pc, const QString& server,
                                      const QString& skew) {
    if (assign(m_pcTimeText, pc))
        emit pcTimeTextChanged(m_pcTimeText);
    if (assign(m_serverTimeText, server))
        emit serverTimeTextChanged(m_serverTimeText);
    if (assign(m_skewText, skew))
        emit skewTextChanged(m_skewText);
}

void ClockGuardService::setIsBlocked(bool value) {
    if (assign(m_isBlocked, value))
        emit isBlockedChanged(m_isBlocked);
}

void ClockGuardService::setIsChecking(bool value) {
    if (assign(m_isChecking, value))
        emit isCheckingChanged(m_isChecking);
}

void ClockGuardService::setBlockTitle(const QString& value) {
    if (assign(m_blockTitle, value))
        emit blockTitleChanged(m_blockTitle);
}

void ClockGuardService::setBlockMessage(const QString& value) {
    if (assign(m_blockMessage, value))
        emit blockMessageChanged(m_blockMessage);
}
