#include "ui/screens/home_screen.h"

#include "core/controllers/hidden_access_context.h"
#include "core/controllers/hidden_access_controller.h"
#include "core/controllers/screens_controller.h"
#include "core/platform/async.h"
#include "core/platform/console.h"
#include "core/platform/service_registry.h"
#include "core/services/database_service.h"
#include "core/services/machine_updates.h"
#include "core/utils/settings_handler.h"
#include "ui/screens/widgets/machine_card.h"
#include "ui/theme/elided_label.h"
#include "ui/theme/fitted_picture.h"
#include "ui/theme/icons.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/theme.h"
#include "ui/widgets/access_code_dialog.h"

#include <QApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>

namespace {

constexpr int logoSize = 200;
constexpr int arrowSize = 40;
constexpr int stripMargin = 30;
constexpr int scrollDurationMs = 300;

// Dialog and messages of the access gesture, on this screen.
class ScreenAccessContext : public HiddenAccessContext {
public:
    explicit ScreenAccessContext(QWidget* screen)
        : HiddenAccessContext(screen)
        , m_screen(screen) {}

    void showPasswordDialog(std::function<void(const QString&)> entered,
                            std::function<void()> cancelled) override {
        AccessCodeDialog::ask(m_screen, std::move(entered), std::move(cancelled));
    }

    void showMessage(const QString& text, bool success, int durationMs) override {
        MessageBar::showMessage(m_screen, text, success ? Theme::success() : Theme::error(),
                                durationMs, MessageBar::Style::Floating);
    }

private:
    QWidget* m_screen;
};

// The logo's frame: shows a light tint while pressed.
class LogoBox : public QWidget {
public:
    using QWidget::QWidget;
    void setPressed(bool pressed) {
        m_pressed = pressed;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_pressed)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor tint = Theme::primary();
        tint.setAlpha(30);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    bool m_pressed = false;
};

// Names of any length: cut with "…" where they do not fit.
ElidedLabel* textLabel(const char* name, const QFont& font, QWidget* parent) {
    auto* label = new ElidedLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    return label;
}

} // namespace

HomeScreen::HomeScreen(QWidget* parent)
    : QWidget(parent)
    , m_screens(ServiceRegistry::find<ScreensController>())
    , m_access(ServiceRegistry::find<HiddenAccessController>())
    , m_accessContext(new ScreenAccessContext(this)) {
    setObjectName(QStringLiteral("homeScreen"));
    setAccessibleName(QStringLiteral("Inicio"));
    // A board reports its firmware with every keep-alive; the cards show the latest.
    connect(&MachineUpdates::instance(), &MachineUpdates::keepAliveChanged, this,
            [this] { Async::fireAndForget(_readKeepAlives()); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addSpacing(10);

    m_machinesTitle = new QLabel(QStringLiteral("MÁQUINAS"), this);
    m_machinesTitle->setObjectName(QStringLiteral("machinesTitle"));
    m_machinesTitle->setFont(Theme::titleFont(50));
    Theme::setTextColour(m_machinesTitle, Theme::primary());
    column->addWidget(m_machinesTitle);
    column->addSpacing(10);

    m_emptyNotice = new QLabel(QStringLiteral("No hay máquinas configuradas"), this);
    m_emptyNotice->setObjectName(QStringLiteral("noMachinesNotice"));
    m_emptyNotice->setFont(Theme::bodyFont(24));
    m_emptyNotice->setAlignment(Qt::AlignCenter);
    Theme::setTextColour(m_emptyNotice, QColor(0x9E, 0x9E, 0x9E));
    column->addWidget(m_emptyNotice, 1);

    column->addWidget(buildStrip(), 1);

    // Number keys open the card in that place, from anywhere on the screen.
    for (int position = 1; position <= 9; ++position) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::Key_0 + position), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, position] { _openCard(position); });
    }

    _loadPrefs();
}

QWidget* HomeScreen::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* logoBox = new LogoBox(header);
    m_logoBox = logoBox;
    m_logoBox->setObjectName(QStringLiteral("homeLogo"));
    m_logoBox->setAccessibleName(QStringLiteral("Logo"));
    m_logoBox->setFixedSize(logoSize, logoSize);
    m_logoBox->installEventFilter(this);
    auto* logoLayout = new QVBoxLayout(m_logoBox);
    logoLayout->setContentsMargins(0, 0, 0, 0);
    m_logo = new FittedPicture(QPixmap(), QSize(logoSize, logoSize), m_logoBox);
    m_logo->setObjectName(QStringLiteral("homeLogoPicture"));
    // Taps reach the box.
    m_logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    logoLayout->addWidget(m_logo);
    row->addWidget(m_logoBox);
    row->addSpacing(30);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    texts->addStretch();
    m_bankLabel = textLabel("bankName", Theme::bodyFont(36, QFont::Bold), header);
    texts->addWidget(m_bankLabel);
    m_codeLabel = textLabel("agencyCode", Theme::bodyFont(28, QFont::DemiBold), header);
    Theme::setTextColour(m_codeLabel, Theme::primary());
    // The gap above the line goes with it.
    m_codeLabel->setContentsMargins(0, 6, 0, 0);
    texts->addWidget(m_codeLabel);
    m_branchLabel = textLabel("branchName", Theme::bodyFont(30), header);
    texts->addWidget(m_branchLabel);
    texts->addStretch();
    row->addLayout(texts);
    row->addStretch();

    auto* report = new QPushButton(QStringLiteral("Reporte de Ventas"), header);
    m_reportButton = report;
    report->setObjectName(QStringLiteral("salesReportButton"));
    // Enter opens it, as Space does.
    report->setAutoDefault(true);
    Theme::stylePrimaryButton(report, 25);
    connect(report, &QPushButton::clicked, this, [this] {
        if (m_screens)
            m_screens->changeScreen(ScreenTypes::report);
    });
    row->addWidget(report, 0, Qt::AlignVCenter);
    row->addSpacing(10);
    return header;
}

QWidget* HomeScreen::buildStrip() {
    m_strip = new QWidget(this);
    m_strip->setObjectName(QStringLiteral("machineStrip"));
    m_strip->installEventFilter(this);
    auto* row = new QHBoxLayout(m_strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(stripMargin);

    auto arrow = [this](const char* name, const QIcon& icon, const QString& tip) {
        auto* button = new QPushButton(m_strip);
        button->setObjectName(QString::fromLatin1(name));
        button->setIcon(icon);
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        button->setFocusPolicy(Qt::NoFocus);
        Theme::stylePrimaryIconButton(button, arrowSize);
        button->hide();
        return button;
    };
    m_leftArrow =
        arrow("stripLeftArrow", Icons::arrowLeft(Qt::white), QStringLiteral("Máquinas anteriores"));
    connect(m_leftArrow, &QAbstractButton::clicked, this, [this] { _scrollBy(-cardSlotWidth); });
    m_rightArrow = arrow("stripRightArrow", Icons::arrowRight(Qt::white),
                         QStringLiteral("Máquinas siguientes"));
    connect(m_rightArrow, &QAbstractButton::clicked, this, [this] { _scrollBy(cardSlotWidth); });

    m_scroll = new QScrollArea(m_strip);
    m_scroll->setObjectName(QStringLiteral("machineStripList"));
    // Tab goes to a card, never to the strip's frame.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    Theme::styleScrollBar(m_scroll->horizontalScrollBar(), 12);
    // The wheel scrolls the strip sideways, as it is the only way it goes.
    m_scroll->viewport()->installEventFilter(this);
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &HomeScreen::_updateArrows);
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            &HomeScreen::_updateArrows);

    m_cards = new QWidget();
    new QHBoxLayout(m_cards);
    m_cards->layout()->setContentsMargins(0, 0, 0, 0);
    m_cards->layout()->setSpacing(0);
    m_scroll->setWidget(m_cards);
    // The body's gradient shows through (setWidget turned the fill on).
    m_cards->setAutoFillBackground(false);

    m_scrollAnimation = new QVariantAnimation(this);
    m_scrollAnimation->setDuration(scrollDurationMs);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) {
                m_scroll->horizontalScrollBar()->setValue(value.toInt());
            });

    row->addWidget(m_leftArrow, 0, Qt::AlignVCenter);
    row->addWidget(m_scroll, 1);
    row->addWidget(m_rightArrow, 0, Qt::AlignVCenter);
    return m_strip;
}

void HomeScreen::_loadPrefs() {
    try {
        m_bankName = SettingsHandler::getBankName();
        m_branchName = SettingsHandler::getBranchName();
        m_agencyCode = SettingsHandler::getAgenciaId();
        m_logoPath = SettingsHandler::getLogoPath();
        m_machines = SettingsHandler::getMachines();
    } catch (const std::exception& error) {
        // Placeholders for whatever was not read, and no machines.
        Console::print(QStringLiteral("Error al cargar preferencias: ") +
                       QString::fromUtf8(error.what()));
        m_machines.clear();
    }

    m_bankLabel->setFullText(m_bankName.value_or(QStringLiteral("Nombre de Banca")));
    const bool hasCode = m_agencyCode && !m_agencyCode->isEmpty();
    m_codeLabel->setVisible(hasCode);
    if (hasCode)
        m_codeLabel->setFullText(QStringLiteral("Código agencia: ") + *m_agencyCode);
    m_branchLabel->setFullText(m_branchName.value_or(QStringLiteral("Sucursal")));
    _showLogo();
    _showMachines();
}

void HomeScreen::_showLogo() {
    // A missing or unreadable file shows the placeholder; the stored path stays.
    m_logo->setPixmap(Theme::logoPixmap(m_logoPath));
}

void HomeScreen::_showMachines() {
    const bool empty = m_machines.empty();
    m_machinesTitle->setVisible(!empty);
    m_emptyNotice->setVisible(empty);
    auto* row = static_cast<QHBoxLayout*>(m_cards->layout());
    for (const Machine& machine : m_machines) {
        auto* slot = new QWidget(m_cards);
        auto* slotLayout = new QVBoxLayout(slot);
        slotLayout->setContentsMargins(10, 0, 10, 25);
        auto* card = new MachineCard(machine, slot);
        card->installEventFilter(this);
        if (m_cardWidgets.size() < 9)
            card->setToolTip(QStringLiteral("Tecla %1").arg(m_cardWidgets.size() + 1));
        m_cardWidgets.push_back(card);
        slotLayout->addWidget(card);
        row->addWidget(slot);
    }
    row->addStretch();
    _makeTabStop(0);
    _updateArrows();
    if (!m_cardWidgets.empty())
        Async::fireAndForget(_readKeepAlives());
}

// One read of the keep-alive rows for every card, off the event loop; again
// whenever a board reports something new. Reports during a read are taken
// by one more read after it.
QCoro::Task<void> HomeScreen::_readKeepAlives() {
    if (m_readingKeepAlives) {
        m_keepAlivesStale = true;
        co_return;
    }
    m_readingKeepAlives = true;
    const QPointer<HomeScreen> self(this);
    do {
        m_keepAlivesStale = false;
        std::vector<Json> rows;
        try {
            rows = co_await DatabaseService::readAllKeepAlives();
        } catch (const std::exception&) {
            // Every firmware shows as unknown.
        }
        if (!self)
            co_return;
        for (MachineCard* card : m_cardWidgets)
            card->showKeepAlives(rows);
    } while (m_keepAlivesStale);
    m_readingKeepAlives = false;
}

void HomeScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Ready for the keyboard: the strip's card, else the report.
    if (isAncestorOf(QApplication::focusWidget()))
        return;
    for (MachineCard* card : m_cardWidgets) {
        if (card->focusPolicy() == Qt::StrongFocus) {
            card->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    if (m_reportButton)
        m_reportButton->setFocus(Qt::OtherFocusReason);
}

void HomeScreen::_makeTabStop(int index) {
    for (int i = 0; i < int(m_cardWidgets.size()); ++i)
        m_cardWidgets[std::size_t(i)]->setFocusPolicy(i == index ? Qt::StrongFocus
                                                                 : Qt::ClickFocus);
}

void HomeScreen::_focusCard(int index) {
    if (index < 0 || index >= int(m_cardWidgets.size()))
        return;
    _makeTabStop(index);
    m_cardWidgets[std::size_t(index)]->setFocus(Qt::OtherFocusReason);
}

void HomeScreen::_openCard(int position) {
    if (position >= 1 && position <= int(m_cardWidgets.size()))
        m_cardWidgets[std::size_t(position - 1)]->open();
}

bool HomeScreen::_handleCardKey(int index, int key) {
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

void HomeScreen::_updateArrows() {
    m_overflows = static_cast<qint64>(m_machines.size()) * cardSlotWidth > m_strip->width();
    m_leftArrow->setVisible(m_overflows);
    m_rightArrow->setVisible(m_overflows);
    if (!m_scroll)
        return;
    // At an end, the arrow that would go further is off.
    const QScrollBar* bar = m_scroll->horizontalScrollBar();
    m_leftArrow->setEnabled(bar->value() > bar->minimum());
    m_rightArrow->setEnabled(bar->value() < bar->maximum());
}

void HomeScreen::_scrollBy(int distance) {
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    // A press during a scroll goes on from where that one was heading.
    const int from = bar->value();
    const int base = m_scrollAnimation->state() == QAbstractAnimation::Running
                         ? m_scrollAnimation->endValue().toInt()
                         : from;
    const int to = std::clamp(base + distance, bar->minimum(), bar->maximum());
    m_scrollAnimation->stop();
    if (to == from)
        return;
    m_scrollAnimation->setStartValue(from);
    m_scrollAnimation->setEndValue(to);
    m_scrollAnimation->start();
}

bool HomeScreen::eventFilter(QObject* watched, QEvent* event) {
    const auto card = std::find(m_cardWidgets.begin(), m_cardWidgets.end(), watched);
    if (card != m_cardWidgets.end()) {
        const int index = int(card - m_cardWidgets.begin());
        if (event->type() == QEvent::FocusIn) {
            // The strip slides to the focused card; Tab comes back to it.
            _makeTabStop(index);
            m_scroll->ensureWidgetVisible(*card, 0, 0);
        } else if (event->type() == QEvent::KeyPress &&
                   _handleCardKey(index, static_cast<QKeyEvent*>(event)->key())) {
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (watched == m_strip && event->type() == QEvent::Resize) {
        _updateArrows();
    } else if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // Either direction of the wheel moves the strip; a touchpad by its pixels.
        const QPoint pixels = wheel->pixelDelta();
        const QPoint angle = wheel->angleDelta();
        QScrollBar* bar = m_scroll->horizontalScrollBar();
        if (!pixels.isNull()) {
            m_scrollAnimation->stop();
            const int step = std::abs(pixels.x()) > std::abs(pixels.y()) ? pixels.x() : pixels.y();
            bar->setValue(bar->value() - step);
        } else {
            // A whole notch (120) is one card, slid there; finer wheels in proportion.
            const int delta = std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y();
            if (std::abs(delta) >= 120) {
                _scrollBy(-delta / 120 * cardSlotWidth);
            } else {
                m_scrollAnimation->stop();
                bar->setValue(bar->value() - delta * cardSlotWidth / 120);
            }
        }
        return true;
    } else if (watched == m_logoBox) {
        auto* box = static_cast<LogoBox*>(m_logoBox);
        if (event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonDblClick) {
            box->setPressed(true);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            box->setPressed(false);
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton &&
                m_logoBox->rect().contains(mouse->position().toPoint())) {
                try {
                    if (!m_access)
                        throw std::runtime_error("HiddenAccessController no registrado");
                    m_access->onLogoTap(m_accessContext);
                } catch (const std::exception& error) {
                    Console::print(QStringLiteral("Error en onLogoTap: ") +
                                   QString::fromUtf8(error.what()));
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
