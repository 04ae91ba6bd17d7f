#pragma once

#include "core/platform/http_client.h"
#include "core/platform/json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

class QTimer;

// Refuses operation while the PC clock disagrees with the cloud backend's by
// more than five minutes, or while no check has succeeded for an hour: every
// stored transaction carries the PC's time. One instance, registered at
// start-up; the block overlay and the transaction sync read its values.
class ClockGuardService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isBlocked READ isBlocked NOTIFY isBlockedChanged)
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY isCheckingChanged)
    Q_PROPERTY(QString blockTitle READ blockTitle NOTIFY blockTitleChanged)
    Q_PROPERTY(QString blockMessage READ blockMessage NOTIFY blockMessageChanged)
    Q_PROPERTY(QString pcTimeText READ pcTimeText NOTIFY pcTimeTextChanged)
    Q_PROPERTY(QString serverTimeText READ serverTimeText NOTIFY serverTimeTextChanged)
    Q_PROPERTY(QString skewText READ skewText NOTIFY skewTextChanged)

public:
    static constexpr std::chrono::seconds checkPeriod{600};
    static constexpr std::chrono::seconds maxSkew{300};
    static constexpr std::chrono::minutes maxTimeWithoutCheck{60};
    static inline const QString lastOkKey = QStringLiteral("clock_guard_last_ok_utc");
    static inline const QString clockBlockTitle = QStringLiteral("Fecha/hora incorrecta");
    static inline const QString connectionBlockTitle = QStringLiteral("No se pudo validar la hora");

    explicit ClockGuardService(QObject* parent = nullptr);
    // Destroying the controller cancels its timer.
    ~ClockGuardService() override;

    // The registered instance, or none before start-up registered it.
    static ClockGuardService* to();

    // First call only: one check (awaited), then one every checkPeriod.
    QCoro::Task<void> start();
    // One check; returns at once when one is running. Never fails.
    QCoro::Task<void> checkNow();

    bool isBlocked() const { return m_isBlocked; }
    bool isChecking() const { return m_isChecking; }
    QString blockTitle() const { return m_blockTitle; }
    QString blockMessage() const { return m_blockMessage; }
    QString pcTimeText() const { return m_pcTimeText; }
    QString serverTimeText() const { return m_serverTimeText; }
    QString skewText() const { return m_skewText; }

    // Local time as 2024-05-01 14:03:27.
    static QString _format(const QDateTime& time);
    // 45 s, 2 min, 1 h 2 min (parts truncated).
    static QString _formatSkew(qint64 seconds);
    // The server instant of an audit-time answer (unixMs, else utcNow), or
    // none; throws AppError for an instant out of range.
    static std::optional<QDateTime> _parseServerUtc(const Json& answer);

signals:
    void isBlockedChanged(bool isBlocked);
    void isCheckingChanged(bool isChecking);
    void blockTitleChanged(const QString& blockTitle);
    void blockMessageChanged(const QString& blockMessage);
    void pcTimeTextChanged(const QString& pcTimeText);
    void serverTimeTextChanged(const QString& serverTimeText);
    void skewTextChanged(const QString& skewText);

private:
    // Compares the clocks; the failure reason when the answer is not usable.
    std::optional<QString> _compareWithServer(const HttpResponse& response);
    void _handleNetworkFailure(const QString& reason);
    std::optional<QDateTime> _lastOkUtc() const;
    void _setBlocked(const QString& message, const QString& title);
    void _clearBlocked();
    void _setTimeTexts(const QString& pc, const QString& server, const QString& skew);

    void setIsBlocked(bool value);
    void setIsChecking(bool value);
    void setBlockTitle(const QString& value);
    void setBlockMessage(const QString& value);

    QTimer* m_timer = nullptr;
    bool m_started = false;
    bool m_isBlocked = false;
    bool m_isChecking = false;
    QString m_blockTitle;
    QString m_blockMessage;
    QString m_pcTimeText;
    QString m_serverTimeText;
    QString m_skewText;
};
