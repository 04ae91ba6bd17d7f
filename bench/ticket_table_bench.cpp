// The ticket table with a year of tickets: the time from a delivered list to
// the first painted frame, and a scroll from the top to the bottom, against a
// plain table view over a minimal model that returns the same texts.
//
//   ticket_table_bench [tickets]      (default 200000: half credits, half prizes)

#include "core/bloc/tickets/tickets_bloc.h"
#include "core/models/credit.h"
#include "core/platform/service_registry.h"
#include "ui/screens/widgets/ticket_table.h"
#include "ui/screens/widgets/ticket_table_model.h"
#include "ui/theme/theme.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Each measurement is taken this many times, and the median is reported.
constexpr int repetitions = 5;
// A positive BENCH_FRAMES replaces the default of 1000 scroll frames.
const int scrollFrames = qEnvironmentVariableIntValue("BENCH_FRAMES") > 0
                             ? qEnvironmentVariableIntValue("BENCH_FRAMES")
                             : 1000;
const QSize tableSize(1300, 700);
// This is the fixed row height given to the plain view's rows.
constexpr int rowHeight = 48;

// A tickets bloc that delivers the lists it is handed and loads nothing.
class HandFedTicketsBloc : public TicketsBloc {
public:
    // The list is built beforehand, as the bloc builds it before delivering.
    void deliver(const GotTickets& list) { emitState(list); }
    // Emptying the bloc before each run makes the next delivery a change from a loading state, so
    // each timed first frame starts from an empty table.
    void clear() { emitState(GettingTickets{}); }

protected:
    // Events load nothing, so only deliver and clear change the bloc's state.
    QCoro::Task<void> onEvent(TicketsEvent) override { co_return; }
};

// The fixed seed builds the same tickets on every run. Each ticket is 157 s older than the one
// before it, so 200000 tickets span 31,400,000 s, about 363 days, back from the last second of
// 2024. Ids run from count down to 1, even positions are credits, and amounts are 10000 to 200000
// cents in steps of 10000.
std::vector<Ticket> year(int count) {
    QRandomGenerator random(20250305);
    std::vector<Ticket> tickets;
    tickets.reserve(static_cast<size_t>(count));
    const QDateTime end(QDate(2024, 12, 31), QTime(23, 59, 59));
    for (int i = 0; i < count; ++i) {
        Ticket ticket;
        const qint64 machine = 1 + random.bounded(50);
        ticket.machine = Machine{machine, QStringLiteral("Máquina %1").arg(machine), std::nullopt};
        // Newest first, as the list arrives.
        ticket.createdAt = end.addSecs(-static_cast<qint64>(i) * 157);
        ticket.id = count - i;
        ticket.isCredit = i % 2 == 0;
        ticket.category = ticket.isCredit ? Ticket::credito : Ticket::premio;
        const qint64 amount = 10000 * (1 + random.bounded(20));
        if (ticket.isCredit) {
            ticket.soldAmount = Money::fromCents(amount);
            ticket.status = random.bounded(5) == 0 ? Credit::fallido : Credit::entregado;
        } else {
            ticket.prizeAmount = Money::fromCents(amount);
            ticket.isPaid = random.bounded(2) == 0;
        }
        tickets.push_back(std::move(ticket));
    }
    return tickets;
}

// The same texts, nothing more.
class MinimalModel : public QAbstractTableModel {
public:
    // Keeps only a pointer, so the vector must outlive its use by the model. The reset lets the
    // view drop and reload every row.
    void setTickets(const std::vector<Ticket>* tickets) {
        beginResetModel();
        m_tickets = tickets;
        endResetModel();
    }
    int rowCount(const QModelIndex& = {}) const override {
        return m_tickets ? static_cast<int>(m_tickets->size()) : 0;
    }
    int columnCount(const QModelIndex& = {}) const override { return 7; }
    // Only display texts are answered, so the plain view pays for text and nothing else. The last
    // column holds a status for credits only and stays empty for prizes.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        // Views ask only for rows below rowCount, which is 0 while the pointer is null.
        const Ticket& t = (*m_tickets)[static_cast<size_t>(index.row())];
        switch (index.column()) {
        case 0:
            return t.machine.name;
        case 1:
            return TicketTableModel::formatDateTime(t.createdAt);
        case 2:
            return QString::number(t.id);
        case 3:
            return TicketTableModel::formatAmount(t.soldAmount);
        case 4:
            return TicketTableModel::formatAmount(t.prizeAmount);
        case 5:
            return t.category;
        default:
            return t.isCredit ? (t.status == Credit::entregado ? QStringLiteral("Éxito")
                                                               : QStringLiteral("Error"))
                              : QString();
        }
    }

private:
    const std::vector<Ticket>* m_tickets = nullptr;
};

// Counts paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    // Counts Paint events and still passes them on to the widget.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// Takes the vector by value so the caller's order is kept. With 5 runs it returns the third
// fastest, index 2.
double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double elapsedMs(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// From the list's delivery until the viewport has painted once.
double firstFrameMs(QAbstractScrollArea* view, const std::function<void()>& deliver,
                    std::vector<double>* handled = nullptr) {
    // The filter is installed before delivery so no paint is missed. When handled is given, it
    // records the time deliver() itself took, before any event is processed. The loop then spins
    // until the viewport has painted once.
    PaintCounter counter;
    view->viewport()->installEventFilter(&counter);
    QElapsedTimer timer;
    timer.start();
    deliver();
    if (handled)
        handled->push_back(elapsedMs(timer));
    while (counter.paints == 0)
        QCoreApplication::processEvents();
    const double ms = elapsedMs(timer);
    view->viewport()->removeEventFilter(&counter);
    return ms;
}

// Evenly spaced positions from the top to the bottom, each one painted.
double scrollMs(QAbstractScrollArea* view) {
    // Starts from the top, and lets that settle before the clock starts.
    QScrollBar* bar = view->verticalScrollBar();
    bar->setValue(0);
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    for (int frame = 1; frame <= scrollFrames; ++frame) {
        // The product is computed in 64 bits because maximum times frame can pass the int range
        // (5,000,000 × 1000). The last frame lands exactly on the maximum.
        bar->setValue(static_cast<int>(static_cast<qint64>(bar->maximum()) * frame / scrollFrames));
        // repaint() paints at once, so every position is painted inside the timed loop.
        view->viewport()->repaint();
    }
    return elapsedMs(timer);
}

void report(const char* what, double ms, const char* note) {
    std::printf("%-46s %9.1f ms   %s\n", what, ms, note);
}

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform lets the bench run without a display, and a platform chosen in the
    // environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Theme::install(app);
    // A non-numeric argument gives 0 tickets, because atoi returns 0.
    const int count = argc > 1 ? std::atoi(argv[1]) : 200'000;

    auto bloc = std::make_shared<HandFedTicketsBloc>();
    ServiceRegistry::registerInstance<TicketsBloc>(bloc);
    // The list is built once, outside the timing. The plain model shows the same vector through
    // the tickets reference, so both views show identical data.
    const GotTickets list(year(count));
    const std::vector<Ticket>& tickets = list.tickets();

    TicketTable table({.isReport = true,
                       .startDate = QDateTime(QDate(2024, 1, 1), QTime()),
                       .endDate = QDateTime(QDate(2024, 12, 31), QTime())});
    table.resize(tableSize);
    table.show();
    QCoreApplication::processEvents();

    MinimalModel minimal;
    QTableView plain;
    plain.setModel(&minimal);
    // The same rows per screen as the ticket table.
    plain.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    plain.verticalHeader()->setDefaultSectionSize(rowHeight);
    plain.resize(tableSize);
    plain.show();
    QCoreApplication::processEvents();

    std::vector<double> tableFirst, tableHandled, plainFirst, tableScroll, plainScroll;
    // Both views are emptied and the result painted before each timed delivery. They alternate in
    // every repetition so that both run under similar conditions.
    for (int i = 0; i < repetitions; ++i) {
        bloc->clear();
        QCoreApplication::processEvents();
        tableFirst.push_back(firstFrameMs(
            table.view(), [&] { bloc->deliver(list); }, &tableHandled));
        tableScroll.push_back(scrollMs(table.view()));

        minimal.setTickets(nullptr);
        QCoreApplication::processEvents();
        plainFirst.push_back(firstFrameMs(&plain, [&] { minimal.setTickets(&tickets); }));
        plainScroll.push_back(scrollMs(&plain));
    }

    // Counts the pay buttons that exist after the runs, for the header line.
    const int buttons = static_cast<int>(table.findChildren<QPushButton*>("payButton").size());
    std::printf("%d tickets, %dx%d table, %d scroll frames; %d pay buttons exist "
                "(median of %d runs)\n\n",
                count, tableSize.width(), tableSize.height(), scrollFrames, buttons, repetitions);
    char note[96];
    report("plain view: delivery to first frame", median(plainFirst), "");
    // The ratio of the two medians, so 30 ms against 20 ms prints "1.50 x plain".
    std::snprintf(note, sizeof note, "%.2f x plain (target < 2 x, < 100 ms)",
                  median(tableFirst) / median(plainFirst));
    report("ticket table: delivery to first frame", median(tableFirst), note);
    report("  of which the list's delivery itself", median(tableHandled), "");
    std::vector<double> totalsTimes;
    // The totals are timed on their own over the same tickets, outside any delivery.
    for (int i = 0; i < repetitions; ++i) {
        QElapsedTimer timer;
        timer.start();
        TicketTable::computeTotals(tickets);
        totalsTimes.push_back(elapsedMs(timer));
    }
    report("  of which the totals", median(totalsTimes), "");
    report("plain view: scroll top to bottom", median(plainScroll), "");
    // The time per frame is the median scroll time divided by the frames, so 2000 ms over 1000
    // frames is 2.00 ms a frame.
    std::snprintf(note, sizeof note, "%.2f x plain (target < 2 x), %.2f ms a frame",
                  median(tableScroll) / median(plainScroll), median(tableScroll) / scrollFrames);
    report("ticket table: scroll top to bottom", median(tableScroll), note);
    // Returns 0 whatever the results, since the targets are only printed.
    return 0;
}
