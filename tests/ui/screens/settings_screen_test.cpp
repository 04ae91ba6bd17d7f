/*
 * Tests SettingsScreen, which edits the bank and branch names, the logo and a machine list in
 * memory and writes them to SettingsHandler only when saved. Each test gets fresh app directories,
 * a log capture, a ScreensController already on the settings screen, and a logo chooser replaced
 * by a lambda that returns chosenFile, where an empty string means the choice was cancelled.
 * open() builds a new screen on every call, so a second open in one test starts from whatever the
 * previous save stored. Helpers drive the machine table by clicking the edit and delete cells and
 * answering the dialogs those open, while storedSettings and fileBytes read the settings file and
 * its backup from disk to check what a save wrote.
 */
#include "core/controllers/screens_controller.h"
#include "core/platform/json.h"
#include "core/platform/service_registry.h"
#include "core/platform/settings_store.h"
#include "core/utils/prefs_guard.h"
#include "core/utils/settings_handler.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/temp_app_dirs.h"
#include "ui/screens/settings_screen.h"
#include "ui/screens/widgets/machine_table.h"
#include "ui/screens/widgets/machine_table_model.h"
#include "ui/theme/confirm_dialog.h"
#include "ui/theme/fitted_picture.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/theme.h"
#include "ui/widgets/edit_machine_dialog.h"
#include "ui/widgets/save_changes_dialog.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A missing or unreadable file yields an empty object, so key lookups on it simply find nothing.
Json storedSettings() {
    QFile file(SettingsStore::path());
    if (!file.open(QIODevice::ReadOnly))
        return Json::object();
    // The "machines" entry is read back as a string holding JSON, as the save tests compare it.
    return Json::parse(file.readAll().toStdString());
}

// An unopenable file gives empty bytes, so two missing files compare equal.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SettingsScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ServiceRegistry::registerInstance(screens);
        screens->changeScreen(ScreenTypes::settings);
        // The lambda reads chosenFile when called, so a test can change the answer between clicks.
        SettingsScreen::setLogoChooser([this](QWidget*) { return chosenFile; });
    }
    // Clearing the static chooser stops it from calling into a fixture that no longer exists.
    void TearDown() override { SettingsScreen::setLogoChooser(nullptr); }

    SettingsScreen* open() {
        // Assigning a new screen destroys the previous one first.
        screen = std::make_unique<SettingsScreen>();
        screen->resize(1300, 700);
        screen->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
        return screen.get();
    }

    // A missing child is reported as a failure naming it, but nullptr is still returned to the
    // caller.
    template <typename T = QWidget> T* find(const char* name) const {
        T* child = screen->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    void click(const char* name) { QTest::mouseClick(find(name), Qt::LeftButton); }
    QLineEdit* ipField() const { return find<QLineEdit>("newMachineIp"); }

    // setText fills the fields without key events; the validation tests type instead.
    void addMachine(const QString& name, const QString& ip) {
        find<QLineEdit>("newMachineName")->setText(name);
        ipField()->setText(ip);
        click("addMachineButton");
    }

    QTableView* table() const { return find<QTableView>("machineTableView"); }
    QString cell(int row, int column) const {
        return table()->model()->index(row, column).data().toString();
    }
    // Clicks the centre of the cell's rectangle on the viewport, as a user would; the cell must be
    // within view.
    void clickCell(int row, int column) {
        QTableView* view = table();
        const QRect rect = view->visualRect(view->model()->index(row, column));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // The edit dialog is expected right after the click, with no wait, unlike the delete question.
    EditMachineDialog* editRow(int row) {
        clickCell(row, MachineTableModel::EditColumn);
        auto* dialog = screen->findChild<EditMachineDialog*>();
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }

    // The row's delete button; the question it opens.
    ConfirmDialog* askToDelete(int row) {
        clickCell(row, MachineTableModel::DeleteColumn);
        ConfirmDialog* dialog = nullptr;
        // The question counts only once it is visible, not merely created.
        EXPECT_TRUE(waitUntil([&] {
            dialog = screen->findChild<ConfirmDialog*>();
            return dialog && dialog->isVisible();
        }));
        return dialog;
    }
    // Answers with a button, or with Escape when none is named.
    void answer(ConfirmDialog* dialog, const char* button) {
        ASSERT_NE(dialog, nullptr);
        if (button)
            QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
        // The dialog must be destroyed, not just hidden, before the helper returns.
        ASSERT_TRUE(waitUntil([&] { return screen->findChild<ConfirmDialog*>() == nullptr; }));
    }
    void deleteRow(int row) { answer(askToDelete(row), "confirmDialogYes"); }

    // Stores the machines before the screen opens and returns the same list for comparisons.
    std::vector<Machine> stored(std::initializer_list<Machine> machines) {
        SettingsHandler::setMachines(machines);
        return machines;
    }

    TempAppDirs dirs;
    LogCapture capture;
    std::shared_ptr<ScreensController> screens = std::make_shared<ScreensController>();
    std::unique_ptr<SettingsScreen> screen;
    QString chosenFile;
};

} // namespace

TEST_F(SettingsScreenTest, LoadsTheStoredAgencyWithoutCountingItAsAChange) {
    SettingsHandler::setBankName("Banca La Suerte");
    SettingsHandler::setBranchName("Centro");
    SettingsHandler::setSupModeActiveMachineIp("10.0.0.2");
    // Machine 2 has no address, shown as "-" in the address column.
    stored({{1, "Uno", "10.0.0.1"}, {2, "Dos", std::nullopt}});
    open();

    EXPECT_EQ(screen->accessibleName(), "Configuración");
    EXPECT_EQ(find<QLineEdit>("bankNameInput")->text(), "Banca La Suerte");
    EXPECT_EQ(find<QLineEdit>("branchNameInput")->text(), "Centro");
    EXPECT_EQ(screen->supModeActiveMachineIp(), "10.0.0.2");
    ASSERT_EQ(table()->model()->rowCount(), 2);
    EXPECT_EQ(cell(0, 0), "1");
    EXPECT_EQ(cell(0, 1), "Uno");
    EXPECT_EQ(cell(0, 2), "10.0.0.1");
    EXPECT_EQ(cell(1, 2), "-");
    EXPECT_EQ(table()->model()->index(0, MachineTableModel::EditColumn).data(Qt::ToolTipRole),
              "Editar máquina");
    EXPECT_EQ(table()->model()->index(0, MachineTableModel::DeleteColumn).data(Qt::ToolTipRole),
              "Eliminar máquina");
    // Filling the fields from storage does not count as an unsaved change.
    EXPECT_EQ(screen->unsavedChanges(), SettingsScreen::UnsavedChanges::none);
}

TEST_F(SettingsScreenTest, IpErrorAndAddButtonFollowTheTypedAddress) {
    open();
    find<QLineEdit>("newMachineName")->setText("Caja");
    struct Case {
        const char* typed;
        bool error;
        bool addEnabled;
    };
    // Empty input shows no error but still disables adding; an octet above 255, too few parts or a
    // trailing dot is an error; leading zeros are accepted.
    const Case cases[] = {
        {"", false, false},          {"256.1.1.1", true, false}, {"999.1", true, false},
        {"192.168.1.", true, false}, {"10.0.0.15", false, true}, {"001.02.3.255", false, true},
    };
    for (const Case& c : cases) {
        ipField()->clear();
        // Typing key by key runs the validation on each character and shows that the field keeps
        // the text exactly as typed.
        QTest::keyClicks(ipField(), QString::fromLatin1(c.typed));
        EXPECT_EQ(ipField()->text(), c.typed);
        EXPECT_EQ(find<QLabel>("newMachineIpError")->text(), c.error ? "Dirección IP inválida" : "")
            << c.typed;
        EXPECT_EQ(find<QPushButton>("addMachineButton")->isEnabled(), c.addEnabled) << c.typed;
        // The reason label is empty exactly when adding is allowed.
        EXPECT_EQ(find<QLabel>("addMachineReason")->text().isEmpty(), c.addEnabled) << c.typed;
    }
}

TEST_F(SettingsScreenTest, AddingGivesRisingIdsKeepsTheTextsAndReachesTheSettingsOnlyOnSave) {
    open();
    addMachine("Ruleta 1", "10.0.0.1");
    // A blank name is no name: nothing is added.
    for (const char* blank : {"", "   "}) {
        find<QLineEdit>("newMachineName")->setText(blank);
        ipField()->setText("10.0.0.9");
        EXPECT_FALSE(find<QPushButton>("addMachineButton")->isEnabled()) << blank;
        // Greyed with its reason beside it.
        EXPECT_EQ(find<QLabel>("addMachineReason")->text(), "Escriba el nombre de la máquina");
        // Return in the address field with a blank name must add nothing either.
        QTest::keyClick(ipField(), Qt::Key_Return);
    }
    EXPECT_EQ(screen->machines().size(), 1u);
    addMachine("Caja 2", "10.0.0.2");
    // The name with surrounding blanks is kept untrimmed when added.
    addMachine("  Tragamonedas ", "10.0.0.3");

    const std::vector<Machine> expected = {
        {1, "Ruleta 1", "10.0.0.1"}, {2, "Caja 2", "10.0.0.2"}, {3, "  Tragamonedas ", "10.0.0.3"}};
    EXPECT_EQ(screen->machines(), expected);
    // After each add both fields are cleared and the button is disabled again.
    EXPECT_TRUE(find<QLineEdit>("newMachineName")->text().isEmpty());
    EXPECT_TRUE(ipField()->text().isEmpty());
    EXPECT_FALSE(find<QPushButton>("addMachineButton")->isEnabled());
    EXPECT_EQ(screen->unsavedChanges(), SettingsScreen::UnsavedChanges::pending);
    EXPECT_TRUE(capture.hasMessageContaining(
        R"(] settings_add_machine data={name: Ruleta 1, ip: 10.0.0.1})"))
        << capture.records().back().message.toStdString();
    // Until save the settings still hold no machines.
    EXPECT_TRUE(SettingsHandler::getMachines().empty());

    click("saveChangesButton");
    EXPECT_EQ(SettingsHandler::getMachines(), expected);
    EXPECT_EQ(storedSettings()["machines"].get<std::string>(),
              R"([{"id":1,"name":"Ruleta 1","ipAddr":"10.0.0.1"},)"
              R"({"id":2,"name":"Caja 2","ipAddr":"10.0.0.2"},)"
              R"({"id":3,"name":"  Tragamonedas ","ipAddr":"10.0.0.3"}])");
    // Saving also refreshes the backup file to match the settings file byte for byte.
    EXPECT_EQ(fileBytes(PrefsGuard::_bakFile()), fileBytes(SettingsStore::path()));
    EXPECT_EQ(screen->unsavedChanges(), SettingsScreen::UnsavedChanges::saved);
}

TEST_F(SettingsScreenTest, IdsStayUniqueAfterADeletionSoAnEditChangesOnlyItsMachine) {
    stored({{1, "A", "10.0.0.1"}, {2, "B", "10.0.0.2"}, {3, "C", "10.0.0.3"}});
    open();
    // Ids are the largest present plus one: after deleting id 1 from 1, 2, 3 the new machine gets
    // 4; after deleting that 4 the next add gets 4 again.
    deleteRow(0);
    addMachine("D", "10.0.0.4");
    ASSERT_EQ(screen->machines().size(), 3u);
    EXPECT_EQ(screen->machines().back(), (Machine{4, "D", "10.0.0.4"}));
    // The largest gone: the next takes its number, which no machine has now.
    deleteRow(2);
    addMachine("E", "10.0.0.5");
    EXPECT_EQ(screen->machines().back(), (Machine{4, "E", "10.0.0.5"}));
    deleteRow(2);
    addMachine("D", "10.0.0.4");

    // After the deletions the list is 2, 3, 4, so row 1 is id 3 and only it changes.
    auto* dialog = editRow(1); // C, id 3
    ASSERT_NE(dialog, nullptr);
    auto* name = dialog->findChild<QLineEdit*>("editMachineName");
    name->clear();
    QTest::keyClicks(name, "C nueva");
    QTest::mouseClick(dialog->findChild<QPushButton*>("editMachineSave"), Qt::LeftButton);

    const std::vector<Machine> expected = {
        {2, "B", "10.0.0.2"}, {3, "C nueva", "10.0.0.3"}, {4, "D", "10.0.0.4"}};
    EXPECT_EQ(screen->machines(), expected);
}

TEST_F(SettingsScreenTest, EditDialogJudgesTheAddressAsTypedAndTrimsWhatItStores) {
    stored({{1, "Uno", "10.0.0.1"}, {2, "Dos", "10.0.0.2"}});
    open();
    auto* dialog = editRow(0);
    ASSERT_NE(dialog, nullptr);
    auto* name = dialog->findChild<QLineEdit*>("editMachineName");
    auto* ip = dialog->findChild<QLineEdit*>("editMachineIp");
    auto* error = dialog->findChild<QLabel*>("editMachineIpError");
    auto* save = dialog->findChild<QPushButton*>("editMachineSave");
    EXPECT_EQ(name->text(), "Uno");
    EXPECT_EQ(ip->text(), "10.0.0.1");

    // The address is judged as typed: blanks only, a leading blank, three parts or an octet of 256
    // all show the error and disable saving.
    for (const char* invalid : {"   ", " 10.0.0.1", "10.0.0", "10.0.0.256"}) {
        ip->setText(invalid);
        EXPECT_EQ(error->text(), "IP inválida") << invalid;
        EXPECT_FALSE(save->isEnabled()) << invalid;
    }
    ip->setText("10.0.0.1");
    name->setText("  ");
    // A blank name disables saving even with a valid address.
    EXPECT_FALSE(save->isEnabled()) << "a machine needs a name";
    name->setText("Uno");
    EXPECT_TRUE(save->isEnabled());
    // A tap outside the card leaves the machine as it was.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(waitUntil([&] { return screen->findChild<EditMachineDialog*>() == nullptr; }));
    EXPECT_EQ(screen->unsavedChanges(), SettingsScreen::UnsavedChanges::none);

    // Emptied address: the machine keeps no address and shows "-".
    dialog = editRow(0);
    // The name's blanks are trimmed on store, and the cleared address gives no error.
    dialog->findChild<QLineEdit*>("editMachineName")->setText("  Uno bis ");
    dialog->findChild<QLineEdit*>("editMachineIp")->clear();
    EXPECT_TRUE(dialog->findChild<QLabel*>("editMachineIpError")->text().isEmpty());
    QTest::mouseClick(dialog->findChild<QPushButton*>("editMachineSave"), Qt::LeftButton);
    EXPECT_EQ(screen->machines().front(), (Machine{1, "Uno bis", std::nullopt}));
    EXPECT_EQ(cell(0, 2), "-");

    click("saveChangesButton");
    EXPECT_EQ(
        storedSettings()["machines"].get<std::string>(),
        R"([{"id":1,"name":"Uno bis","ipAddr":null},{"id":2,"name":"Dos","ipAddr":"10.0.0.2"}])");
}

// One board answers one machine: an address another machine has is refused
// where it is typed, naming that machine.
TEST_F(SettingsScreenTest, AnAddressAnotherMachineHasIsRefusedNamingIt) {
    // Blanks around a stored address (a hand-edited file) do not hide it.
    stored({{1, "Ruleta", "10.0.0.1"}, {2, "Dados", " 10.0.0.2 "}, {3, "Caja", std::nullopt}});
    open();
    auto* error = find<QLabel>("newMachineIpError");
    auto* add = find<QPushButton>("addMachineButton");
    find<QLineEdit>("newMachineName")->setText("Nueva");
    struct AddCase {
        const char* typed;
        const char* error;
    };
    // Each address already owned is refused naming the owner's id and name, even when stored with
    // blanks; a free address is accepted, and a bad one gets the general error.
    for (const AddCase& c :
         {AddCase{"10.0.0.1", "La IP 10.0.0.1 ya es de la Máquina 1 - Ruleta"},
          AddCase{"10.0.0.2", "La IP 10.0.0.2 ya es de la Máquina 2 - Dados"},
          AddCase{"10.0.0.20", ""}, AddCase{"10.0.0.256", "Dirección IP inválida"}}) {
        ipField()->clear();
        QTest::keyClicks(ipField(), QString::fromLatin1(c.typed));
        EXPECT_EQ(error->text(), c.error) << c.typed;
        EXPECT_EQ(add->isEnabled(), QString(c.error).isEmpty()) << c.typed;
    }
    ipField()->setText("10.0.0.1");
    // Return with a taken address adds nothing.
    QTest::keyClick(ipField(), Qt::Key_Return);
    EXPECT_EQ(screen->machines().size(), 3u) << "Enter adds no machine with a taken address";

    struct EditCase {
        int row;
        const char* typed;
        const char* error; // empty: "Guardar" offered
    };
    // Another machine's address is refused while editing; a machine's own address is accepted,
    // including one stored with blanks.
    const EditCase edits[] = {
        {0, "10.0.0.2", "La IP 10.0.0.2 ya es de la Máquina 2 - Dados"},
        {2, "10.0.0.1", "La IP 10.0.0.1 ya es de la Máquina 1 - Ruleta"},
        {0, "10.0.0.1", ""}, // its own address
        {1, "10.0.0.2", ""}, // its own, stored with blanks
        {2, "10.0.0.9", ""},
    };
    for (const EditCase& c : edits) {
        EditMachineDialog* dialog = editRow(c.row);
        ASSERT_NE(dialog, nullptr);
        auto* ip = dialog->findChild<QLineEdit*>("editMachineIp");
        ip->clear();
        QTest::keyClicks(ip, QString::fromLatin1(c.typed));
        EXPECT_EQ(dialog->findChild<QLabel*>("editMachineIpError")->text(), c.error)
            << c.row << " " << c.typed;
        EXPECT_EQ(dialog->findChild<QPushButton*>("editMachineSave")->isEnabled(),
                  QString(c.error).isEmpty())
            << c.row << " " << c.typed;
        // Escape closes the edit dialog without a change, so nothing is pending after the loop.
        QTest::keyClick(dialog, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return screen->findChild<EditMachineDialog*>() == nullptr; }));
    }
    EXPECT_EQ(screen->unsavedChanges(), SettingsScreen::UnsavedChanges::none);

    // The owner gone, its address is free: the field says so at once.
    ipField()->setText("10.0.0.1");
    EXPECT_FALSE(add->isEnabled());
    // Deleting the owner frees its address at once: the error clears and adding is enabled.
    deleteRow(0);
    EXPECT_EQ(error->text(), "");
    EXPECT_TRUE(add->isEnabled());
}

// A hand-edited file can hold two machines with one address: they are
// shown as stored, deleted one at a time after a question, and saved only
// once the address is no longer shared.
TEST_F(SettingsScreenTest, DeletingAsksFirstAndRemovesOnlyThatMachine) {
    stored({{1, "A", "10.0.0.7"}, {2, "B", std::nullopt}, {3, "C", "10.0.0.7"}});
    open();
    ASSERT_EQ(table()->model()->rowCount(), 3);

    // Saving with a shared address is refused; the message names both machines and the screen does
    // not count as saved.
    click("saveChangesButton");
    auto* bar = screen->findChild<MessageBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), "No se pudieron guardar los cambios: la IP 10.0.0.7 es de la Máquina "
                           "1 - A y de la Máquina 3 - C. Elimine una de ellas o cambie su IP.");
    EXPECT_NE(screen->unsavedChanges(), SettingsScreen::UnsavedChanges::saved);

    ConfirmDialog* question = askToDelete(2);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->windowTitle(), "Eliminar máquina");
    EXPECT_EQ(question->findChild<QLabel*>("confirmDialogText")->text(),
              "¿Eliminar la Máquina 3 - C (10.0.0.7)?");
    EXPECT_EQ(question->findChild<QPushButton*>("confirmDialogNo")->text(), "Cancelar");
    EXPECT_EQ(question->findChild<QPushButton*>("confirmDialogYes")->text(), "Eliminar");
    // Answering "Cancelar" and pressing Escape both delete nothing and log nothing.
    answer(question, "confirmDialogNo");
    answer(askToDelete(2), nullptr);
    EXPECT_EQ(screen->machines().size(), 3u) << "cancelled: nothing deleted";
    EXPECT_EQ(screen->unsavedChanges(), SettingsScreen::UnsavedChanges::none);
    EXPECT_FALSE(capture.hasMessageContaining("] settings_delete_machine"));

    // Deleting machine 3 leaves the address unshared, makes the change pending and logs the id,
    // name and address.
    deleteRow(2);
    EXPECT_EQ(screen->machines(),
              (std::vector<Machine>{{1, "A", "10.0.0.7"}, {2, "B", std::nullopt}}));
    EXPECT_EQ(table()->model()->rowCount(), 2);
    EXPECT_EQ(screen->unsavedChanges(), SettingsScreen::UnsavedChanges::pending);
    EXPECT_TRUE(capture.hasMessageContaining(
        "] settings_delete_machine data={id: 3, name: C, ip: 10.0.0.7}"));

    // A machine without an address can be deleted as well.
    question = askToDelete(1);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->findChild<QLabel*>("confirmDialogText")->text(),
              "¿Eliminar la Máquina 2 - B (sin IP)?");
    answer(question, "confirmDialogYes");
    EXPECT_EQ(screen->machines(), (std::vector<Machine>{{1, "A", "10.0.0.7"}}));
    EXPECT_TRUE(
        capture.hasMessageContaining("] settings_delete_machine data={id: 2, name: B, ip: null}"));

    // With the address no longer shared the save succeeds.
    click("saveChangesButton");
    EXPECT_EQ(SettingsHandler::getMachines(), (std::vector<Machine>{{1, "A", "10.0.0.7"}}));
    EXPECT_EQ(screen->unsavedChanges(), SettingsScreen::UnsavedChanges::saved);
}

TEST_F(SettingsScreenTest, SaveStoresFilledNamesAndTheLogoAsChosenOrRestored) {
    const QString logo = QDir(dirs.root()).filePath("agencia.png");
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(logo));
    SettingsHandler::setBankName("Banca Vieja");
    SettingsHandler::setBranchName("Norte");
    SettingsHandler::setLogoPath(logo);
    auto shownLogo = [&] {
        return find<FittedPicture>("settingsLogo")->pixmap().toImage();
    };

    // Bank name changed only: the logo and the branch stay; a cleared name keeps the stored one.
    open();
    EXPECT_EQ(shownLogo().size(), image.size());
    auto* bank = find<QLineEdit>("bankNameInput");
    bank->clear();
    QTest::keyClicks(bank, "Banca Nueva");
    // Ctrl+A and Delete clear the branch field through key events.
    QTest::keyClick(find<QLineEdit>("branchNameInput"), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(find<QLineEdit>("branchNameInput"), Qt::Key_Delete);
    click("saveChangesButton");
    // The log tells which names were filled: the cleared branch is not, so the stored branch
    // stays.
    EXPECT_TRUE(capture.hasMessageContaining(
        "] settings_save_changes data={machinesCount: 0, hasPendingLogo: "
        "false, bankNameFilled: true, branchNameFilled: false}"));
    EXPECT_EQ(SettingsHandler::getBankName(), "Banca Nueva");
    EXPECT_EQ(SettingsHandler::getBranchName(), "Norte");
    EXPECT_EQ(SettingsHandler::getLogoPath(), logo);

    // Restored and saved: no logo stored, the placeholder shows.
    open();
    // Restoring shows the placeholder and counts as a pending change; saving then removes the
    // logoPath key.
    click("restoreLogoButton");
    EXPECT_EQ(screen->unsavedChanges(), SettingsScreen::UnsavedChanges::pending);
    const QImage placeholder(Theme::logoPlaceholderPath());
    EXPECT_EQ(shownLogo().convertToFormat(placeholder.format()), placeholder);
    click("saveChangesButton");
    EXPECT_FALSE(storedSettings().contains("logoPath"));

    // Chosen and saved: the path as it lies; a cancelled choice changes nothing.
    open();
    chosenFile.clear();
    // An empty chooser answer is a cancelled choice and changes nothing.
    click("selectLogoButton");
    EXPECT_EQ(screen->unsavedChanges(), SettingsScreen::UnsavedChanges::none);
    chosenFile = logo;
    click("selectLogoButton");
    EXPECT_EQ(screen->chosenLogoPath(), logo);
    EXPECT_EQ(shownLogo().size(), image.size());
    // The chosen path is stored as is, and after saving no pending choice remains.
    click("saveChangesButton");
    EXPECT_EQ(SettingsHandler::getLogoPath(), logo);
    EXPECT_EQ(screen->chosenLogoPath(), std::nullopt);
    EXPECT_EQ(fileBytes(PrefsGuard::_bakFile()), fileBytes(SettingsStore::path()));
}

// A chosen file that does not load as an image is refused, and the stored
// logo stays; a very large one is scaled once and the copy is used.
TEST_F(SettingsScreenTest, AChosenLogoMustLoadAsAnImageAndALargeOneIsScaledOnce) {
    const QString stored = QDir(dirs.root()).filePath("agencia.png");
    QImage small(40, 20, QImage::Format_ARGB32);
    small.fill(Qt::blue);
    ASSERT_TRUE(small.save(stored));
    SettingsHandler::setLogoPath(stored);
    const QString broken = QDir(dirs.root()).filePath("roto.png");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x89PNG no es una imagen");
    file.close();

    open();
    chosenFile = broken;
    // The broken file is refused with a message; the shown logo stays the stored one and nothing
    // is pending.
    click("selectLogoButton");
    auto* bar = screen->findChild<MessageBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(),
              "El archivo elegido no es una imagen válida. Se conserva el logo actual.");
    EXPECT_EQ(screen->shownLogoPath(), stored);
    EXPECT_EQ(screen->chosenLogoPath(), std::nullopt);
    EXPECT_EQ(screen->unsavedChanges(), SettingsScreen::UnsavedChanges::none);
    click("saveChangesButton");
    EXPECT_EQ(SettingsHandler::getLogoPath(), stored);

    const QString large = QDir(dirs.root()).filePath("grande.png");
    QImage big(4000, 2000, QImage::Format_RGB32);
    big.fill(Qt::red);
    ASSERT_TRUE(big.save(large));
    chosenFile = large;
    click("selectLogoButton");
    ASSERT_TRUE(screen->chosenLogoPath().has_value());
    EXPECT_NE(*screen->chosenLogoPath(), large);
    // The 4000 by 2000 image is scaled to a new file with its 2:1 ratio kept, 1024 by 512, while
    // the chosen file stays untouched.
    EXPECT_EQ(QImage(*screen->chosenLogoPath()).size(), QSize(1024, 512));
    EXPECT_EQ(QImage(large).size(), QSize(4000, 2000)) << "the chosen file is left as it is";
}

TEST_F(SettingsScreenTest, AStoredLogoThatIsNoImageShowsThePlaceholderAndStaysStored) {
    const QString notAnImage = QDir(dirs.root()).filePath("logo.png");
    QFile file(notAnImage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no es una imagen");
    file.close();
    SettingsHandler::setLogoPath(notAnImage);
    open();
    const QImage placeholder(Theme::logoPlaceholderPath());
    // A stored logo that does not load as an image shows the placeholder.
    EXPECT_EQ(find<FittedPicture>("settingsLogo")
                  ->pixmap()
                  .toImage()
                  .convertToFormat(placeholder.format()),
              placeholder);
    // Saving keeps the stored path even though it does not load.
    click("saveChangesButton");
    EXPECT_EQ(SettingsHandler::getLogoPath(), notAnImage);
}

TEST_F(SettingsScreenTest, BackAsksOnlyWhileChangesArePending) {
    stored({{1, "A", "10.0.0.1"}});
    auto back = [&] {
        click("backButton");
        return screen->findChild<SaveChangesDialog*>();
    };

    // Nothing changed, or saved with nothing after: straight home.
    open();
    EXPECT_EQ(back(), nullptr);
    EXPECT_EQ(screens->currentScreen(), ScreenTypes::home);
    // Back went home, so the controller is set to settings again before each new screen.
    screens->changeScreen(ScreenTypes::settings);
    open();
    addMachine("B", "10.0.0.2");
    click("saveChangesButton");
    EXPECT_EQ(back(), nullptr);
    EXPECT_EQ(screens->currentScreen(), ScreenTypes::home);

    struct Case {
        const char* answer; // a button, or nothing for a tap outside
        bool saved;
    };
    // Cancel, a tap outside and Save all go home after a deletion; only Save stores it, so the
    // stored count drops by one.
    for (const Case& c :
         {Case{"saveChangesCancel", false}, Case{nullptr, false}, Case{"saveChangesSave", true}}) {
        screens->changeScreen(ScreenTypes::settings);
        open();
        // Each iteration starts from what is stored, which earlier iterations changed only when
        // saved.
        const auto before = screen->machines();
        deleteRow(0);
        SaveChangesDialog* dialog = back();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(screens->currentScreen(), ScreenTypes::settings);
        EXPECT_EQ(dialog->findChild<QLabel*>("saveChangesText")->text(),
                  "¿Desea guardar los cambios realizados?");
        if (c.answer)
            QTest::mouseClick(dialog->findChild<QPushButton*>(c.answer), Qt::LeftButton);
        else
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
        EXPECT_EQ(screens->currentScreen(), ScreenTypes::home);
        EXPECT_EQ(SettingsHandler::getMachines().size(), before.size() - (c.saved ? 1 : 0));
    }
}

TEST_F(SettingsScreenTest, AFailedSaveKeepsTheChangesPendingAndTheScreenOpen) {
    open();
    addMachine("A", "10.0.0.1");
    // A directory where the settings file goes: the store cannot replace it.
    QFile::remove(SettingsStore::path());
    ASSERT_TRUE(QDir().mkpath(SettingsStore::path()));

    click("saveChangesButton");
    // The failed save leaves the change pending and logs the reason.
    EXPECT_EQ(screen->unsavedChanges(), SettingsScreen::UnsavedChanges::pending);
    EXPECT_TRUE(capture.hasMessageStartingWith("No se pudieron guardar los cambios: "));

    click("backButton");
    auto* dialog = screen->findChild<SaveChangesDialog*>();
    ASSERT_NE(dialog, nullptr);
    // Save from the back question fails too, so the screen stays on settings with the machine
    // still in memory.
    QTest::mouseClick(dialog->findChild<QPushButton*>("saveChangesSave"), Qt::LeftButton);
    EXPECT_EQ(screens->currentScreen(), ScreenTypes::settings);
    EXPECT_EQ(screen->machines().size(), 1u);
}

TEST_F(SettingsScreenTest, AdminActionsGoIntoTheSlotAtTheTop) {
    open();
    auto* row = new QPushButton("Acción");
    // The widget is reparented into the admin slot.
    screen->setAdminActions(row);
    EXPECT_EQ(row->parentWidget(), screen->adminActionsSlot());
    EXPECT_TRUE(waitUntil([&] { return row->isVisible(); }));
    // Right-aligned, above the branding row.
    const QPoint topLeft = row->mapTo(screen.get(), QPoint(0, 0));
    EXPECT_LT(topLeft.y(), find("brandingScroll")->y());
    // Its right edge must lie within 5 pixels of the left column's right edge, i.e. aligned to the
    // right.
    EXPECT_GT(topLeft.x() + row->width(), find("settingsLeftColumn")->width() - 5);
}
