#pragma once

#include "core/models/machine.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

class FittedPicture;
class HiddenAccessContext;
class HiddenAccessController;
class MachineCard;
class QAbstractButton;
class ElidedLabel;
class QLabel;
class QScrollArea;
class QVariantAnimation;
class ScreensController;

// The screen the program opens with: the agency's logo, name, code and
// branch, the way to the sales report, and one card per configured machine
// in a strip that scrolls sideways. The logo also takes the hidden access
// gesture.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    // The width one card takes with its margins.
    static constexpr int cardSlotWidth = 320;

    explicit HomeScreen(QWidget* parent = nullptr);

    // Whether the strip shows its arrows (the cards do not all fit).
    bool stripOverflows() const { return m_overflows; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _loadPrefs();
    QWidget* buildHeader();
    QWidget* buildStrip();
    void _showLogo();
    void _showMachines();
    void _updateArrows();
    void _scrollBy(int distance);
    // The card that Tab reaches in the strip; the others are reached with
    // the arrow keys.
    void _makeTabStop(int index);
    void _focusCard(int index);
    void _openCard(int position);
    bool _handleCardKey(int index, int key);
    QCoro::Task<void> _readKeepAlives();

    ScreensController* m_screens;
    HiddenAccessController* m_access;
    HiddenAccessContext* m_accessContext;

    std::optional<QString> m_bankName;
    std::optional<QString> m_branchName;
    std::optional<QString> m_agencyCode;
    std::optional<QString> m_logoPath;
    std::vector<Machine> m_machines;
    std::vector<MachineCard*> m_cardWidgets;

    QWidget* m_logoBox = nullptr;
    FittedPicture* m_logo = nullptr;
    ElidedLabel* m_bankLabel = nullptr;
    ElidedLabel* m_codeLabel = nullptr;
    ElidedLabel* m_branchLabel = nullptr;
    QAbstractButton* m_reportButton = nullptr;
    QLabel* m_machinesTitle = nullptr;
    QLabel* m_emptyNotice = nullptr;
    QWidget* m_strip = nullptr;
    QAbstractButton* m_leftArrow = nullptr;
    QAbstractButton* m_rightArrow = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_cards = nullptr;
    QVariantAnimation* m_scrollAnimation = nullptr;
    bool m_overflows = false;
    bool m_readingKeepAlives = false;
    bool m_keepAlivesStale = false;
};
