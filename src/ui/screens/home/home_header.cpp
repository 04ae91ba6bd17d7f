/*
 * Builds the home screen's header row: a square logo that reacts to taps, labels for bank, agency
 * code and branch, a prize-sound toggle, and a sales-report button. The toggle saves its state
 * through SettingsHandler and restyles itself through _setSound, which blocks the button's signals
 * so setting the state never re-enters the toggle handler. Logo taps are caught by an event filter
 * on the logo's frame, because the picture inside lets mouse events pass through to it.
 */
#include "ui/screens/home/home_header.h"

#include "core/platform/console.h"
#include "core/utils/settings_handler.h"
#include "ui/theme/elided_label.h"
#include "ui/theme/fitted_picture.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The logo frame's width and height in pixels, which is also the size the picture is fitted to.
constexpr int homeLogoSize = 200;

// The logo's frame: shows a light tint while pressed.
class LogoBox : public QWidget {
public:
    using QWidget::QWidget;
    void setPressed(bool pressed) {
        m_pressed = pressed;
        update();
    }

protected:
    // Only the tint is painted. When not pressed nothing is drawn, and the picture shows as it is.
    void paintEvent(QPaintEvent*) override {
        if (!m_pressed)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::pressedTint());
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    bool m_pressed = false;
};

// Names of any length: cut with "…" where they do not fit.
ElidedLabel* headerLabel(const char* name, const QFont& font, QWidget* parent) {
    auto* label = new ElidedLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    return label;
}

} // namespace

HomeHeader::HomeHeader(QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildLogo());
    row->addSpacing(30);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    // The stretches above and below centre the three labels vertically beside the logo.
    texts->addStretch();
    m_bankLabel = headerLabel("bankName", Theme::bodyFont(36, QFont::Bold), this);
    texts->addWidget(m_bankLabel);
    m_codeLabel = headerLabel("agencyCode", Theme::bodyFont(28, QFont::DemiBold), this);
    Theme::setTextColour(m_codeLabel, Theme::primary());
    // The gap above the line goes with it.
    m_codeLabel->setContentsMargins(0, 6, 0, 0);
    texts->addWidget(m_codeLabel);
    m_branchLabel = headerLabel("branchName", Theme::bodyFont(30), this);
    texts->addWidget(m_branchLabel);
    texts->addStretch();
    row->addLayout(texts);
    // This stretch pushes the two buttons to the right edge.
    row->addStretch();

    row->addWidget(buildSoundButton(), 0, Qt::AlignVCenter);
    row->addSpacing(16);
    row->addWidget(buildReportButton(), 0, Qt::AlignVCenter);
    row->addSpacing(10);
}

QWidget* HomeHeader::buildSoundButton() {
    auto* sound = new QPushButton(this);
    m_soundButton = sound;
    sound->setObjectName(QStringLiteral("prizeSoundButton"));
    sound->setIcon(Icons::bell(Theme::primary()));
    sound->setIconSize(QSize(28, 28));
    sound->setFixedSize(52, 52);
    sound->setCheckable(true);
    sound->setAutoDefault(true);
    sound->setAccessibleName(QStringLiteral("Sonido de premios"));
    // Starts off; reading the setting may throw, and then it stays off.
    bool on = false;
    try {
        on = SettingsHandler::getPrizeSound();
    } catch (const std::exception&) {
        // Unreadable settings: off, as in a new installation.
    }
    // Applied before the toggled connection exists, so the initial state is not written back to
    // the settings.
    _setSound(on);
    connect(sound, &QPushButton::toggled, this, [this](bool checked) {
        try {
            SettingsHandler::setPrizeSound(checked);
        } catch (const std::exception& error) {
            Console::print(QStringLiteral("Error al guardar el sonido de premios: ") +
                           QString::fromUtf8(error.what()));
        }
        // The shown state follows the click even when saving failed; the failure is only printed.
        _setSound(checked);
    });
    return sound;
}

void HomeHeader::_setSound(bool on) {
    // Blocking signals lets the toggle handler call this without firing itself again.
    const QSignalBlocker quiet(m_soundButton);
    m_soundButton->setChecked(on);
    m_soundButton->setToolTip(on ? QStringLiteral("Sonido de premios: activado")
                                 : QStringLiteral("Sonido de premios: desactivado"));
    Theme::styleActionIconButton(m_soundButton, on);
}

QWidget* HomeHeader::buildLogo() {
    m_logoBox = new LogoBox(this);
    m_logoBox->setObjectName(QStringLiteral("homeLogo"));
    m_logoBox->setAccessibleName(QStringLiteral("Logo"));
    m_logoBox->setFixedSize(homeLogoSize, homeLogoSize);
    // The header handles the frame's mouse events itself, in eventFilter.
    m_logoBox->installEventFilter(this);
    auto* logoLayout = new QVBoxLayout(m_logoBox);
    logoLayout->setContentsMargins(0, 0, 0, 0);
    m_logo = new FittedPicture(QPixmap(), QSize(homeLogoSize, homeLogoSize), m_logoBox);
    m_logo->setObjectName(QStringLiteral("homeLogoPicture"));
    // Taps reach the box.
    m_logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    logoLayout->addWidget(m_logo);
    return m_logoBox;
}

QWidget* HomeHeader::buildReportButton() {
    auto* report = new QPushButton(QStringLiteral("Reporte de Ventas"), this);
    m_reportButton = report;
    report->setObjectName(QStringLiteral("salesReportButton"));
    // Enter opens it, as Space does.
    report->setAutoDefault(true);
    Theme::stylePrimaryButton(report, 25);
    connect(report, &QPushButton::clicked, this, &HomeHeader::reportRequested);
    return report;
}

void HomeHeader::showAgency(const std::optional<QString>& bankName,
                            const std::optional<QString>& agencyCode,
                            const std::optional<QString>& branchName) {
    // Missing names show placeholder text. An empty or missing code hides that line entirely,
    // while empty bank or branch names show as empty.
    m_bankLabel->setFullText(bankName.value_or(QStringLiteral("Nombre de Banca")));
    const bool hasCode = agencyCode && !agencyCode->isEmpty();
    m_codeLabel->setVisible(hasCode);
    if (hasCode)
        m_codeLabel->setFullText(QStringLiteral("Código agencia: ") + *agencyCode);
    m_branchLabel->setFullText(branchName.value_or(QStringLiteral("Sucursal")));
}

void HomeHeader::showLogo(const std::optional<QString>& path) {
    m_logo->setPixmap(Theme::logoPixmap(path));
}

bool HomeHeader::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_logoBox)
        return QWidget::eventFilter(watched, event);
    auto* box = static_cast<LogoBox*>(m_logoBox);
    // A double click also counts as a press, so quick repeated taps still show the tint.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        box->setPressed(true);
    } else if (event->type() == QEvent::MouseButtonRelease) {
        box->setPressed(false);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A tap counts only when the left button is released inside the frame, so dragging out
        // before releasing cancels it.
        if (mouse->button() == Qt::LeftButton &&
            m_logoBox->rect().contains(mouse->position().toPoint()))
            emit logoTapped();
    }
    // Events are always passed on, never consumed.
    return QWidget::eventFilter(watched, event);
}
