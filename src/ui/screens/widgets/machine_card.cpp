/*
 * A clickable tile for one machine on the home screen. It is built as a vertical column: a row
 * with the number and badge, the picture, the name, a grid of sold and paid figures, and a row
 * with the firmware and connection indicator. The screen feeds it figures through showFigures and
 * keep-alive rows through showKeepAlives. The connection indicator reports through a callback
 * whether a check is running. While a check runs, the card is faded, shows no hover border and
 * ignores taps and keys; the hover border's strength is animated and drawn in paintEvent.
 */
#include "ui/screens/widgets/machine_card.h"

#include "core/controllers/machine_controller.h"
#include "core/controllers/screens_controller.h"
#include "core/models/json_fields.h"
#include "core/platform/service_registry.h"
#include "ui/theme/fading_line.h"
#include "ui/theme/fitted_picture.h"
#include "ui/theme/theme.h"
#include "ui/widgets/connection_status_indicator.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int cornerRadius = 8;
constexpr int hoverBorder = 4;
// Upper bound given to FittedPicture; the picture can shrink to 40 × 40 when the column is short.
constexpr int pictureSize = 250;
constexpr qreal checkingOpacity = 0.6;

// Keeps an absent value absent and trims a present one, so a padded address still compares equal.
std::optional<QString> trimmed(const std::optional<QString>& text) {
    return text ? std::optional<QString>(text->trimmed()) : std::nullopt;
}

} // namespace

MachineCard::MachineCard(Machine machine, QWidget* parent)
    : QAbstractButton(parent)
    , m_machine(std::move(machine)) {
    setObjectName(QStringLiteral("machineCard"));
    // Read aloud as the number and the name, e.g. "3. " followed by the name for machine 3.
    setAccessibleName(QString::number(m_machine.id) + QStringLiteral(". ") + m_machine.name);
    // Pointer taps and keys both end in _handleCardTap, which holds the checking guard.
    connect(this, &QAbstractButton::clicked, this, &MachineCard::_handleCardTap);
    setFixedWidth(cardWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // The home screen makes one card at a time the strip's Tab stop.
    setFocusPolicy(Qt::ClickFocus);

    // Tight enough for a 1366 × 768 screen with a prize notice showing: the
    // picture gives way first.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 12);
    column->setSpacing(4);
    column->addLayout(buildTopRow());

    auto* picture = new FittedPicture(QPixmap(Theme::machinePicturePath()),
                                      QSize(pictureSize, pictureSize), this);
    picture->setObjectName(QStringLiteral("machinePicture"));
    picture->setMinimumSize(40, 40);
    // With a stretch factor of 1, the picture takes any spare height and is the first to give it
    // up.
    column->addWidget(picture, 1, Qt::AlignHCenter);

    auto* name = new FadingLine(m_machine.name, Theme::bodyFont(24, QFont::Bold), this);
    name->setObjectName(QStringLiteral("machineName"));
    Theme::setTextColour(name, Theme::text());
    column->addWidget(name);
    column->addWidget(buildFiguresRow());
    column->addLayout(buildStatusRow());

    // Each change of the animated value stores the new border strength and repaints the card.
    m_borderAnimation.setDuration(100);
    connect(&m_borderAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) {
                m_borderStrength = value.toReal();
                update();
            });

    // Shown as unknown until the screen hands over the keep-alive rows.
    showKeepAlives({});
    // Like showKeepAlives, this writes to the labels built above, so both calls must come after
    // them; the figures start at their default values.
    showFigures({});
}

QLayout* MachineCard::buildTopRow() {
    auto* top = new QHBoxLayout();
    auto* number = new QLabel(QString::number(m_machine.id) + QLatin1Char('.'), this);
    number->setObjectName(QStringLiteral("machineNumber"));
    number->setFont(Theme::bodyFont(32, QFont::Bold));
    Theme::setTextColour(number, Theme::primary());
    top->addWidget(number, 0, Qt::AlignLeft | Qt::AlignVCenter);
    top->addStretch();
    // The prizes it owes: what tells the cashier where a customer will come from.
    m_badge = new QLabel(this);
    m_badge->setObjectName(QStringLiteral("unpaidBadge"));
    m_badge->setFont(Theme::bodyFont(16, QFont::Bold));
    Theme::styleTextBox(m_badge, Theme::warning(), 12, 6, Theme::onPrimary());
    // Stays hidden until showFigures finds prizes owed.
    m_badge->hide();
    top->addWidget(m_badge, 0, Qt::AlignRight | Qt::AlignVCenter);
    return top;
}

// The firmware at the left, whether it is connected at the right.
QLayout* MachineCard::buildStatusRow() {
    auto* status = new QHBoxLayout();
    m_firmwareLabel = new QLabel(this);
    m_firmwareLabel->setObjectName(QStringLiteral("machineFirmware"));
    m_firmwareLabel->setFont(Theme::bodyFont(16));
    status->addWidget(m_firmwareLabel, 0, Qt::AlignLeft | Qt::AlignVCenter);
    status->addStretch();
    // The indicator may call back after the card is gone; the guarded pointer turns such a call
    // into nothing.
    const QPointer<MachineCard> self(this);
    m_indicator = new ConnectionStatusIndicator(
        QString::number(m_machine.id), m_machine.ipAddr, 25,
        [self](bool checking) {
            if (self)
                self->_setChecking(checking);
        },
        this);
    status->addWidget(m_indicator, 0, Qt::AlignRight | Qt::AlignVCenter);
    return status;
}

QWidget* MachineCard::buildFiguresRow() {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("machineFigures"));
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 2, 0, 2);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(0);
    // Each figure is a caption in row 0 above a value label in row 1 of its column; the value
    // label is returned so showFigures can fill it.
    const auto addFigure = [&](int column, const QString& caption, const char* name) {
        auto* title = new QLabel(caption, row);
        title->setFont(Theme::bodyFont(14));
        title->setAlignment(Qt::AlignCenter);
        Theme::setTextColour(title, Theme::captionText());
        grid->addWidget(title, 0, column);
        auto* value = new QLabel(row);
        value->setObjectName(QString::fromLatin1(name));
        value->setFont(Theme::bodyFont(18, QFont::Bold));
        value->setAlignment(Qt::AlignCenter);
        Theme::setTextColour(value, Theme::darkText());
        grid->addWidget(value, 1, column);
        return value;
    };
    m_soldLabel = addFigure(0, QStringLiteral("Vendido hoy"), "soldToday");
    m_paidLabel = addFigure(1, QStringLiteral("Pagado hoy"), "paidToday");
    return row;
}

void MachineCard::showFigures(const MachineFigures& figures) {
    m_figures = figures;
    m_soldLabel->setText(figures.soldToday.text());
    m_paidLabel->setText(figures.paidToday.text());
    // The badge shows only when at least one prize is unpaid; at zero it is hidden, though its
    // text is still updated.
    const bool owes = figures.unpaidCount > 0;
    m_badge->setVisible(owes);
    m_badge->setText(QStringLiteral("%1 por pagar · %2")
                         .arg(figures.unpaidCount)
                         .arg(figures.unpaidTotal.text()));
    m_badge->setAccessibleName(figures.unpaidText());
    // Read with the card's name, as one button.
    setAccessibleDescription(figures.spokenText());
}

void MachineCard::showKeepAlives(const std::vector<Json>& rows) {
    // Cleared first, so a card that matches no row falls back to "v?" instead of keeping old
    // values.
    m_firmwareVersion.reset();
    m_boardMachineId.reset();
    try {
        auto firstRow = [&rows](const auto& matches) -> const Json* {
            for (const Json& row : rows) {
                // The rows come newest first, so the first match is the board's latest report.
                if (matches(JsonFields(row, QStringLiteral("keepalive"))))
                    return &row;
            }
            return nullptr;
        };
        const auto ip = trimmed(m_machine.ipAddr);
        const Json* found = nullptr;
        // An address match is tried only for a non-empty address; a row with no address never
        // equals a present one.
        if (ip && !ip->isEmpty())
            found = firstRow(
                [&](const JsonFields& row) { return trimmed(row.optionalText("ip")) == ip; });
        // A machine without address, or whose board has not reported from it.
        const QString id = QString::number(m_machine.id);
        // Falls back to the row whose machineId equals the card's number as text, e.g. id 3
        // matches "3".
        if (!found)
            found = firstRow(
                [&](const JsonFields& row) { return row.optionalText("machineId") == id; });
        if (found) {
            const JsonFields row(*found, QStringLiteral("keepalive"));
            m_firmwareVersion = row.optionalText("firmversion");
            m_boardMachineId = row.optionalText("machineId");
        }
    } catch (const std::exception&) {
        // Any standard exception while reading the rows leaves the card with neither value, shown
        // as "v?".
        m_firmwareVersion.reset();
        m_boardMachineId.reset();
    }
    m_firmwareLabel->setText(m_firmwareVersion.value_or(QStringLiteral("v?")));
    Theme::setTextColour(m_firmwareLabel,
                         m_firmwareVersion ? Theme::captionText() : Theme::disabledGrey());
}

void MachineCard::_setChecking(bool checking) {
    m_checking = checking;
    if (checking) {
        auto* fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(checkingOpacity);
        setGraphicsEffect(fade);
        // A check hides the hover border at once; when the check ends, the border returns only if
        // the pointer is still over the card.
        _setHovered(false);
    } else {
        setGraphicsEffect(nullptr);
        _setHovered(underMouse());
    }
    setCursor(checking ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void MachineCard::_setHovered(bool hovered) {
    // Hover is forced off while checking, so entering the card during a check draws no border.
    hovered = hovered && !m_checking;
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    m_borderAnimation.stop();
    // Starting from the current strength keeps a reversed fade from jumping: leaving at 0.4
    // animates from 0.4 down to 0.
    m_borderAnimation.setStartValue(m_borderStrength);
    m_borderAnimation.setEndValue(hovered ? 1.0 : 0.0);
    m_borderAnimation.start();
}

void MachineCard::open() {
    _handleCardTap();
}

void MachineCard::_handleCardTap() {
    if (m_checking)
        return;
    // Either step is skipped when its controller is not registered.
    if (auto* machines = ServiceRegistry::find<MachineController>())
        machines->setSelectedMachine(m_machine);
    if (auto* screens = ServiceRegistry::find<ScreensController>())
        screens->changeScreen(ScreenTypes::machine);
}

void MachineCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The rect is inset by half the 4 px pen so the stroke, which is centred on the edge, stays
    // inside the widget: a 300 px wide card draws from 2 to 298.
    const QRectF card = QRectF(rect()).adjusted(hoverBorder / 2.0, hoverBorder / 2.0,
                                                -hoverBorder / 2.0, -hoverBorder / 2.0);
    QColor border = Theme::accentDark();
    border.setAlphaF(m_borderStrength);
    // The border's alpha follows the animated strength; at 0 no pen is used at all.
    painter.setPen(m_borderStrength > 0 ? QPen(border, hoverBorder) : QPen(Qt::NoPen));
    painter.setBrush(Theme::surface());
    painter.drawRoundedRect(card, cornerRadius, cornerRadius);
}

void MachineCard::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    _setHovered(true);
}

void MachineCard::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    _setHovered(false);
}

void MachineCard::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        _handleCardTap();
        // Accepted so the key goes no further; every other key is passed to QAbstractButton.
        event->accept();
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}
