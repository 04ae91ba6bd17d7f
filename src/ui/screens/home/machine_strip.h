#pragma once

#include "core/models/machine.h"
#include "core/platform/one_at_a_time.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <vector>

class MachineCard;
class MachineFiguresWatch;
class QAbstractButton;
class QScrollArea;
class QVariantAnimation;

// One card per configured machine in a row that scrolls sideways: by the
// arrows (shown when the cards do not all fit), the wheel and the keyboard.
// Tab reaches one card, the arrow keys the others. The cards show the
// firmware of their board's latest keep-alive and their board's figures,
// kept current as credits and prizes change.
class MachineStrip : public QWidget {
    Q_OBJECT
public:
    // The width one card takes with its margins.
    static constexpr int cardSlotWidth = 320;

    explicit MachineStrip(QWidget* parent = nullptr);

    // Adds the cards, in the given order.
    void setMachines(std::vector<Machine> machines);
    // Whether the arrows show (the cards do not all fit).
    bool overflows() const { return m_overflows; }
    // Opens the card in that place, counted from 1; no card there, nothing.
    void openCard(int position);
    // Puts the focus on the card Tab reaches; false when there is none.
    bool focusTabStop();
    const std::vector<MachineCard*>& cards() const { return m_cardWidgets; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QAbstractButton* buildArrow(const char* name, const QIcon& icon, const QString& tip);
    void buildScrollArea();
    void _updateArrows();
    void _scrollBy(int distance);
    void _scrollByWheel(const QWheelEvent* wheel);
    // The card that Tab reaches in the strip; the others are reached with
    // the arrow keys.
    void _makeTabStop(int index);
    void _focusCard(int index);
    bool _handleCardKey(int index, int key);
    QCoro::Task<void> _readKeepAlives();
    void _showFigures();

    std::vector<Machine> m_machines;
    std::vector<MachineCard*> m_cardWidgets;
    QAbstractButton* m_leftArrow = nullptr;
    QAbstractButton* m_rightArrow = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_cards = nullptr;
    QVariantAnimation* m_scrollAnimation = nullptr;
    MachineFiguresWatch* m_figures = nullptr;
    bool m_overflows = false;
    OneAtATime m_keepAliveReads;
};
