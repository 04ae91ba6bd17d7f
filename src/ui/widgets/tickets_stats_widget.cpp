/*
 * Shows the ticket figures held by the shared TicketsStatsBloc on one of four stacked pages:
 * empty, busy, figures or error. The constructor builds every page once, and _redraw picks the
 * page from the bloc's state each time that state changes. reload asks the bloc for fresh figures.
 * It is called at start, by a single-shot timer that the first win or credit change of a burst
 * starts, and by the error page's retry button. Value labels keep their caption in a property, so
 * showValue can give screen readers the caption and the value together.
 */
#include "ui/widgets/tickets_stats_widget.h"

#include "core/bloc/tickets/tickets_stats_bloc.h"
#include "core/models/money.h"
#include "core/platform/async.h"
#include "core/platform/service_registry.h"
#include "core/services/transaction_updates.h"
#include "ui/theme/busy_indicator.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Side of the square icon tile in pixels; the 24-pixel icon is centred inside it.
constexpr int tileSize = 44;

// A screen reader reads the name of a label, not its text: the name
// carries both, "Total Vendido: $1,000.00".
void showValue(QLabel* value, const QString& text) {
    value->setText(text);
    // The name is rewritten with every new value, so it always matches the text on screen.
    value->setAccessibleName(value->property("caption").toString() + QStringLiteral(": ") + text);
}

} // namespace

QString TicketsStatsWidget::rateText(double rate) {
    // One decimal, then a percent sign: 25 gives "25.0%" and 33.333 gives "33.3%". The rate is
    // printed as given and is not multiplied by 100.
    return QString::number(rate, 'f', 1) + QStringLiteral("%");
}

TicketsStatsWidget::TicketsStatsWidget(QWidget* parent)
    : QWidget(parent)
    , m_bloc(ServiceRegistry::find<TicketsStatsBloc>()) {
    setObjectName(QStringLiteral("ticketsStatsWidget"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);

    m_emptyPage = new QWidget(m_pages);
    m_emptyPage->setObjectName(QStringLiteral("ticketsStatsEmpty"));
    m_pages->addWidget(m_emptyPage);
    m_busyPage = new QWidget(m_pages);
    m_busyPage->setObjectName(QStringLiteral("ticketsStatsBusy"));
    auto* busyLayout = new QHBoxLayout(m_busyPage);
    busyLayout->addWidget(new BusyIndicator(36, Theme::primary(), m_busyPage), 0, Qt::AlignCenter);
    m_pages->addWidget(m_busyPage);
    m_statsPage = buildStatsCard();
    m_pages->addWidget(m_statsPage);
    m_errorPage = buildErrorCard();
    m_pages->addWidget(m_errorPage);

    // Settlements, sends, payments and deletions move the figures; they are
    // added up by the database off the event loop, once for a burst.
    m_changeTimer = new QTimer(this);
    m_changeTimer->setSingleShot(true);
    m_changeTimer->setInterval(Async::scaled(changeSettleTime));
    // reload stops this timer itself, so any direct reload also cancels a timed one that is still
    // pending.
    connect(m_changeTimer, &QTimer::timeout, this, &TicketsStatsWidget::reload);
    const TransactionUpdates* updates = &TransactionUpdates::instance();
    // Started by the first change of a burst, not pushed back by the next
    // ones: a steady stream of changes still shows new figures.
    for (auto changed : {&TransactionUpdates::winsChanged, &TransactionUpdates::creditsChanged})
        connect(updates, changed, m_changeTimer, [this] {
            if (!m_changeTimer->isActive())
                m_changeTimer->start();
        });

    if (m_bloc)
        connect(m_bloc, &BlocBase::stateChanged, this, &TicketsStatsWidget::_redraw);
    // Draws the bloc's current state before the new request is sent, so a shared bloc that already
    // holds figures shows them at once.
    _redraw();
    // What changed while the panel was not shown is read now.
    reload();
}

void TicketsStatsWidget::reload() {
    // A burst that started the timer at 0 ms and is followed by a reload at 100 ms gives no second
    // read at 250 ms.
    m_changeTimer->stop();
    if (m_bloc)
        m_bloc->add(GetTicketsStats{});
}

// Each call of the row lambda below adds one line with an icon tile, a caption and an empty value
// label, and returns that value label for _redraw to fill.
QWidget* TicketsStatsWidget::buildStatsCard() {
    auto* card = new QFrame(m_pages);
    card->setObjectName(QStringLiteral("ticketsStatsCard"));
    Theme::styleCard(card, Theme::surface(), Theme::cardOutline());
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* heading = new QLabel(QStringLiteral("Estadísticas de Tickets"), card);
    heading->setObjectName(QStringLiteral("ticketsStatsHeading"));
    heading->setFont(Theme::bodyFont(18, QFont::Bold));
    column->addWidget(heading);

    auto row = [&](const char* name, const QString& label, const QIcon& icon,
                   const QColor& colour) {
        auto* line = new QWidget(card);
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        auto* tile = new QLabel(line);
        tile->setFixedSize(tileSize, tileSize);
        tile->setAlignment(Qt::AlignCenter);
        tile->setPixmap(icon.pixmap(24, 24));
        Theme::styleIconTile(tile, colour);
        layout->addWidget(tile);

        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        auto* caption = new QLabel(label, line);
        caption->setFont(Theme::bodyFont(14));
        Theme::setTextColour(caption, Theme::mutedText());
        texts->addWidget(caption);
        auto* value = new QLabel(line);
        value->setObjectName(QString::fromLatin1(name));
        value->setFont(Theme::bodyFont(20, QFont::Bold));
        Theme::setTextColour(value, colour);
        // Read with its caption once it has a value (see showValue).
        value->setProperty("caption", label);
        // Until the first figures arrive, a screen reader hears only the caption.
        value->setAccessibleName(label);
        texts->addWidget(value);
        layout->addLayout(texts, 1);
        column->addWidget(line);
        return value;
    };
    m_totalTickets = row("statTotalTickets", QStringLiteral("Total de Tickets"),
                         Icons::receipt(Theme::info()), Theme::info());
    m_totalSold = row("statTotalSold", QStringLiteral("Total Vendido"),
                      Icons::money(Theme::success()), Theme::success());
    m_totalPayed = row("statTotalPayed", QStringLiteral("Total Pagado"),
                       Icons::payment(Theme::warning()), Theme::warning());
    m_pendingAmount = row("statPendingAmount", QStringLiteral("Pendiente"),
                          Icons::pending(Theme::error()), Theme::error());
    m_paymentRate = row("statPaymentRate", QStringLiteral("Tasa de Pago"),
                        Icons::trendingUp(Theme::accentPurple()), Theme::accentPurple());
    return card;
}

QWidget* TicketsStatsWidget::buildErrorCard() {
    auto* card = new QFrame(m_pages);
    card->setObjectName(QStringLiteral("ticketsStatsErrorCard"));
    Theme::styleCard(card, Theme::errorBackground(), Theme::errorOutline());
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);

    auto* icon = new QLabel(card);
    icon->setPixmap(Icons::errorCircle(Theme::error()).pixmap(40, 40));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Error al cargar estadísticas"), card);
    title->setObjectName(QStringLiteral("ticketsStatsErrorTitle"));
    title->setFont(Theme::bodyFont(18, QFont::Bold));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    m_errorMessage = new QLabel(card);
    m_errorMessage->setObjectName(QStringLiteral("ticketsStatsErrorMessage"));
    m_errorMessage->setFont(Theme::bodyFont(14));
    m_errorMessage->setWordWrap(true);
    m_errorMessage->setAlignment(Qt::AlignCenter);
    Theme::setTextColour(m_errorMessage, Theme::error());
    column->addWidget(m_errorMessage);

    // Retry sends a new request. Because the figures page is not current, _redraw then shows the
    // busy page until the answer arrives.
    auto* retry = new QPushButton(QStringLiteral("Reintentar"), card);
    retry->setObjectName(QStringLiteral("ticketsStatsRetry"));
    retry->setIcon(Icons::refresh(Theme::onPrimary()));
    Theme::styleFilledButton(retry, 16, Theme::error());
    connect(retry, &QPushButton::clicked, this, &TicketsStatsWidget::reload);
    column->addWidget(retry, 0, Qt::AlignHCenter);
    return card;
}

void TicketsStatsWidget::_redraw() {
    if (!m_bloc) {
        m_pages->setCurrentWidget(m_emptyPage);
        return;
    }
    const TicketsStatsState& state = m_bloc->state();
    // The busy page only replaces the empty, busy or error page. After an error, a reload shows
    // the spinner, while a reload over shown figures keeps them until they are replaced.
    if (std::holds_alternative<TicketsStatsInitial>(state) ||
        std::holds_alternative<GettingTicketsStats>(state)) {
        // Figures shown stay while newer ones are added up.
        if (m_pages->currentWidget() != m_statsPage)
            m_pages->setCurrentWidget(m_busyPage);
    } else if (const auto* got = std::get_if<GotTicketsStats>(&state)) {
        const TicketStatistics& stats = got->stats;
        // The count is printed as a plain integer; the three money amounts use their own text().
        showValue(m_totalTickets, QString::number(stats.totalTickets));
        showValue(m_totalSold, stats.totalSold.text());
        showValue(m_totalPayed, stats.totalPayed.text());
        showValue(m_pendingAmount, stats.pendingAmount.text());
        showValue(m_paymentRate, rateText(stats.paymentRate));
        m_pages->setCurrentWidget(m_statsPage);
    } else if (const auto* error = std::get_if<TicketsStatsError>(&state)) {
        // The figure labels keep their old values behind this page, and the next success
        // overwrites them.
        m_errorMessage->setText(error->message);
        m_pages->setCurrentWidget(m_errorPage);
    } else {
        // Any other state falls back to the empty page.
        m_pages->setCurrentWidget(m_emptyPage);
    }
}
