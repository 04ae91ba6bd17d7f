/*
 * Drives AgencySetupDialog against a SimulatedCloud seeded with four agencies: one usable, one
 * already installed, one inactive and one with an address. Each test types a code and presses
 * buttons found by object name. It then waits for the dialog to finish its request and checks the
 * message, the detail rows, the requests the backend received and what reached settings. setAnswer
 * and script change the backend's replies between steps.
 */
#include "core/platform/async.h"
#include "core/platform/settings_store.h"
#include "core/utils/settings_handler.h"
#include "support/async_test.h"
#include "support/simulated_cloud.h"
#include "support/temp_app_dirs.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/theme.h"
#include "ui/widgets/agency_setup_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Endpoint = CloudSimulator::Endpoint;

// For example, code "1005" gives agenciaCode "AG-1005", which the install test expects saved as
// the agencia id, and every agency shares consorcio "C-9".
CloudSimulator::Agency agency(QString code, QString name) {
    CloudSimulator::Agency agency;
    agency.code = code;
    agency.agenciaCode = QStringLiteral("AG-") + code;
    agency.agenciaName = std::move(name);
    agency.consorcioName = QStringLiteral("Consorcio Norte");
    agency.consorcioCode = QStringLiteral("C-9");
    return agency;
}

class AgencySetupDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        cloud->addAgency(agency("1001", "Banca Central"));
        CloudSimulator::Agency installed = agency("1002", "Banca Usada");
        installed.isInstalled = true;
        cloud->addAgency(installed);
        CloudSimulator::Agency inactive = agency("1003", "Banca Cerrada");
        inactive.isActive = false;
        cloud->addAgency(inactive);
        CloudSimulator::Agency withAddress = agency("1004", "Banca Sur");
        withAddress.agenciaAddress = QStringLiteral("Calle 5, Santiago");
        cloud->addAgency(withAddress);

        host.resize(800, 600);
        // The host is marked so that the success MessageBar shown after an install is found on the
        // host.
        MessageBar::markHost(&host);
        host.show();
        dialog = new AgencySetupDialog(&host);
        // open() shows the dialog without blocking, so the test can keep driving it.
        dialog->open();
    }

    void typeCode(const QString& code) {
        auto* field = dialog->findChild<QLineEdit*>("agencyCodeField");
        // Clearing first makes each call replace the code rather than append to it.
        field->clear();
        QTest::keyClicks(field, code);
    }
    // As a person would: once the dialog has laid out what it just showed.
    void click(const char* name) {
        // Posted events, such as deferred layouts and shows, are delivered first, so the click
        // lands on the button's current geometry.
        QCoreApplication::sendPostedEvents();
        QTest::mouseClick(dialog->findChild<QPushButton*>(name), Qt::LeftButton);
    }
    // Presses "Validar" and waits until the dialog is no longer busy.
    void validate(const QString& code) {
        typeCode(code);
        click("agencyValidateButton");
        // The validate button is hidden while a request runs, so its return marks the end of
        // validation.
        ASSERT_TRUE(waitUntil([&] {
            return dialog->findChild<QPushButton*>("agencyValidateButton")->isVisibleTo(dialog);
        }));
    }
    QStringList agencyRows() const {
        // Reads agencyValue0, agencyValue1 and so on up to the first missing index, so a row that
        // is not shown shortens the list.
        QStringList rows;
        for (int i = 0; auto* value = dialog->findChild<QLabel*>(QStringLiteral("agencyValue") +
                                                                 QString::number(i));
             ++i)
            rows << value->text();
        return rows;
    }

    TempAppDirs dirs;
    SimulatedCloud cloud;
    QWidget host;
    AgencySetupDialog* dialog = nullptr;
};

} // namespace

TEST_F(AgencySetupDialogTest, RefusedCodesEndAsMessagesWithoutDetails) {
    struct Case {
        const char* code;
        const char* message;
    };
    // The empty code is refused before any request; the other three codes get the backend's
    // refusals for installed, inactive and unknown agencies.
    const Case cases[] = {
        {"", "Por favor ingrese un código"},
        {"1002", "Esta agencia ya está instalada y no puede reutilizarse"},
        {"1003", "Esta agencia no está activa"},
        {"4040", "Agencia no encontrada"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        validate(c.code);
        EXPECT_EQ(dialog->message(), QString::fromUtf8(c.message));
        EXPECT_FALSE(dialog->isValidated());
        EXPECT_TRUE(dialog->findChild<QLabel*>("agencyMessage")->isVisibleTo(dialog));
        EXPECT_FALSE(dialog->findChild<QWidget*>("agencyInfoBox")->isVisibleTo(dialog));
    }
    // The empty code asked nothing of the backend.
    EXPECT_EQ(cloud->requests(Endpoint::ResolveAgencia).size(), 3u);

    // An answer without isActive counts as inactive.
    cloud->setAnswer(Endpoint::ResolveAgencia, 200,
                     R"({"isInstalled":false,"agenciaName":"Sin estado"})");
    validate("1001");
    EXPECT_EQ(dialog->message(), "Esta agencia no está activa");

    // The backend's own message for an installed agency wins over the default.
    cloud->setAnswer(Endpoint::ResolveAgencia, 200,
                     R"({"isInstalled":true,"message":"Instalada en otra PC"})");
    validate("1001");
    EXPECT_EQ(dialog->message(), "Instalada en otra PC");
    // No refused validation writes agenciaId.
    EXPECT_FALSE(SettingsStore::contains("agenciaId"));
}

TEST_F(AgencySetupDialogTest, CodeFieldTakesDigitsOnly) {
    // Letters, the hyphen and the space are dropped: "10a0-1 " keeps "1001".
    typeCode("10a0-1 ");
    EXPECT_EQ(dialog->findChild<QLineEdit*>("agencyCodeField")->text(), "1001");
}

TEST_F(AgencySetupDialogTest, DetailsShowTheAddressRowOnlyWhenTheAgencyHasOne) {
    validate("1001");
    ASSERT_TRUE(dialog->isValidated());
    EXPECT_FALSE(dialog->message().has_value());
    // Without an address the row is left out, not blank: three rows, with the consorcio shown as
    // name and then code in parentheses.
    EXPECT_EQ(agencyRows(), (QStringList{"Banca Central", "Consorcio Norte (C-9)", "Activa"}));
    // The dialog grows with the details: nothing to scroll to reach "Confirmar".
    QCoreApplication::sendPostedEvents();
    // A maximum of 0 means the scroll area has nothing to scroll.
    EXPECT_EQ(dialog->findChild<QScrollArea*>()->verticalScrollBar()->maximum(), 0);

    validate("1004");
    EXPECT_EQ(agencyRows(),
              (QStringList{"Banca Sur", "Calle 5, Santiago", "Consorcio Norte (C-9)", "Activa"}));
}

// Only what was validated is installed: an edit of the code takes the
// details and "Confirmar" away until the new code is validated.
TEST_F(AgencySetupDialogTest, AChangedCodeMustBeValidatedAgainBeforeItCanBeInstalled) {
    validate("1001");
    ASSERT_TRUE(dialog->isValidated());
    auto* confirm = dialog->findChild<QPushButton*>("agencyConfirmButton");
    cloud->addAgency(agency("1005", "Otra"));
    // The edits are another valid code, a longer code and a shorter code, and each one clears the
    // validation.
    for (const char* edit : {"1005", "10011", "100"}) {
        SCOPED_TRACE(edit);
        validate("1001");
        typeCode(edit);
        EXPECT_FALSE(dialog->isValidated());
        EXPECT_FALSE(dialog->findChild<QWidget*>("agencyInfoBox")->isVisibleTo(dialog));
        EXPECT_FALSE(confirm->isEnabled());
        // Enter on the field validates; a press on the hidden button does nothing.
        Async::fireAndForget(dialog->_confirmInstall());
    }
    EXPECT_TRUE(cloud->requests(Endpoint::InstallAgencia).empty());
    EXPECT_FALSE(SettingsStore::contains("agenciaId"));

    // Typed back to the validated code: nothing is shown until validated.
    typeCode("1001");
    EXPECT_FALSE(dialog->isValidated());
    validate("1005");
    ASSERT_TRUE(dialog->isValidated());
    EXPECT_EQ(agencyRows().first(), "Otra");
    click("agencyConfirmButton");
    ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));

    const auto installs = cloud->requests(Endpoint::InstallAgencia);
    ASSERT_EQ(installs.size(), 1u);
    EXPECT_TRUE(installs[0].path.endsWith("/1005")) << installs[0].path.toStdString();
    // Settings take the agency's agenciaCode and consorcioCode, "AG-1005" and "C-9".
    EXPECT_EQ(SettingsHandler::getAgenciaId(), "AG-1005");
    EXPECT_EQ(SettingsHandler::getConsorcioId(), "C-9");
    EXPECT_EQ(dialog->outcome(), true);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    auto* bar = host.findChild<MessageBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), "Agencia configurada correctamente");
    EXPECT_EQ(bar->colour(), Theme::success());
}

TEST_F(AgencySetupDialogTest, RefusedInstallStoresNothingAndKeepsTheDialogOpen) {
    validate("1001");
    ASSERT_TRUE(dialog->isValidated()) << dialog->message().value_or("-").toStdString();
    // The next install gets a 409 whose body message becomes the dialog's message.
    cloud.script(Endpoint::InstallAgencia,
                 {"refused", CloudSimulator::Fault::None, 409, R"({"message":"Ya instalada"})"});
    click("agencyConfirmButton");
    ASSERT_TRUE(waitUntil([&] {
        // Confirm is enabled again and a message is set once the install attempt has ended.
        return dialog->findChild<QPushButton*>("agencyConfirmButton")->isEnabled() &&
               dialog->message().has_value();
    }));
    EXPECT_EQ(dialog->message(), "Ya instalada");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(SettingsStore::contains("agenciaId"));
    EXPECT_FALSE(SettingsStore::contains("consorcioId"));

    // A connection failure reads as such.
    cloud.script(Endpoint::InstallAgencia, {"refuse", CloudSimulator::Fault::Refuse});
    click("agencyConfirmButton");
    ASSERT_TRUE(waitUntil([&] {
        return dialog->findChild<QPushButton*>("agencyConfirmButton")->isEnabled() &&
               dialog->message().has_value();
    }));
    EXPECT_TRUE(dialog->message()->startsWith("Error de conexión: "))
        << dialog->message()->toStdString();
    EXPECT_FALSE(SettingsStore::contains("agenciaId"));
}

TEST_F(AgencySetupDialogTest, CancelAnswersFalseAndEscapeNothing) {
    click("agencyCancelButton");
    // Cancel sets the outcome to false, while Escape closes the dialog and leaves the outcome
    // unset.
    EXPECT_EQ(dialog->outcome(), false);
    EXPECT_FALSE(dialog->isVisible());

    auto* second = new AgencySetupDialog(&host);
    second->open();
    QTest::keyClick(second, Qt::Key_Escape);
    EXPECT_FALSE(second->isVisible());
    EXPECT_FALSE(second->outcome().has_value());
}
