/*
 * Shows a machine's link state as a painted round mark and a coloured "Conectada"/"Desconectada"
 * label. Each indicator copies a process-wide set of checks when constructed; setChecks replaces
 * that set for indicators built later. The constructor starts a ping whose result is shown, with
 * onCheckingChanged told when it starts and ends. The ping then arms a one-shot timer. When that
 * timer fires, keep-alive mode turns on and isConnected is queried at once and then on a repeating
 * timer.
 */
#include "ui/widgets/connection_status_indicator.h"

#include "core/platform/async.h"
#include "core/utils/connection_status_helper.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

ConnectionStatusIndicator::Checks& installedChecks() {
    // Built from defaultChecks on first use and shared by the whole process.
    static ConnectionStatusIndicator::Checks checks = ConnectionStatusIndicator::defaultChecks();
    return checks;
}

// The round mark: a white check on green or a white cross on red.
class StatusMark : public QWidget {
public:
    StatusMark(int size, QWidget* parent)
        : QWidget(parent) {
        setFixedSize(size, size);
    }

    void setConnected(bool connected) {
        m_connected = connected;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The circle is inset by half the pen width so the 2-unit border stays inside: at size 24
        // the circle spans 1 to 23.
        const qreal border = 2;
        const QRectF circle =
            QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        painter.setPen(QPen(Theme::onPrimary(), border));
        painter.setBrush(m_connected ? Theme::success() : Theme::error());
        painter.drawEllipse(circle);

        // Drawn on a 24-unit grid inside the circle.
        painter.translate(circle.topLeft());
        painter.scale(circle.width() / 24.0, circle.height() / 24.0);
        painter.setPen(QPen(Theme::onPrimary(), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        if (m_connected) {
            // The check's three points on the 24-unit grid; the cross below uses two diagonals
            // from 8 to 16.
            const QPointF check[] = {{6.5, 12.5}, {10.5, 16.5}, {17.5, 8.5}};
            painter.drawPolyline(check, 3);
        } else {
            painter.drawLine(QPointF(8, 8), QPointF(16, 16));
            painter.drawLine(QPointF(16, 8), QPointF(8, 16));
        }
    }

private:
    // Starts as connected, matching the constructor's first state.
    bool m_connected = true;
};

} // namespace

ConnectionStatusIndicator::Checks ConnectionStatusIndicator::defaultChecks() {
    // The ping is wrapped so it takes its QString by value; isConnected is passed as it is.
    return {[](QString ip) { return ConnectionStatusHelper::pingMachine(std::move(ip)); },
            ConnectionStatusHelper::isMachineConnected};
}

void ConnectionStatusIndicator::setChecks(Checks checks) {
    // Indicators already built keep the checks they copied.
    installedChecks() = std::move(checks);
}

ConnectionStatusIndicator::ConnectionStatusIndicator(QString machineId, std::optional<QString> ip,
                                                     int size,
                                                     std::function<void(bool)> onCheckingChanged,
                                                     QWidget* parent)
    : QWidget(parent)
    , m_machineId(std::move(machineId))
    , m_ip(std::move(ip))
    , m_onCheckingChanged(std::move(onCheckingChanged))
    , m_checks(installedChecks())
    , m_mark(new StatusMark(size, this))
    , m_label(new QLabel(this)) {
    setObjectName(QStringLiteral("connectionStatusIndicator"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_mark);
    m_label->setObjectName(QStringLiteral("connectionStatusText"));
    m_label->setFont(Theme::bodyFont(18, QFont::DemiBold));
    row->addWidget(m_label);
    // Shown as connected until the first ping answers.
    _setConnected(true);

    m_initialTimer.setSingleShot(true);
    connect(&m_initialTimer, &QTimer::timeout, this, [this] {
        // Keep-alive is turned on before the first check, which would otherwise be skipped.
        m_keepAliveChecks = true;
        _checkConnectionStatus();
        m_periodicTimer.start(Async::scaled(keepAlivePeriod));
    });
    connect(&m_periodicTimer, &QTimer::timeout, this,
            &ConnectionStatusIndicator::_checkConnectionStatus);

    // Runs the first ping from the constructor through a QPointer to this indicator.
    Async::fireAndForget(_resetAndCheckConnection(this));
}

QCoro::Task<void>
ConnectionStatusIndicator::_resetAndCheckConnection(QPointer<ConnectionStatusIndicator> self) {
    // Both timers stop, so no keep-alive check runs during the ping.
    self->m_initialTimer.stop();
    self->m_periodicTimer.stop();
    if (self->m_onCheckingChanged)
        self->m_onCheckingChanged(true);
    bool connected = false;
    // A copy lives in this frame: the indicator may go while the attempt runs.
    const auto ping = self->m_checks.ping;
    // With no ping, no IP or an empty IP, nothing is awaited and the indicator shows disconnected.
    if (ping && self->m_ip && !self->m_ip->isEmpty())
        connected = co_await ping(*self->m_ip);
    // If the indicator was destroyed during the ping, nothing more is done.
    if (!self)
        co_return;
    // Keep-alive stays off until the initial timer fires again.
    self->m_keepAliveChecks = false;
    self->_setConnected(connected);
    if (self->m_onCheckingChanged)
        self->m_onCheckingChanged(false);
    self->_startInitialCheckTimer();
}

void ConnectionStatusIndicator::_startInitialCheckTimer() {
    m_initialTimer.start(Async::scaled(initialPeriod));
}

void ConnectionStatusIndicator::_checkConnectionStatus() {
    // Outside keep-alive mode a tick does nothing; a missing isConnected check counts as
    // disconnected.
    if (m_keepAliveChecks)
        _setConnected(m_checks.isConnected && m_checks.isConnected(m_machineId, m_ip));
}

void ConnectionStatusIndicator::_setConnected(bool connected) {
    m_connected = connected;
    // m_mark is always the StatusMark created in the constructor, so the cast holds.
    static_cast<StatusMark*>(m_mark)->setConnected(connected);
    m_label->setText(connected ? QStringLiteral("Conectada") : QStringLiteral("Desconectada"));
    // The label colour follows the same success or error colour as the mark.
    Theme::setTextColour(m_label, connected ? Theme::success() : Theme::error());
}
