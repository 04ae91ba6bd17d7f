#pragma once

#include "core/models/money.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

class PrintBloc;
class QAbstractButton;
class QLabel;
class ReportDateFilters;
class ReportSidebar;
class ReportSummary;
class ScreensController;
class TicketTable;
class TicketsBloc;

// The agency's sales over a range of days: the "Desde" and "Hasta" dates,
// the query, five totals, the tickets of the range, and the printed report.
// The wide layout, a row with the logo and buttons at the right, whenever
// every part of it fits; else one scrolling column. The dates and totals
// survive a switch.
class ReportScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int narrowTableHeight = 400;
    // The least the ticket table takes in the wide layout.
    static constexpr QSize wideTableMinimum{560, 240};
    // Between the wide layout's left column and the logo and buttons.
    static constexpr int wideRightGap = 30;
    static constexpr int wideDateFieldWidth = 200;
    static constexpr int refusalDurationMs = 2000;
    static constexpr int printErrorDurationMs = 3000;

    explicit ReportScreen(QWidget* parent = nullptr);

    QDate fromDate() const;
    QDate toDate() const;
    // The days the totals on screen cover; none until a list has arrived
    // for the dates chosen. "Imprimir" prints exactly these.
    std::optional<std::pair<QDate, QDate>> totalsRange() const { return m_totalsRange; }
    bool isQueryBusy() const { return m_queryBusy; }
    bool isNarrowLayout() const { return m_narrow.value_or(false); }

    // The table's totals of the list it shows: delivered credits, paid
    // prizes (given twice) and unpaid prizes.
    void handleTotals(Money totalSold, Money totalPaid, Money paidPrizes, Money pendingPrizes);

    // "5 mar, 2025".
    static QString formatDate(const QDate& day);
    // The picker's bounds on a given day: the first of the month a year back, and that day.
    static std::pair<QDate, QDate> pickerBounds(const QDate& today);
    // A line's name, in the report's bold face.
    static QLabel* boldLabel(const QString& text, QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QAbstractButton* _buildQueryButton();
    TicketTable* _buildTicketTable();
    ReportSidebar* _buildSidebar();
    void _applyLayout();
    bool _wideFits() const;
    QWidget* _buildNarrowLayout();
    QWidget* _buildWideLayout();
    void _showTotals();
    // Ctrl+P prints, Esc goes back.
    void _addShortcuts();
    void _clearTotals();

    void _onRangeChanged();
    void _runQuery();
    void _onTicketsState();
    void _onPrintState();
    void _requestPrint();
    void _requestExport();
    void _goHome();
    // Reads the tickets of the range on screen off the event loop, then
    // asks for the document.
    QCoro::Task<void> _print();

    // The screen's own, shared with its table: the query fills the table.
    std::shared_ptr<TicketsBloc> m_ticketsBloc;
    PrintBloc* m_printBloc;
    ScreensController* m_screens;

    bool m_queryBusy = true;
    // Dates changed while a list was loading: asked again once it is in.
    bool m_queryAgain = false;
    std::optional<std::pair<QDate, QDate>> m_totalsRange;
    std::optional<QString> m_logoPath;
    // sold, paid, net, prizes paid, prizes pending, credits in doubt
    std::array<Money, 6> m_totals{};
    std::optional<bool> m_narrow;

    QWidget* m_container = nullptr;
    ReportDateFilters* m_dateFilters = nullptr;
    QAbstractButton* m_queryButton = nullptr;
    ReportSummary* m_summary = nullptr;
    TicketTable* m_ticketTable = nullptr;
    ReportSidebar* m_sidebar = nullptr;
};
