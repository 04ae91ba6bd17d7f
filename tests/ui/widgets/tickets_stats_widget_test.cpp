/*
 * Tests the tickets statistics panel. The fixture registers one TicketsStatsBloc with
 * ServiceRegistry and keeps TempAppDirs and LogCapture for the length of the test. Each test
 * inserts credits and prizes through DatabaseService, shows a TicketsStatsWidget and waits for its
 * QStackedWidget to reach a named page. It then reads the figure labels by objectName. Other tests
 * check that money text matches ReportSummary and TicketTableModel, check the rate format, and
 * rename the credits table to force the error page and a retry.
 */
#include "core/bloc/tickets/tickets_stats_bloc.h"
#include "core/platform/service_registry.h"
#include "core/services/database_service.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/temp_app_dirs.h"
#include "ui/screens/report/report_summary.h"
#include "ui/screens/widgets/ticket_table_model.h"
#include "ui/widgets/tickets_stats_widget.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class TicketsStatsWidgetTest : public ::testing::Test {
protected:
    // Each test registers the fixture's bloc before any widget is shown.
    void SetUp() override { ServiceRegistry::registerInstance(bloc); }

    // Inserts a credit for machine "1" with the given status, stamped with the current time.
    static void credit(Money amount, const QString& status) {
        DatabaseService::insertCredit(
            {std::nullopt, "1", amount, status, QDateTime::currentDateTime(), false});
    }
    static void prize(Money amount, bool paid = false) {
        DatabaseService::insertWin(
            {std::nullopt, "1", amount, paid, QDateTime::currentDateTime(), false});
    }

    // Shows the widget at once; callers then wait for its page. Returning a unique_ptr lets a test
    // destroy the panel with reset.
    std::unique_ptr<TicketsStatsWidget> show() {
        auto widget = std::make_unique<TicketsStatsWidget>();
        widget->show();
        return widget;
    }
    // The pages the tests look for are "ticketsStatsCard" for the figures, "ticketsStatsBusy" and
    // "ticketsStatsErrorCard".
    static QString page(const TicketsStatsWidget& widget) {
        return widget.findChild<QStackedWidget*>()->currentWidget()->objectName();
    }
    static QString value(const TicketsStatsWidget& widget, const char* name) {
        return widget.findChild<QLabel*>(name)->text();
    }
    // The five figures in a fixed order: tickets, sold, paid, pending and rate.
    static QStringList figures(const TicketsStatsWidget& widget) {
        return {value(widget, "statTotalTickets"), value(widget, "statTotalSold"),
                value(widget, "statTotalPayed"), value(widget, "statPendingAmount"),
                value(widget, "statPaymentRate")};
    }

    TempAppDirs dirs;
    LogCapture log;
    std::shared_ptr<TicketsStatsBloc> bloc = std::make_shared<TicketsStatsBloc>();
};

} // namespace

TEST_F(TicketsStatsWidgetTest, WithoutTicketsEveryFigureIsZero) {
    auto widget = show();
    EXPECT_TRUE(waitUntil([&] { return page(*widget) == "ticketsStatsCard"; }));
    EXPECT_EQ(figures(*widget), QStringList({"0", "$0.00", "$0.00", "$0.00", "0.0%"}));
}

// Sold is what reached a machine; paid what went out; pending what is owed.
// The figures follow every change of a credit or prize, and a panel shown
// again reads what changed meanwhile; the figures shown stay until the new
// ones are in.
TEST_F(TicketsStatsWidgetTest, FiguresInDominicanCurrencyFollowEveryChange) {
    // Worked case: "entregado" and "fallido" credits plus two prizes make 4 tickets, and the
    // "pendiente" credit is left out. Sold is the delivered 15,000 only. Paid is the paid prize of
    // 3,000 and pending is the unpaid 1,250. The rate is 3,000 / 15,000 = 20.0%.
    credit(Money::fromUnits(15000), "entregado");
    credit(Money::fromUnits(6000), "fallido");
    credit(Money::fromUnits(500), "pendiente"); // not a ticket
    prize(Money::fromUnits(3000), true);
    prize(Money::fromUnits(1250));
    auto first = show();
    ASSERT_TRUE(waitUntil([&] { return page(*first) == "ticketsStatsCard"; }));
    EXPECT_EQ(figures(*first), QStringList({"4", "$15,000.00", "$3,000.00", "$1,250.00", "20.0%"}));
    // A screen reader reads each figure with its caption.
    const std::pair<const char*, const char*> spoken[] = {
        {"statTotalTickets", "Total de Tickets: 4"},
        {"statTotalSold", "Total Vendido: $15,000.00"},
        {"statTotalPayed", "Total Pagado: $3,000.00"},
        {"statPendingAmount", "Pendiente: $1,250.00"},
        {"statPaymentRate", "Tasa de Pago: 20.0%"},
    };
    for (const auto& [name, text] : spoken)
        EXPECT_EQ(first->findChild<QLabel*>(name)->accessibleName(), text);

    QStringList pagesShown;
    auto* pages = first->findChild<QStackedWidget*>();
    // Records every page switch from here on. An empty list after the update proves the figures
    // card stayed on screen while the new figures loaded.
    QObject::connect(pages, &QStackedWidget::currentChanged, pages,
                     [&] { pagesShown << pages->currentWidget()->objectName(); });
    credit(Money::fromUnits(1000), "entregado");
    credit(Money::fromUnits(1000), "entregado");
    ASSERT_TRUE(waitUntil([&] { return value(*first, "statTotalSold") == "$17,000.00"; }));
    // Two more delivered credits give 6 tickets and 17,000 sold, so the rate becomes 3,000 /
    // 17,000 = 17.647, shown as 17.6%.
    EXPECT_EQ(figures(*first), QStringList({"6", "$17,000.00", "$3,000.00", "$1,250.00", "17.6%"}));
    EXPECT_TRUE(pagesShown.isEmpty()) << pagesShown.join(", ").toStdString();

    // The first panel is destroyed before the prize is inserted, so only the newly shown panel can
    // pick the prize up.
    first.reset();
    prize(Money::fromUnits(500), true);
    auto second = show();
    ASSERT_TRUE(waitUntil([&] { return value(*second, "statTotalPayed") == "$3,500.00"; }));
    // Paid is now 3,500 over 7 tickets, and 3,500 / 17,000 = 20.588 rounds to 20.6%.
    EXPECT_EQ(figures(*second),
              QStringList({"7", "$17,000.00", "$3,500.00", "$1,250.00", "20.6%"}));
}

TEST(TicketsStatsWidget, RateHasOneDecimal) {
    // Rounds to one decimal, so 33.333 becomes "33.3%" and zero still shows its decimal.
    EXPECT_EQ(TicketsStatsWidget::rateText(33.333), "33.3%");
    EXPECT_EQ(TicketsStatsWidget::rateText(0), "0.0%");
}

// An amount reads the same on every screen: the statistics, the report's
// totals and the ticket table.
TEST_F(TicketsStatsWidgetTest, AmountsReadTheSameOnEveryScreen) {
    // Amounts are in cents; for example 98765450 becomes "$987,654.50", with thousands grouped by
    // commas.
    const std::pair<qint64, QString> cases[] = {{0, "$0.00"},
                                                {1, "$0.01"},
                                                {9975, "$99.75"},
                                                {98765450, "$987,654.50"},
                                                {99999999999, "$999,999,999.99"}};
    ReportSummary summary;
    for (const auto& [amount, text] : cases) {
        // The table is emptied each round, so sold equals this one amount only.
        DatabaseService::exec("DELETE FROM credits");
        credit(Money::fromCents(amount), "entregado");
        auto widget = show();
        EXPECT_TRUE(waitUntil([&] { return value(*widget, "statTotalSold") == text; }))
            << value(*widget, "statTotalSold").toStdString();

        // ReportSummary takes six totals; only the first is set here.
        summary.showTotals({Money::fromCents(amount), {}, {}, {}, {}, {}});
        EXPECT_EQ(summary.findChild<QLabel*>("totalSold")->text(), text);

        Ticket ticket;
        ticket.isCredit = true;
        ticket.soldAmount = Money::fromCents(amount);
        TicketTableModel table(true);
        table.setTickets(GotTickets({ticket}));
        // The sold column is found through sectionOf, so the check does not depend on column
        // positions.
        EXPECT_EQ(table.index(0, table.sectionOf(TicketTableModel::Column::sold)).data(), text);
    }
}

// The report's totals show every cent, grouped, with the sign before the "$".
TEST(ReportSummary, TotalsReadToTheCent) {
    // The negative case puts the sign before the dollar: -43000 cents reads "-$430.00".
    const std::pair<qint64, QString> cases[] = {{1, "$0.01"},
                                                {9975, "$99.75"},
                                                {98765450, "$987,654.50"},
                                                {99999999999, "$999,999,999.99"},
                                                {-43000, "-$430.00"},
                                                {0, "$0.00"}};
    ReportSummary summary;
    for (const auto& [amount, text] : cases) {
        const Money money = Money::fromCents(amount);
        // The same amount fills all six totals, and three of the labels are checked.
        summary.showTotals({money, money, money, money, money, money});
        for (const char* name : {"totalSold", "totalNet", "totalInDoubt"})
            EXPECT_EQ(summary.findChild<QLabel*>(name)->text(), text) << name;
    }
}

TEST_F(TicketsStatsWidgetTest, FailureShowsTheErrorCardAndRetryLoadsAgain) {
    // Renaming the table makes the statistics query fail, which drives the panel to its error
    // card.
    DatabaseService::exec("ALTER TABLE credits RENAME TO credits_away");
    auto widget = show();
    ASSERT_TRUE(waitUntil([&] { return page(*widget) == "ticketsStatsErrorCard"; }));
    EXPECT_EQ(value(*widget, "ticketsStatsErrorTitle"), "Error al cargar estadísticas");
    // Only the prefix is fixed; the rest of the message comes from the database error.
    EXPECT_TRUE(
        value(*widget, "ticketsStatsErrorMessage").startsWith("Error al obtener estadísticas: "));

    // The table is restored and one 200 credit is added, so a successful retry shows "$200.00".
    DatabaseService::exec("ALTER TABLE credits_away RENAME TO credits");
    credit(Money::fromUnits(200), "entregado");
    // A quick read can end inside the click: the pages shown are recorded.
    QStringList shown;
    auto* pages = widget->findChild<QStackedWidget*>();
    QObject::connect(pages, &QStackedWidget::currentChanged, pages,
                     [&] { shown << pages->currentWidget()->objectName(); });
    // mouseClick delivers the press synchronously, so a fast read can finish before waitUntil
    // first looks. The recorded list still shows that Busy was the first page shown.
    QTest::mouseClick(widget->findChild<QPushButton*>("ticketsStatsRetry"), Qt::LeftButton);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.front(), "ticketsStatsBusy");
    ASSERT_TRUE(waitUntil([&] { return page(*widget) == "ticketsStatsCard"; }));
    EXPECT_EQ(value(*widget, "statTotalSold"), "$200.00");
}
