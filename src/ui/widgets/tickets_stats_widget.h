#pragma once

#include <QWidget>

class QLabel;
class QStackedWidget;
class TicketsStatsBloc;

// The statistics over all tickets: count, sold, paid, pending and payment
// rate. Draws the shared TicketsStatsBloc, which keeps the figures for the
// whole run: they are asked for the first time the panel is shown, and
// again only by "Reintentar" after an error.
class TicketsStatsWidget : public QWidget {
    Q_OBJECT
public:
    explicit TicketsStatsWidget(QWidget* parent = nullptr);

    // "$12,345": Dominican Spanish currency without decimals.
    static QString currencyText(double amount);
    // "25.0%"
    static QString rateText(double rate);

private:
    QWidget* buildStatsCard();
    QWidget* buildErrorCard();
    void _redraw();

    TicketsStatsBloc* m_bloc;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_busyPage = nullptr;
    QWidget* m_statsPage = nullptr;
    QWidget* m_errorPage = nullptr;
    QWidget* m_emptyPage = nullptr;
    QLabel* m_totalTickets = nullptr;
    QLabel* m_totalSold = nullptr;
    QLabel* m_totalPayed = nullptr;
    QLabel* m_pendingAmount = nullptr;
    QLabel* m_paymentRate = nullptr;
    QLabel* m_errorMessage = nullptr;
};
