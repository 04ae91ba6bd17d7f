#include "core/bloc/tickets/tickets_stats_bloc.h"
#include "core/platform/service_registry.h"
#include "core/services/database_service.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/temp_app_dirs.h"
#include "ui/widgets/tickets_stats_widget.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class TicketsStatsWidgetTest : public ::testing::Test {
protected:
    void SetUp() override { ServiceRegistry::registerInstance(bloc); }

    static void credit(double amount, const QString& status) {
        DatabaseService::insertCredit(
            {std::nullopt, "1", amount, status, QDateTime::currentDateTime(), false});
    }
    static void prize(double amount, bool paid = false) {
        DatabaseService::insertWin(
            {std::nullopt, "1", amount, paid, QDateTime::currentDateTime(), false});
    }

    std::unique_ptr<TicketsStatsWidget> show() {
        auto widget = std::make_unique<TicketsStatsWidget>();
        widget->show();
        return widget;
    }
    static QString page(const TicketsStatsWidget& widget) {
        return widget.findChild<QStackedWidget*>()->currentWidget()->objectName();
    }
    static QString value(const TicketsStatsWidget& widget, const char* name) {
        return widget.findChild<QLabel*>(name)->text();
    }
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
    EXPECT_EQ(figures(*widget), QStringList({"0", "$0", "$0", "$0", "0.0%"}));
}

// Sold is what reached a machine; paid what went out; pending what is owed.
// The figures follow every change of a credit or prize, and a panel shown
// again reads what changed meanwhile; the figures shown stay until the new
// ones are in.
TEST_F(TicketsStatsWidgetTest, FiguresInDominicanCurrencyFollowEveryChange) {
    credit(15000, "entregado");
    credit(6000, "fallido");
    credit(500, "pendiente"); // not a ticket
    prize(3000, true);
    prize(1250);
    auto first = show();
    ASSERT_TRUE(waitUntil([&] { return page(*first) == "ticketsStatsCard"; }));
    EXPECT_EQ(figures(*first), QStringList({"4", "$15,000", "$3,000", "$1,250", "20.0%"}));
    // A screen reader reads each figure with its caption.
    const std::pair<const char*, const char*> spoken[] = {
        {"statTotalTickets", "Total de Tickets: 4"}, {"statTotalSold", "Total Vendido: $15,000"},
        {"statTotalPayed", "Total Pagado: $3,000"},  {"statPendingAmount", "Pendiente: $1,250"},
        {"statPaymentRate", "Tasa de Pago: 20.0%"},
    };
    for (const auto& [name, text] : spoken)
        EXPECT_EQ(first->findChild<QLabel*>(name)->accessibleName(), text);

    QStringList pagesShown;
    auto* pages = first->findChild<QStackedWidget*>();
    QObject::connect(pages, &QStackedWidget::currentChanged, pages,
                     [&] { pagesShown << pages->currentWidget()->objectName(); });
    credit(1000, "entregado");
    credit(1000, "entregado");
    ASSERT_TRUE(waitUntil([&] { return value(*first, "statTotalSold") == "$17,000"; }));
    EXPECT_EQ(figures(*first), QStringList({"6", "$17,000", "$3,000", "$1,250", "17.6%"}));
    EXPECT_TRUE(pagesShown.isEmpty()) << pagesShown.join(", ").toStdString();

    first.reset();
    prize(500, true);
    auto second = show();
    ASSERT_TRUE(waitUntil([&] { return value(*second, "statTotalPayed") == "$3,500"; }));
    EXPECT_EQ(figures(*second), QStringList({"7", "$17,000", "$3,500", "$1,250", "20.6%"}));
}

TEST(TicketsStatsWidget, CurrencyHasNoDecimalsAndAPlainMinus) {
    const std::pair<double, QString> cases[] = {
        {1234567, "$1,234,567"}, {-250, "-$250"}, {0, "$0"}, {0.4, "$0"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(TicketsStatsWidget::currencyText(value), text) << value;
    EXPECT_EQ(TicketsStatsWidget::rateText(33.333), "33.3%");
    EXPECT_EQ(TicketsStatsWidget::rateText(0), "0.0%");
}

TEST_F(TicketsStatsWidgetTest, FailureShowsTheErrorCardAndRetryLoadsAgain) {
    DatabaseService::exec("ALTER TABLE credits RENAME TO credits_away");
    auto widget = show();
    ASSERT_TRUE(waitUntil([&] { return page(*widget) == "ticketsStatsErrorCard"; }));
    EXPECT_EQ(value(*widget, "ticketsStatsErrorTitle"), "Error al cargar estadísticas");
    EXPECT_TRUE(
        value(*widget, "ticketsStatsErrorMessage").startsWith("Error al obtener estadísticas: "));

    DatabaseService::exec("ALTER TABLE credits_away RENAME TO credits");
    credit(200, "entregado");
    // A quick read can end inside the click: the pages shown are recorded.
    QStringList shown;
    auto* pages = widget->findChild<QStackedWidget*>();
    QObject::connect(pages, &QStackedWidget::currentChanged, pages,
                     [&] { shown << pages->currentWidget()->objectName(); });
    QTest::mouseClick(widget->findChild<QPushButton*>("ticketsStatsRetry"), Qt::LeftButton);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.front(), "ticketsStatsBusy");
    ASSERT_TRUE(waitUntil([&] { return page(*widget) == "ticketsStatsCard"; }));
    EXPECT_EQ(value(*widget, "statTotalSold"), "$200");
}
