#pragma once

#include "core/models/machine.h"
#include "core/models/machine_figures.h"
#include "core/platform/json.h"

#include <QAbstractButton>
#include <QVariantAnimation>
#include <optional>
#include <vector>

class ConnectionStatusIndicator;
class QLabel;
class QLayout;

// The home screen's tile for one configured machine: its number, picture,
// name, what it sold and paid today with a badge for the prizes it still
// owes, the firmware its board last reported and whether it is connected.
// A button: a tap, or Enter or Space while it has the focus, opens the
// machine screen for it, except while the first connection check runs.
class MachineCard : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int cardWidth = 300;

    explicit MachineCard(Machine machine, QWidget* parent = nullptr);

    const Machine& machine() const { return m_machine; }
    bool isChecking() const { return m_checking; }
    const std::optional<QString>& firmwareVersion() const { return m_firmwareVersion; }
    // The machineId of the keep-alive row its figures and firmware come from;
    // none until its board has reported.
    const std::optional<QString>& boardMachineId() const { return m_boardMachineId; }
    const MachineFigures& figures() const { return m_figures; }
    // Opens the machine screen for it, as a tap does (not while checking).
    void open();
    // The keep-alive rows (newest first) give the card its board: the row of
    // its address, else of its number. The screen reads them once for all cards.
    void showKeepAlives(const std::vector<Json>& rows);
    void showFigures(const MachineFigures& figures);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLayout* buildTopRow();
    QWidget* buildFiguresRow();
    QLayout* buildStatusRow();
    void _handleCardTap();
    void _setChecking(bool checking);
    void _setHovered(bool hovered);

    Machine m_machine;
    bool m_hovered = false;
    bool m_checking = true;
    std::optional<QString> m_firmwareVersion;
    std::optional<QString> m_boardMachineId;
    MachineFigures m_figures;
    QVariantAnimation m_borderAnimation;
    qreal m_borderStrength = 0;
    QLabel* m_badge = nullptr;
    QLabel* m_soldLabel = nullptr;
    QLabel* m_paidLabel = nullptr;
    QLabel* m_firmwareLabel = nullptr;
    ConnectionStatusIndicator* m_indicator = nullptr;
};
