/*
 * Tests two machine dialogs on a host widget marked for message bars. CreditConfigDialog shows the
 * credit table for the chosen type, but only Save writes "creditConfigType" to SettingsStore and
 * makes that type current. SupModeMachineDialog lists only machines with a non-empty address,
 * marks the one given as active, and enables Continue only after a pick. Its choose() resolves to
 * the picked machine, or to nullopt when cancelled or when its parent is destroyed.
 */
#include "core/models/credit_option.h"
#include "core/platform/settings_store.h"
#include "support/async_test.h"
#include "support/temp_app_dirs.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/theme.h"
#include "ui/widgets/credit_config_dialog.h"
#include "ui/widgets/machine_list_model.h"
#include "ui/widgets/sup_mode_machine_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class MachineLinkDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(900, 700);
        // Marks host as the place for message bars, so the save test finds the bar as a child of
        // host.
        MessageBar::markHost(&host);
        host.show();
    }

    static void click(QWidget* dialog, const char* name) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(name), Qt::LeftButton);
    }

    TempAppDirs dirs;
    QWidget host;
};

Machine machine(qint64 id, std::optional<QString> ip) {
    // Names each machine "Máquina N" after its id, with the given optional address.
    return {id, QStringLiteral("Máquina %1").arg(id), std::move(ip)};
}

} // namespace

TEST_F(MachineLinkDialogs, CreditConfigSaveWithoutChangeStoresTheTypeAgain) {
    // Nothing is stored yet, so the dialog starts from the default table.
    ASSERT_FALSE(SettingsStore::contains("creditConfigType"));
    auto* dialog = new CreditConfigDialog(&host);
    dialog->open();
    EXPECT_EQ(dialog->findChild<QLabel*>("creditConfigTypeValue")->text(), "Por Defecto");
    EXPECT_TRUE(dialog->findChild<QLabel*>("creditConfigOptions")
                    ->text()
                    .startsWith(QStringLiteral(
                        "  • $50.00 → $50.00 → $50.00\n  • $100.00 → $100.00 → $100.00")));

    // Saving with no change still writes "defaultConfig" and reports success in green.
    click(dialog, "creditConfigSave");
    ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(SettingsStore::getString("creditConfigType"), "defaultConfig");
    auto* bar = host.findChild<MessageBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), "Configuración de créditos guardada correctamente");
    EXPECT_EQ(bar->colour(), Theme::success());
}

TEST_F(MachineLinkDialogs, CreditConfigShowsTheChosenTableAndAppliesOnlyOnSave) {
    auto* dialog = new CreditConfigDialog(&host);
    dialog->open();
    // Index 1 of the type list is custom1.
    dialog->findChild<QComboBox*>("creditConfigTypes")->setCurrentIndex(1);
    EXPECT_EQ(dialog->chosenType(), CreditConfigType::custom1);
    EXPECT_EQ(dialog->findChild<QLabel*>("creditConfigTypeValue")->text(), "Personalizada 1");
    auto* options = dialog->findChild<QLabel*>("creditConfigOptions");
    // Posted layout events are delivered first, so the label's height reflects the longer text.
    QCoreApplication::sendPostedEvents();
    // The longer table fits: no line is cut off.
    EXPECT_GE(options->height(), options->sizeHint().height());
    const QStringList lines = options->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[5], "  • Botón: $1,000.00 → Máquina: $5,000.00 → Nube: $1,000.00");
    // Choosing a type only previews it; the current config is still the default.
    EXPECT_EQ(currentCreditConfig(), CreditConfigType::defaultConfig);

    // Cancelled: nothing applies, nothing is stored.
    click(dialog, "creditConfigCancel");
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(currentCreditConfig(), CreditConfigType::defaultConfig);
    EXPECT_FALSE(SettingsStore::contains("creditConfigType"));

    auto* again = new CreditConfigDialog(&host);
    again->open();
    again->findChild<QComboBox*>("creditConfigTypes")->setCurrentIndex(1);
    click(again, "creditConfigSave");
    ASSERT_TRUE(waitUntil([&] { return !again->isVisible(); }));
    EXPECT_EQ(currentCreditConfig(), CreditConfigType::custom1);
    EXPECT_EQ(SettingsStore::getString("creditConfigType"), "custom1");
    // A new dialog starts from the table in force.
    EXPECT_EQ(CreditConfigDialog(&host).chosenType(), CreditConfigType::custom1);
}

TEST_F(MachineLinkDialogs, SupModeDialogOffersOnlyMachinesWithAnAddress) {
    // A null address and an empty address both count as no address. No list view is created, and
    // Continue stays disabled.
    SupModeMachineDialog none({machine(1, std::nullopt), machine(2, QString())}, std::nullopt,
                              &host);
    none.open();
    EXPECT_EQ(none.findChild<QListView*>(), nullptr);
    EXPECT_EQ(none.findChild<QLabel*>("supModeNoMachines")->text(),
              "No hay máquinas con IP configurada");
    EXPECT_FALSE(none.findChild<QPushButton*>("supModeContinue")->isEnabled());

    SupModeMachineDialog dialog(
        {machine(1, "10.0.0.1"), machine(2, std::nullopt), machine(3, "10.0.0.3")},
        QStringLiteral("10.0.0.3"), &host);
    dialog.open();
    auto* list = dialog.findChild<QListView*>("supModeMachineList");
    QAbstractItemModel* model = list->model();
    ASSERT_EQ(model->rowCount(), 2);
    // The machine in configuration mode is marked before anything is picked.
    EXPECT_FALSE(model->index(0, 0).data(MachineListModel::ActiveRole).toBool());
    EXPECT_TRUE(model->index(1, 0).data(MachineListModel::ActiveRole).toBool());
    EXPECT_FALSE(model->index(1, 0).data(MachineListModel::PickedRole).toBool());
    EXPECT_FALSE(dialog.findChild<QPushButton*>("supModeContinue")->isEnabled());
    // The scroll bar is always shown, not only when the list overflows.
    EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(model->index(1, 0)).center());
    EXPECT_TRUE(model->index(1, 0).data(MachineListModel::PickedRole).toBool());
    EXPECT_FALSE(model->index(0, 0).data(MachineListModel::PickedRole).toBool());
    ASSERT_TRUE(dialog.findChild<QPushButton*>("supModeContinue")->isEnabled());
    click(&dialog, "supModeContinue");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The result is compared whole, with id, name and address.
    EXPECT_EQ(dialog.pickedMachine(), machine(3, "10.0.0.3"));
}

TEST_F(MachineLinkDialogs, SupModeDialogWithAFullListKeepsItsButtonsBelowTheList) {
    std::vector<Machine> machines;
    // Eight machines fill the list beyond what a small screen can show unscrolled.
    for (int id = 1; id <= 8; ++id)
        machines.push_back(machine(id, QStringLiteral("10.0.0.%1").arg(id)));
    // The test screen is small, as a 1366 x 768 one is.
    SupModeMachineDialog dialog(machines, std::nullopt, &host);
    dialog.open();
    QCoreApplication::sendPostedEvents();
    const auto* list = dialog.findChild<QListView*>("supModeMachineList");
    const auto* proceed = dialog.findChild<QPushButton*>("supModeContinue");
    // The top of the Continue button is at or below the list's bottom edge, so the list never
    // covers it.
    EXPECT_GE(proceed->mapTo(&dialog, QPoint(0, 0)).y(), list->geometry().bottom());
}

TEST_F(MachineLinkDialogs, SupModeChooserAnswersNothingWhenCancelledOrItsParentGoesAway) {
    const std::vector<Machine> machines{machine(1, "10.0.0.1")};
    // choose() shows the dialog modally and returns a task that is awaited later.
    auto cancelled = SupModeMachineDialog::choose(&host, machines, std::nullopt);
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
    click(QApplication::activeModalWidget(), "supModeCancel");
    EXPECT_EQ(awaitTask(std::move(cancelled)), std::nullopt);

    auto parent = std::make_unique<QWidget>();
    parent->show();
    auto orphaned = SupModeMachineDialog::choose(parent.get(), machines, std::nullopt);
    // Destroying the parent while the dialog is still open makes the task resolve to nullopt.
    parent.reset();
    EXPECT_EQ(awaitTask(std::move(orphaned)), std::nullopt);
}
