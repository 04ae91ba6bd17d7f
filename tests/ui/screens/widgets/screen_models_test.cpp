// Each model of the screens under Qt's model tester from its construction,
// through every change it can make: filled, grown, emptied, filled again.

#include "core/platform/log_level.h"
#include "core/platform/log_record.h"
#include "core/services/log_service.h"
#include "support/async_test.h"
#include "support/model_checker.h"
#include "support/temp_app_dirs.h"
#include "ui/screens/widgets/info_row_list_model.h"
#include "ui/screens/widgets/log_page_model.h"
#include "ui/screens/widgets/machine_credits_model.h"
#include "ui/screens/widgets/machine_table_model.h"
#include "ui/screens/widgets/ticket_table_model.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace screen_models {

Credit credit(qint64 id, const QString& status) {
    Credit made;
    made.id = id;
    made.machineId = QStringLiteral("M-0003");
    made.amount = Money::fromCents(id * 1000);
    made.status = status;
    made.createdAt = QDateTime(QDate(2026, 12, 17), QTime(9, 0)).addSecs(id);
    return made;
}

Ticket ticket(qint64 id, bool isCredit) {
    Ticket made;
    made.machine = Machine{id % 3 + 1, QStringLiteral("Ruleta"), {}};
    made.createdAt = QDateTime(QDate(2026, 12, 17), QTime(9, 0)).addSecs(id);
    made.id = id;
    made.isCredit = isCredit;
    if (isCredit) {
        made.soldAmount = Money::fromCents(id * 100);
        made.status = Credit::entregado;
        made.category = Ticket::credito;
    } else {
        made.prizeAmount = Money::fromCents(id * 100);
        made.isPaid = id % 2 == 0;
        made.category = Ticket::premio;
    }
    return made;
}

std::vector<Ticket> tickets(int count) {
    std::vector<Ticket> made;
    for (int i = 1; i <= count; ++i)
        made.push_back(ticket(i, i % 2 == 1));
    return made;
}

} // namespace screen_models

using namespace screen_models;

TEST(InfoRowListModel, KeepsTheContractThroughNewRowsAndNone) {
    InfoRowListModel model{QIcon()};
    checkModel(&model);
    model.setRows({{"Uno", {"a", "b"}}, {"Dos", {}}});
    EXPECT_EQ(model.rowCount(), 2);
    model.setRows({});
    EXPECT_EQ(model.rowCount(), 0);
    model.setRows({{"Tres", {"c"}}});
    EXPECT_EQ(model.index(0).data().toString(), "Tres");
}

TEST(MachineCreditsModel, KeepsTheContractForEveryStateAndNone) {
    MachineCreditsModel model;
    checkModel(&model);
    model.setCredits({credit(1, Credit::fallido), credit(2, Credit::sinConfirmar),
                      credit(3, Credit::entregado), credit(4, Credit::pendiente),
                      credit(5, Credit::anulado), credit(6, Credit::reemplazado)});
    ASSERT_EQ(model.rowCount(), 6);
    EXPECT_EQ(model.actionAt(model.index(0, MachineCreditsModel::FirstAction)),
              MachineCreditsModel::Action::retry);
    EXPECT_EQ(model.actionAt(model.index(2, MachineCreditsModel::FirstAction)),
              MachineCreditsModel::Action::none);
    model.setCredits({});
    EXPECT_EQ(model.rowCount(), 0);
    model.setCredits({credit(7, Credit::sinConfirmar)});
    EXPECT_EQ(model.actionAt(model.index(0, MachineCreditsModel::SecondAction)),
              MachineCreditsModel::Action::settleFailed);
}

TEST(MachineTableModel, KeepsTheContractWithAndWithoutAddresses) {
    MachineTableModel model;
    checkModel(&model);
    model.setMachines({{1, "Ruleta", "127.0.0.1"}, {2, "Tragamonedas", std::nullopt}});
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(1, MachineTableModel::IpColumn).data().toString(), "-");
    model.setMachines({});
    EXPECT_EQ(model.rowCount(), 0);
    model.setMachines({{3, "Bingo", "127.0.0.3"}});
    EXPECT_EQ(model.index(0, MachineTableModel::NameColumn).data().toString(), "Bingo");
}

// A page grows by inserted rows; a list of another selection replaces it.
TEST(TicketTableModel, KeepsTheContractAsAPageGrowsAndIsReplaced) {
    for (const bool showMachine : {true, false}) {
        SCOPED_TRACE(showMachine ? "with the machine column" : "without it");
        TicketTableModel model(showMachine);
        checkModel(&model);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        model.setTickets(GotTickets(tickets(2), std::nullopt, std::nullopt, std::nullopt, false));
        model.setTickets(GotTickets(tickets(5), std::nullopt, std::nullopt, std::nullopt, false));
        EXPECT_EQ(model.rowCount(), 5);
        EXPECT_EQ(inserted.count(), 1) << "the rest of the page comes below it";
        // The last page ends the list; its totals come on the same rows.
        const GotTickets whole(tickets(6));
        model.setTickets(whole);
        model.setTickets(whole.withTotals({}));
        EXPECT_EQ(model.rowCount(), 6);
        model.setTickets(GotTickets(tickets(3)));
        model.setTickets(GotTickets(std::vector<Ticket>{}));
        EXPECT_EQ(model.rowCount(), 0);
        model.setTickets(std::nullopt);
        EXPECT_EQ(model.rowCount(), 0);
        EXPECT_EQ(inserted.count(), 2);
        EXPECT_EQ(reset.count(), 4);
    }
}

// Pages read off the event loop arrive as inserted rows; a new query drops a
// page of the old one still on its way.
TEST(LogPageModel, KeepsTheContractAsPagesArriveAndQueriesChange) {
    TempAppDirs dirs;
    const int stored = LogService::pageSize + 20;
    const QDateTime base(QDate(2026, 12, 16), QTime(9, 30));
    for (int i = 0; i < stored; ++i) {
        LogRecord record;
        record.level = i % 2 ? LogLevel::INFO : LogLevel::WARNING;
        record.loggerName = QStringLiteral("CreditSendingService");
        record.message = QStringLiteral("crédito %1 a http://127.0.0.3:8080/credit").arg(i);
        record.time = base.addSecs(i);
        LogService::addLog(record);
    }
    LogService::flushAndWait();

    LogPageModel model;
    checkModel(&model);
    const auto settled = [&] {
        return waitUntil([&] { return !model.isLoading(); });
    };
    const auto search = [](const char* text) {
        LogQuery query;
        query.text = QString::fromUtf8(text);
        return query;
    };
    const LogQuery ours = search("127.0.0.3");
    model.setQuery(search("nada así"));
    model.setQuery(ours);
    ASSERT_TRUE(settled());
    EXPECT_EQ(model.rowCount(), LogService::pageSize);
    ASSERT_TRUE(model.canFetchMore({}));
    model.fetchMore({});
    ASSERT_TRUE(settled());
    EXPECT_EQ(model.rowCount(), stored);
    EXPECT_FALSE(model.canFetchMore({}));

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setMachines({{3, "Ruleta", "127.0.0.3"}});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_NE(model.shownMessage(0), model.entry(0).message);
    EXPECT_TRUE(model.shownMessage(0).contains("Ruleta")) << model.shownMessage(0).toStdString();

    model.setQuery(search("nada así"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(model.rowCount(), 0);
    model.setMachines({});
    EXPECT_EQ(changed.count(), 1) << "nothing to tell about an empty model";
}
