/*
 * Keeps a dimmed, frameless, application-modal cover over the host window for as long as the clock
 * guard reports a block. _sync decides visibility: the cover is shown over the host's geometry
 * only while blocked and while the host is visible and not minimized. Guard signals refresh the
 * texts and the retry button, and retry calls checkNow. The cover cannot count on a compositor for
 * transparency, so it paints a snapshot of the host and its open windows, retaken every second,
 * under a dark shade. Event filters follow the host's moves and visibility, raise the cover when
 * the host's window is exposed, and, while blocked, re-show the cover after any new window
 * appears.
 */
#include "ui/widgets/clock_block_overlay.h"

#include "core/platform/async.h"
#include "core/services/clock_guard_service.h"
#include "ui/theme/busy_indicator.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr int dimAlpha = 184; // 72 % black
// While shown, the snapshot under the cover is retaken this often, so changes beneath it appear.
constexpr int backdropRefreshMs = 1000;

// The windows of the program that can lie under the overlay.
bool isCoverableWindow(const QWidget* widget) {
    const Qt::WindowType type = widget->windowType();
    // Tool windows, the overlay's own type, and popups are not counted.
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet;
}

QString messageHtml(const QString& message) {
    // The text is escaped first so characters such as < show as text in the rich-text label; then
    // each newline becomes <br>.
    return QStringLiteral("<div style=\"line-height: 140%;\">") +
           message.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
           QStringLiteral("</div>");
}

} // namespace

ClockBlockOverlay::ClockBlockOverlay(ClockGuardService* guard, QWidget* host)
    : QWidget(host, Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    , m_guard(guard)
    , m_host(host) {
    setObjectName(QStringLiteral("clockBlockOverlay"));
    // While visible, every other window of the program takes no input.
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("No se puede operar"));
    setAccessibleName(windowTitle());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch();
    auto* row = new QHBoxLayout();
    row->addStretch();
    row->addWidget(buildCard());
    row->addStretch();
    outer->addLayout(row);
    outer->addStretch();

    // The timer is only set up here; _sync starts it when the cover appears and stops it when it
    // hides.
    m_backdropTimer.setInterval(backdropRefreshMs);
    connect(&m_backdropTimer, &QTimer::timeout, this, [this] {
        _captureBackdrop();
        update();
    });

    // Without a guard, nothing is connected and _sync keeps the cover hidden, since it never
    // counts as blocked.
    if (m_guard) {
        // Each of the five text signals rereads all the texts.
        for (auto signal :
             {&ClockGuardService::blockTitleChanged, &ClockGuardService::blockMessageChanged,
              &ClockGuardService::pcTimeTextChanged, &ClockGuardService::serverTimeTextChanged,
              &ClockGuardService::skewTextChanged})
            connect(m_guard, signal, this, &ClockBlockOverlay::_refreshTexts);
        connect(m_guard, &ClockGuardService::isCheckingChanged, this,
                &ClockBlockOverlay::_refreshRetry);
        connect(m_guard, &ClockGuardService::isBlockedChanged, this, &ClockBlockOverlay::_sync);
    }
    // The host's moves, resizes, visibility and window state go to eventFilter.
    host->installEventFilter(this);
    _refreshTexts();
    _refreshRetry();
    // Applies the current state once, as the signals only report changes.
    _sync();
}

ClockBlockOverlay::~ClockBlockOverlay() {
    // The application-wide filter is removed only if _sync installed it.
    if (m_watchingWindows)
        qApp->removeEventFilter(this);
}

QWidget* ClockBlockOverlay::buildCard() {
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("clockBlockCard"));
    card->setMaximumWidth(cardMaxWidth);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    Theme::stylePanel(card, Theme::surface(), 16);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(28, 28, 28, 24);
    column->setSpacing(0);

    auto* icon = new QLabel(card);
    icon->setPixmap(Icons::clock(Theme::warningText()).pixmap(56, 56));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    column->addSpacing(12);

    m_title = new QLabel(card);
    m_title->setObjectName(QStringLiteral("clockBlockTitle"));
    m_title->setFont(Theme::bodyFont(22, QFont::Bold));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    Theme::setTextColour(m_title, Theme::accentDark());
    column->addWidget(m_title);
    column->addSpacing(12);

    m_message = new QLabel(card);
    m_message->setObjectName(QStringLiteral("clockBlockMessage"));
    m_message->setFont(Theme::bodyFont(15));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::RichText);
    column->addWidget(m_message);
    column->addSpacing(16);

    // Builds a muted caption and a monospaced value on one row and returns the value label for
    // _refreshTexts.
    auto infoRow = [&](const QString& label, const char* name) {
        auto* row = new QHBoxLayout();
        auto* caption = new QLabel(label, card);
        caption->setFont(Theme::bodyFont(13));
        Theme::setTextColour(caption, Theme::mutedText());
        row->addWidget(caption);
        row->addStretch();
        auto* value = new QLabel(card);
        value->setObjectName(QString::fromLatin1(name));
        value->setFont(Theme::monoFont(13, QFont::DemiBold));
        row->addWidget(value);
        column->addLayout(row);
        column->addSpacing(6);
        return value;
    };
    m_pcTime = infoRow(QStringLiteral("Hora de esta PC"), "clockBlockPcTime");
    m_serverTime = infoRow(QStringLiteral("Hora del servidor"), "clockBlockServerTime");
    m_skew = infoRow(QStringLiteral("Diferencia"), "clockBlockSkew");
    column->addSpacing(12);

    m_retry = new QPushButton(card);
    m_retry->setObjectName(QStringLiteral("clockBlockRetry"));
    Theme::stylePrimaryButton(m_retry, 18);
    m_retry->setMinimumHeight(48);
    // A layout inside the button lays icon, spinner and text on its face; the stretches at both
    // ends centre them.
    auto* content = new QHBoxLayout(m_retry);
    content->setContentsMargins(12, 0, 12, 0);
    content->setSpacing(10);
    content->addStretch();
    m_retryIcon = new QLabel(m_retry);
    m_retryIcon->setPixmap(Icons::refresh(Theme::onPrimary()).pixmap(22, 22));
    content->addWidget(m_retryIcon);
    m_busy = new BusyIndicator(18, Theme::onPrimary(), m_retry);
    content->addWidget(m_busy);
    m_retryText = new QLabel(m_retry);
    m_retryText->setObjectName(QStringLiteral("clockBlockRetryText"));
    m_retryText->setFont(Theme::bodyFont(18));
    // The button's style sheet reaches its children and would reset a palette colour.
    Theme::styleLabelColour(m_retryText, Theme::onPrimary(), true);
    content->addWidget(m_retryText);
    content->addStretch();
    connect(m_retry, &QPushButton::clicked, this, [this] {
        // No second check while one runs; the button is also disabled then.
        if (m_guard && !m_guard->isChecking())
            Async::fireAndForget(m_guard->checkNow());
    });
    column->addWidget(m_retry);
    return card;
}

void ClockBlockOverlay::_refreshTexts() {
    if (!m_guard)
        return;
    m_title->setText(m_guard->blockTitle());
    m_message->setText(messageHtml(m_guard->blockMessage()));
    m_pcTime->setText(m_guard->pcTimeText());
    m_serverTime->setText(m_guard->serverTimeText());
    m_skew->setText(m_guard->skewText());
}

void ClockBlockOverlay::_refreshRetry() {
    // A missing guard counts as not checking.
    const bool checking = m_guard && m_guard->isChecking();
    m_retry->setEnabled(!checking);
    // The refresh icon and the busy indicator swap places while a check runs.
    m_retryIcon->setVisible(!checking);
    m_busy->setVisible(checking);
    const QString text = checking ? QStringLiteral("Verificando…") : QStringLiteral("Reintentar");
    m_retryText->setText(text);
    // The text is a child label: the button itself has none to be known by.
    m_retry->setAccessibleName(text);
}

void ClockBlockOverlay::_sync() {
    // The host's QWindow may not exist before it is shown, so the filter goes on the first time a
    // handle is found; the flag stops a second install.
    if (m_host && m_host->windowHandle() && !m_watchingHostWindow) {
        m_watchingHostWindow = true;
        m_host->windowHandle()->installEventFilter(this);
    }
    const bool blocked = m_guard && m_guard->isBlocked();
    const bool hostShown = m_host && m_host->isVisible() && !m_host->isMinimized();
    // Windows opened while blocked must come up under the cover.
    if (blocked != m_watchingWindows) {
        // The flag tracks the install, so each install is matched by exactly one removal.
        m_watchingWindows = blocked;
        if (blocked)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    }
    // Hidden when unblocked, or when the host is hidden or minimized; the snapshot is released.
    if (!blocked || !hostShown) {
        m_backdropTimer.stop();
        m_backdrop = QPixmap();
        hide();
        return;
    }
    // Geometry follows the host even while already visible, since Move and Resize lead here.
    setGeometry(m_host->geometry());
    if (!isVisible()) {
        // Captured before show(), so the first paint already has the backdrop.
        _captureBackdrop();
        show();
        raise();
        activateWindow();
        m_backdropTimer.start();
    }
}

void ClockBlockOverlay::_bringToFront() {
    // Cleared first, so a later Show can schedule another call.
    m_frontPending = false;
    if (!isVisible())
        return;
    // Shown again, the overlay is the newest modal window: the one just
    // opened goes under it and takes no input.
    _captureBackdrop();
    // Hiding and showing again makes the cover the newest modal window.
    hide();
    show();
    raise();
    activateWindow();
}

void ClockBlockOverlay::_captureBackdrop() {
    if (!m_host)
        return;
    const qreal ratio = m_host->devicePixelRatioF();
    // Sized in device pixels: an 800×600 host at ratio 1.5 gives a 1200×900 canvas drawn in
    // logical coordinates.
    QPixmap canvas(m_host->size() * ratio);
    canvas.setDevicePixelRatio(ratio);
    // An opaque shade underneath, so areas no grab covers are solid.
    canvas.fill(Theme::shade(255));
    QPainter painter(&canvas);
    painter.drawPixmap(0, 0, m_host->grab());
    // Other windows are drawn relative to the host: a dialog at (300,200) over a host at (100,100)
    // lands at (200,100).
    const QPoint origin = m_host->geometry().topLeft();
    // Windows are drawn in list order, so later ones cover earlier ones in the snapshot.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == m_host || window == this || !window->isVisible() ||
            !isCoverableWindow(window))
            continue;
        painter.drawPixmap(window->geometry().topLeft() - origin, window->grab());
    }
    painter.end();
    m_backdrop = canvas;
}

void ClockBlockOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // With no snapshot yet, only the shade is painted.
    if (!m_backdrop.isNull())
        painter.drawPixmap(0, 0, m_backdrop);
    painter.fillRect(rect(), Theme::shade(dimAlpha));
}

// While blocked, Alt+F4 does not take the cover away.
void ClockBlockOverlay::closeEvent(QCloseEvent* event) {
    // When not blocked, the default handling lets the window close.
    if (m_guard && m_guard->isBlocked())
        event->ignore();
    else
        QWidget::closeEvent(event);
}

bool ClockBlockOverlay::eventFilter(QObject* watched, QEvent* event) {
    // Expose on the host's window raises the cover again, but only while it is shown.
    if (m_host && watched == m_host->windowHandle() && event->type() == QEvent::Expose) {
        // Without a window manager that keeps owned windows above their
        // owner, the host can come up over the cover.
        if (isVisible())
            raise();
    } else if (watched == m_host) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            _sync();
            break;

        default:
            break;
        }
    } else if (event->type() == QEvent::Show && watched->isWidgetType() && watched != this) {
        auto* widget = static_cast<QWidget*>(watched);
        // m_frontPending folds several windows shown together into one deferred call.
        if (widget->isWindow() && widget != m_host && isCoverableWindow(widget) &&
            !m_frontPending) {
            m_frontPending = true;
            // Deferred to the event loop, so the new window has finished appearing before the
            // cover is shown again.
            QTimer::singleShot(0, this, &ClockBlockOverlay::_bringToFront);
        }
    }
    // Events are passed on, never consumed.
    return QWidget::eventFilter(watched, event);
}
