#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

class QLabel;

// The status mark of a machine card: for its first minute it shows whether
// the board answered a direct connection attempt, from then on whether the
// board's keep-alives are recent.
class ConnectionStatusIndicator : public QWidget {
    Q_OBJECT
public:
    // Where the indicator learns about a board: ConnectionStatusHelper,
    // unless a test puts its own checks in place. Neither throws.
    struct Checks {
        // Whether the board at the (non-empty) address accepts a connection.
        std::function<QCoro::Task<bool>(QString ip)> ping;
        // Whether the board sent a recent keep-alive.
        std::function<bool(const QString& machineId, const std::optional<QString>& ip)> isConnected;
    };
    static Checks defaultChecks();
    // Used by every indicator created afterwards.
    static void setChecks(Checks checks);

    static constexpr std::chrono::seconds initialPeriod{60};
    static constexpr std::chrono::seconds keepAlivePeriod{5};

    ConnectionStatusIndicator(QString machineId, std::optional<QString> ip, int size,
                              std::function<void(bool)> onCheckingChanged,
                              QWidget* parent = nullptr);

    bool isConnected() const { return m_connected; }
    bool keepAliveChecksOn() const { return m_keepAliveChecks; }

private:
    static QCoro::Task<void> _resetAndCheckConnection(QPointer<ConnectionStatusIndicator> self);
    void _checkConnectionStatus();
    void _startInitialCheckTimer();
    void _setConnected(bool connected);

    QString m_machineId;
    std::optional<QString> m_ip;
    std::function<void(bool)> m_onCheckingChanged;
    Checks m_checks;
    bool m_connected = true;
    bool m_keepAliveChecks = false;
    QTimer m_initialTimer;
    QTimer m_periodicTimer;
    QWidget* m_mark;
    QLabel* m_label;
};
