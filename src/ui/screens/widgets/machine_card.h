#pragma once

#include "core/models/machine.h"
#include "core/platform/json.h"

#include <QVariantAnimation>
#include <QWidget>
#include <optional>
#include <vector>

class ConnectionStatusIndicator;
class QLabel;

// The home screen's tile for one configured machine: its number, picture,
// name, the firmware its board last reported and whether it is connected.
// A tap, or Enter or Space while it has the focus, opens the machine screen
// for it, except while the first connection check runs.
class MachineCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int cardWidth = 300;

    explicit MachineCard(Machine machine, QWidget* parent = nullptr);

    const Machine& machine() const { return m_machine; }
    bool isChecking() const { return m_checking; }
    const std::optional<QString>& firmwareVersion() const { return m_firmwareVersion; }
    // Opens the machine screen for it, as a tap does (not while checking).
    void open();
    // The firmware from the keep-alive rows (newest first): the row of its
    // address, else of its number. The screen reads them once for all cards.
    void showKeepAlives(const std::vector<Json>& rows);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _handleCardTap();
    void _setChecking(bool checking);
    void _setHovered(bool hovered);

    Machine m_machine;
    bool m_hovered = false;
    bool m_checking = true;
    std::optional<QString> m_firmwareVersion;
    QVariantAnimation m_borderAnimation;
    qreal m_borderStrength = 0;
    QLabel* m_firmwareLabel = nullptr;
    ConnectionStatusIndicator* m_indicator = nullptr;
};
