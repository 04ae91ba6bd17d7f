// Each model of the dialogs and panels under Qt's model tester from its
// construction, through every change it can make.

#include "support/model_checker.h"
#include "ui/widgets/cash_close_list_model.h"
#include "ui/widgets/credit_list_model.h"
#include "ui/widgets/import_conflict_model.h"
#include "ui/widgets/machine_list_model.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace widget_models {

// Builds a failed credit whose amount is id × 2500 cents (id 2 gives 5000). Its creation time is a
// fixed moment plus id seconds, so every credit differs.
Credit failedCredit(qint64 id, std::optional<QString> reason) {
    Credit made;
    made.id = id;
    made.machineId = QStringLiteral("M-0007");
    made.amount = Money::fromCents(id * 2500);
    made.status = Credit::fallido;
    made.createdAt = QDateTime(QDate(2026, 12, 17), QTime(10, 0)).addSecs(id);
    made.reason = std::move(reason);
    return made;
}

// Odd cloud ids make credit conflicts and even ones make the other kind. localRow names the id, so
// each row is distinct.
CloudImportConflict conflict(qint64 cloudId) {
    return {.isCredit = cloudId % 2 == 1,
            .cloudId = cloudId,
            .machineId = QStringLiteral("7"),
            .amount = Money::fromCents(5000),
            .createdAt = QStringLiteral("2024-05-01T10:00:00.000"),
            .paid = false,
            .localRow = QStringLiteral("crédito %1").arg(cloudId)};
}

// Three machines; the second has no address, which the picking check below relies on.
std::vector<Machine> machines() {
    return {{1, "Ruleta", "127.0.0.1"}, {2, "Bingo", std::nullopt}, {3, "Dados", "127.0.0.3"}};
}

} // namespace widget_models

using namespace widget_models;

TEST(CashCloseListModel, KeepsTheContractAndListsNewestFirst) {
    CashCloseListModel model;
    // checkModel is attached before any change, so every reset and removal that follows is
    // checked.
    checkModel(&model);
    CashClose first;
    first.number = 1;
    first.closedAt = QDateTime(QDate(2026, 12, 16), QTime(22, 0));
    first.figures.lines = {{.machineId = "7", .soldCents = 10000, .paidCents = 2500}};
    CashClose second = first;
    second.number = 2;
    second.closedAt = first.closedAt.addDays(1);
    second.intact = false;
    // The second close is one day newer and not intact. Newest first puts it in row 0 with the
    // state "Alterado".
    model.setCloses({first, second});
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.closeAt(0).number, 2);
    EXPECT_EQ(model.index(0, CashCloseListModel::State).data().toString(), "Alterado");
    // Resetting to empty and back to one row exercises both directions of the model reset.
    model.setCloses({});
    EXPECT_EQ(model.rowCount(), 0);
    model.setCloses({first});
    EXPECT_EQ(model.index(0, CashCloseListModel::State).data().toString(), "Íntegro");
}

// One model shows credits or split orders, and switches between them.
TEST(CreditListModel, KeepsTheContractBetweenCreditsOrdersAndNone) {
    for (const bool showMachine : {true, false}) {
        SCOPED_TRACE(showMachine ? "naming the machine" : "without the machine");
        // Two actions give two action columns, ActionColumn and ActionColumn + 1. So actionAt
        // returns 1 for the second, and -1 one column past the end.
        CreditListModel model(Qt::red, {{QIcon(), "Reintentar"}, {QIcon(), "Anular"}}, showMachine);
        checkModel(&model);
        model.setCredits(
            {failedCredit(1, QStringLiteral("sin respuesta")), failedCredit(2, std::nullopt)});
        ASSERT_EQ(model.rowCount(), 2);
        EXPECT_EQ(model.columnCount(), CreditListModel::ActionColumn + 2);
        EXPECT_EQ(model.actionAt(CreditListModel::ActionColumn + 1), 1);
        EXPECT_EQ(model.actionAt(CreditListModel::ActionColumn + 2), -1);
        // The namer is set while credits are already listed, so the model must refresh existing
        // rows.
        model.setMachineNamer([](const QString& id) { return QStringLiteral("Ruleta ") + id; });

        // An order of 100000 split into two steps of 50000, with step 1 unsent, so half is
        // confirmed and half is unsent.
        CreditOrderProgress order;
        order.order = {.id = 9,
                       .machineId = QStringLiteral("M-0007"),
                       .requested = 100000,
                       .machineAmount = 100000,
                       .steps = {{50000, 50000}, {50000, 50000}},
                       .createdAt = QDateTime(QDate(2026, 12, 17), QTime(11, 0))};
        order.unsentSteps = {1};
        order.confirmed = 50000;
        order.unsent = 50000;
        // Setting orders replaces the two credit rows with one order row. An empty order list
        // leaves none, and setCredits switches back to credits.
        model.setOrders({order});
        EXPECT_EQ(model.rowCount(), 1);
        model.setOrders({});
        EXPECT_EQ(model.rowCount(), 0);
        model.setCredits({failedCredit(3, std::nullopt)});
        EXPECT_EQ(model.rowCount(), 1);
    }
}

// Resolved conflicts leave one by one, from any place, until none is left.
TEST(ImportConflictModel, KeepsTheContractAsConflictsAreResolved) {
    ImportConflictModel model({conflict(1), conflict(2), conflict(3), conflict(4)});
    checkModel(&model);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // -1 and 4 fall outside rows 0–3, so neither removes a row or emits a signal.
    model.remove(-1);
    model.remove(4);
    EXPECT_EQ(removed.count(), 0) << "no such row: nothing leaves";
    // Removing row 1 drops cloud id 2 and leaves 1, 3, 4. Row 2 then holds 4 and row 0 holds 1,
    // which leaves only 3. The final remove on an empty model emits nothing, so there are four
    // removals in all.
    model.remove(1);
    EXPECT_EQ(model.conflictAt(1).cloudId, 3);
    model.remove(2);
    model.remove(0);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.conflictAt(0).cloudId, 3);
    model.remove(0);
    EXPECT_EQ(model.rowCount(), 0);
    model.remove(0);
    EXPECT_EQ(removed.count(), 4);
}

// Picking and configuration mode change every row's look, on a full list
// and on an empty one.
TEST(MachineListModel, KeepsTheContractAsThePickedAndActiveMachinesChange) {
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "no machines" : "three machines");
        // The empty list checks that changing the picked and active addresses emits nothing when
        // there are no rows.
        MachineListModel model(empty ? std::vector<Machine>{} : machines());
        checkModel(&model);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setPickedIp(QStringLiteral("127.0.0.3"));
        model.setActiveIp(QStringLiteral("127.0.0.1"));
        model.setPickedIp(std::nullopt);
        model.setActiveIp(std::nullopt);
        // With three machines, each of the four setter calls emits exactly one dataChanged.
        EXPECT_EQ(changed.count(), empty ? 0 : 4);
        if (empty)
            continue;
        model.setActiveIp(QStringLiteral("127.0.0.1"));
        EXPECT_TRUE(model.index(0).data(MachineListModel::ActiveRole).toBool());
        // The accessible text joins the name, the address and the active marker.
        EXPECT_EQ(model.index(0).data(Qt::AccessibleTextRole).toString(),
                  "Ruleta, IP: 127.0.0.1, ACTIVO");
        // An empty picked address must not match the machine that has no address.
        model.setPickedIp(QString());
        EXPECT_FALSE(model.index(1).data(MachineListModel::PickedRole).toBool())
            << "a machine without an address is never the one picked";
    }
}
