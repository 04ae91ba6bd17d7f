#pragma once

#include "core/models/system_info.h"
#include "core/utils/local_network_address.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <optional>
#include <vector>

class QColor;
class QComboBox;
class QLabel;

// Whether the program is up, when it was asked, and the address announced
// to the boards with the choice of it.
class SystemInfoPanel : public QFrame {
    Q_OBJECT
public:
    explicit SystemInfoPanel(QWidget* parent = nullptr);

    void showInfo(const SystemInfo& info);
    // Reads the interfaces and the chosen address again.
    void loadLocalIp();

    QString effectiveIpText() const { return m_effectiveIp; }
    bool preferredIpMissing() const { return m_missing; }

signals:
    void messageRequested(const QString& text, const QColor& colour, int durationMs);

private:
    QCoro::Task<void> _onPreferredIpChanged(std::optional<QString> address);
    void _redraw();
    void _redrawInterfaces();

    SystemInfo m_info;
    QString m_effectiveIp = QStringLiteral("N/A");
    std::vector<LocalNetworkAddress> m_interfaces;
    std::optional<QString> m_preferredIp;
    bool m_missing = false;

    QLabel* m_initialized = nullptr;
    QLabel* m_timestamp = nullptr;
    QLabel* m_effectiveIpLabel = nullptr;
    QLabel* m_missingNote = nullptr;
    QLabel* m_noInterfaces = nullptr;
    QComboBox* m_interfaceBox = nullptr;
};
