#pragma once

#include <QWidget>
#include <chrono>

class QLabel;
class QStackedWidget;
class QTimer;
class TicketsStatsBloc;

// The statistics over all tickets: count, sold, paid, pending and payment
// rate. Draws the shared TicketsStatsBloc. The figures are read when the
// panel is made, again shortly after any credit or prize changes (a burst
// is read once), on reload() and on "Reintentar" after an error; the
// figures shown stay until the new ones are in.
class TicketsStatsWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds changeSettleTime{250};

    explicit TicketsStatsWidget(QWidget* parent = nullptr);

    void reload();

    // "25.0%"
    static QString rateText(double rate);

private:
    QWidget* buildStatsCard();
    QWidget* buildErrorCard();
    void _redraw();

    TicketsStatsBloc* m_bloc;
    QTimer* m_changeTimer = nullptr;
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
