/*
 * Builds the sideways strip of machine cards and keeps it moving and current. setMachines puts
 * each card in a padded slot inside a scroll area, then starts a keep-alive read. Each read hands
 * the rows to every card, collects the board ids the cards report, points the figures watch at
 * those ids and repaints the figures. The watch also triggers repaints when figures change. Arrow
 * clicks and whole wheel notches scroll through one QVariantAnimation that drives the horizontal
 * scroll bar. The bar's value and range changes then decide whether the arrows show and which are
 * enabled. One event filter on every card and on the viewport handles focus, navigation keys and
 * the wheel.
 */
#include "ui/screens/home/machine_strip.h"

#include "core/platform/async.h"
#include "core/services/database_service.h"
#include "core/services/machine_figures_watch.h"
#include "core/services/machine_updates.h"
#include "ui/screens/widgets/machine_card.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>

namespace {

// These are the size given to the arrow buttons' styling, the gap between each arrow and the list,
// and how long one animated slide lasts, in milliseconds.
constexpr int stripArrowSize = 40;
constexpr int stripMargin = 30;
constexpr int stripScrollDurationMs = 300;

} // namespace

MachineStrip::MachineStrip(QWidget* parent)
    : QWidget(parent)
    , m_figures(new MachineFiguresWatch(this)) {
    setObjectName(QStringLiteral("machineStrip"));
    connect(m_figures, &MachineFiguresWatch::figuresChanged, this, &MachineStrip::_showFigures);
    // A board reports its firmware with every keep-alive; the cards show the latest.
    connect(&MachineUpdates::instance(), &MachineUpdates::keepAliveChanged, this,
            [this] { Async::fireAndForget(_readKeepAlives()); });
    // The row holds the left arrow, the scroll area and the right arrow. The scroll area has
    // stretch 1, so it takes all spare width.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(stripMargin);

    m_leftArrow = buildArrow("stripLeftArrow", Icons::arrowLeft(Theme::onPrimary()),
                             QStringLiteral("Máquinas anteriores"));
    // Each click asks for one card slot, 320 pixels, to the left. _scrollBy clamps the target to
    // the bar's range, so a click at the start goes nowhere.
    connect(m_leftArrow, &QAbstractButton::clicked, this, [this] { _scrollBy(-cardSlotWidth); });
    m_rightArrow = buildArrow("stripRightArrow", Icons::arrowRight(Theme::onPrimary()),
                              QStringLiteral("Máquinas siguientes"));
    connect(m_rightArrow, &QAbstractButton::clicked, this, [this] { _scrollBy(cardSlotWidth); });

    // The arrows must exist before this call. The range and value signals connected inside it call
    // _updateArrows, which uses both arrow pointers without checking them.
    buildScrollArea();
    m_scrollAnimation = new QVariantAnimation(this);
    m_scrollAnimation->setDuration(stripScrollDurationMs);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation frame writes its position to the scroll bar. The bar's valueChanged then
    // re-checks which arrows are enabled.
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) {
                m_scroll->horizontalScrollBar()->setValue(value.toInt());
            });

    row->addWidget(m_leftArrow, 0, Qt::AlignVCenter);
    row->addWidget(m_scroll, 1);
    row->addWidget(m_rightArrow, 0, Qt::AlignVCenter);
}

QAbstractButton* MachineStrip::buildArrow(const char* name, const QIcon& icon, const QString& tip) {
    auto* button = new QPushButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(icon);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    // The arrows never take focus. From the keyboard, the strip moves with the cards' arrow keys
    // and with focus changes.
    button->setFocusPolicy(Qt::NoFocus);
    Theme::stylePrimaryIconButton(button, stripArrowSize);
    // Arrows start hidden; _updateArrows shows them only when the cards overflow.
    button->hide();
    return button;
}

void MachineStrip::buildScrollArea() {
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("machineStripList"));
    // Tab goes to a card, never to the strip's frame.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget lets the cards' container follow the viewport's height while its width
    // grows with the cards.
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    Theme::styleScrollBar(m_scroll->horizontalScrollBar(), 12);
    // The wheel scrolls the strip sideways, as it is the only way it goes.
    m_scroll->viewport()->installEventFilter(this);
    // Both signals re-check the arrows. A value change may reach or leave an end, and a range
    // change comes from a resize or from new cards.
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &MachineStrip::_updateArrows);
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            &MachineStrip::_updateArrows);

    // The container has no parent here; setWidget makes the scroll area its owner.
    m_cards = new QWidget();
    new QHBoxLayout(m_cards);
    m_cards->layout()->setContentsMargins(0, 0, 0, 0);
    m_cards->layout()->setSpacing(0);
    m_scroll->setWidget(m_cards);
    // The body's gradient shows through (setWidget turned the fill on).
    m_cards->setAutoFillBackground(false);
}

void MachineStrip::setMachines(std::vector<Machine> machines) {
    m_machines = std::move(machines);
    auto* row = static_cast<QHBoxLayout*>(m_cards->layout());
    for (const Machine& machine : m_machines) {
        // Each card sits in its own slot with 10 pixels on each side and 25 below.
        auto* slot = new QWidget(m_cards);
        auto* slotLayout = new QVBoxLayout(slot);
        slotLayout->setContentsMargins(10, 0, 10, 25);
        auto* card = new MachineCard(machine, slot);
        // The strip filters each card's events for focus-in and navigation keys; see eventFilter.
        card->installEventFilter(this);
        // Only the first nine cards get a key hint, matching positions 1 to 9 of openCard. The
        // third card, added when size() is 2, shows "Tecla 3".
        if (m_cardWidgets.size() < 9)
            card->setToolTip(QStringLiteral("Tecla %1").arg(m_cardWidgets.size() + 1));
        m_cardWidgets.push_back(card);
        slotLayout->addWidget(card);
        row->addWidget(slot);
    }
    // The trailing stretch keeps the cards packed to the left when they all fit.
    row->addStretch();
    // The first card becomes the Tab stop. With no cards the loop does nothing and Tab skips the
    // strip.
    _makeTabStop(0);
    _updateArrows();
    // Keep-alives are read only when there are cards to show them.
    if (!m_cardWidgets.empty())
        Async::fireAndForget(_readKeepAlives());
}

// One read of the keep-alive rows for every card, off the event loop; again
// whenever a board reports something new. Reports during a read are taken
// by one more read after it.
QCoro::Task<void> MachineStrip::_readKeepAlives() {
    // A call made while a read runs ends here. The running loop's again() then decides whether it
    // goes round once more.
    if (!m_keepAliveReads.start())
        co_return;
    // The strip may be destroyed while the database read is suspended. self then turns null, and
    // the loop stops before touching any member.
    const QPointer<MachineStrip> self(this);
    do {
        std::vector<Json> rows;
        try {
            // On a failed read, rows stays empty and every card receives the empty list.
            rows = co_await DatabaseService::readAllKeepAlives();
        } catch (const std::exception&) {
            // Every firmware shows as unknown.
        }
        if (!self)
            co_return;
        // The figures follow the boards the cards have found.
        std::vector<QString> boards;
        // Cards that matched no board add no id, so the watch follows only the boards actually
        // found.
        for (MachineCard* card : m_cardWidgets) {
            card->showKeepAlives(rows);
            if (card->boardMachineId())
                boards.push_back(*card->boardMachineId());
        }
        m_figures->setMachineIds(std::move(boards));
        // Figures are repainted at once for the new board list, instead of waiting for the watch's
        // next change.
        _showFigures();
    } while (m_keepAliveReads.again());
}

// A card with no board gets default-constructed figures.
void MachineStrip::_showFigures() {
    for (MachineCard* card : m_cardWidgets)
        card->showFigures(card->boardMachineId() ? m_figures->figuresOf(*card->boardMachineId())
                                                 : MachineFigures{});
}

// This finds the single card that _makeTabStop gave StrongFocus. It returns false only when the
// strip has no cards.
bool MachineStrip::focusTabStop() {
    for (MachineCard* card : m_cardWidgets) {
        if (card->focusPolicy() == Qt::StrongFocus) {
            card->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return false;
}

// Exactly one card is a Tab stop when index is in range. Every other card takes focus only by
// click.
void MachineStrip::_makeTabStop(int index) {
    for (int i = 0; i < int(m_cardWidgets.size()); ++i)
        m_cardWidgets[std::size_t(i)]->setFocusPolicy(i == index ? Qt::StrongFocus
                                                                 : Qt::ClickFocus);
}

// Out-of-range indexes do nothing. Left on the first card (index -1) and Right on the last one
// leave the focus where it is.
void MachineStrip::_focusCard(int index) {
    if (index < 0 || index >= int(m_cardWidgets.size()))
        return;
    _makeTabStop(index);
    m_cardWidgets[std::size_t(index)]->setFocus(Qt::OtherFocusReason);
}

// Positions count from 1, so openCard(3) opens m_cardWidgets[2]. Position 0 or one past the last
// card is ignored.
void MachineStrip::openCard(int position) {
    if (position >= 1 && position <= int(m_cardWidgets.size()))
        m_cardWidgets[std::size_t(position - 1)]->open();
}

// The four navigation keys are consumed even when they cannot move, so they never reach the card.
// Any other key returns false and goes on to the card.
bool MachineStrip::_handleCardKey(int index, int key) {
    switch (key) {
    case Qt::Key_Left:
        _focusCard(index - 1);
        return true;
    case Qt::Key_Right:
        _focusCard(index + 1);
        return true;
    case Qt::Key_Home:
        _focusCard(0);
        return true;
    case Qt::Key_End:
        _focusCard(int(m_cardWidgets.size()) - 1);
        return true;
    default:
        return false;
    }
}

void MachineStrip::_updateArrows() {
    // Overflow is judged from the card count, not from the scroll bar. Four machines need 4 × 320
    // = 1280 pixels, so a strip 1200 wide shows the arrows. qint64 keeps the product from
    // overflowing.
    m_overflows = static_cast<qint64>(m_machines.size()) * cardSlotWidth > width();
    m_leftArrow->setVisible(m_overflows);
    m_rightArrow->setVisible(m_overflows);
    // Without a scroll area, only visibility is decided.
    if (!m_scroll)
        return;
    // At an end, the arrow that would go further is off.
    const QScrollBar* bar = m_scroll->horizontalScrollBar();
    m_leftArrow->setEnabled(bar->value() > bar->minimum());
    m_rightArrow->setEnabled(bar->value() < bar->maximum());
}

// Example: the bar is at 500 while a slide heads for 640, and Right is pressed. base is 640, so to
// is 960, clamped to a maximum of, say, 900; the new slide runs from 500 to 900.
void MachineStrip::_scrollBy(int distance) {
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    // A press during a scroll goes on from where that one was heading.
    const int from = bar->value();
    const int base = m_scrollAnimation->state() == QAbstractAnimation::Running
                         ? m_scrollAnimation->endValue().toInt()
                         : from;
    const int to = std::clamp(base + distance, bar->minimum(), bar->maximum());
    // Stopping comes before the equality check. A press that leads nowhere therefore also ends a
    // running slide at its current frame.
    m_scrollAnimation->stop();
    if (to == from)
        return;
    m_scrollAnimation->setStartValue(from);
    m_scrollAnimation->setEndValue(to);
    m_scrollAnimation->start();
}

// The dominant axis decides the direction. A positive delta, such as wheel up, moves toward the
// start because it is subtracted from the bar's value.
void MachineStrip::_scrollByWheel(const QWheelEvent* wheel) {
    // Either direction of the wheel moves the strip; a touchpad by its pixels.
    const QPoint pixels = wheel->pixelDelta();
    const QPoint angle = wheel->angleDelta();
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    if (!pixels.isNull()) {
        m_scrollAnimation->stop();
        // Pixel deltas from a touchpad move the bar directly and cancel any running slide, so the
        // strip follows the fingers.
        const int step = std::abs(pixels.x()) > std::abs(pixels.y()) ? pixels.x() : pixels.y();
        bar->setValue(bar->value() - step);
        return;
    }
    // A whole notch (120) is one card, slid there; finer wheels in proportion.
    const int delta = std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y();
    // Integer division drops any remainder: a delta of 240 slides −640 pixels, and 200 slides one
    // card (−320). A fine delta of 60 jumps 60 × 320 / 120 = 160 pixels at once.
    if (std::abs(delta) >= 120) {
        _scrollBy(-delta / 120 * cardSlotWidth);
    } else {
        m_scrollAnimation->stop();
        bar->setValue(bar->value() - delta * cardSlotWidth / 120);
    }
}

// A width change can turn the overflow on or off, so the arrows are re-checked after each resize.
void MachineStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _updateArrows();
}

// A card is identified by searching the list for the watched pointer, which also yields its index.
bool MachineStrip::eventFilter(QObject* watched, QEvent* event) {
    const auto card = std::find(m_cardWidgets.begin(), m_cardWidgets.end(), watched);
    if (card != m_cardWidgets.end()) {
        const int index = int(card - m_cardWidgets.begin());
        if (event->type() == QEvent::FocusIn) {
            // The strip slides to the focused card; Tab comes back to it.
            _makeTabStop(index);
            // With zero margins, the card is scrolled just far enough to be fully visible. The
            // event still passes on, so the card receives its focus.
            m_scroll->ensureWidgetVisible(*card, 0, 0);
        } else if (event->type() == QEvent::KeyPress &&
                   _handleCardKey(index, static_cast<QKeyEvent*>(event)->key())) {
            return true;
        }
    } else if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        _scrollByWheel(static_cast<QWheelEvent*>(event));
        // The wheel event is consumed, so the scroll area's own handling never runs on it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
