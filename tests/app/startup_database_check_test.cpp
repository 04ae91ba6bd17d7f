/*
 * Checks how start-up reacts to the database integrity check. A damaged file raises a dialog that
 * names the newest verified backup, and a severe log record goes with it. A healthy file only logs
 * success and shows no dialog. The damaged case fills the credits table, takes a backup, closes
 * the database, damages a page of that table and then runs start-up. answerDamageDialog finds and
 * answers the dialog so its text can be read.
 */
#include "app/startup.h"
#include "core/models/credit.h"
#include "core/platform/clock.h"
#include "core/services/backup_service.h"
#include "core/services/database_service.h"
#include "support/async_test.h"
#include "support/damaged_database.h"
#include "support/log_capture.h"
#include "support/temp_app_dirs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// The damage dialog's informative text, once it shows (answered at once).
QString answerDamageDialog() {
    QString text;
    // The dialog can appear after Startup::run has returned, so top-level widgets are polled until
    // one matching dialog has been seen, up to the 10000 limit passed here.
    waitUntil(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box && box->objectName() == "databaseDamagedDialog" && box->isVisible()) {
                    text = box->informativeText();
                    // Clicking the first button answers the dialog. Text staying empty keeps the
                    // poll going, and a timed-out wait returns an empty string.
                    box->buttons().front()->click();
                }
            }
            return !text.isEmpty();
        },
        10000);
    return text;
}

} // namespace

TEST(StartupDatabaseCheck, ADamagedDatabaseIsReportedWithTheNewestBackupAndKeptInPlace) {
    TempAppDirs dirs;
    LogCapture log;
    // The backup taken after these rows is the one the dialog must name, and the damage is done to
    // this same table.
    for (int i = 0; i < 400; ++i)
        DatabaseService::insertCredit(Credit{std::nullopt, "7", Money::fromUnits(100),
                                             Credit::entregado, Clock::now(), false});
    const BackupResult backup = awaitTask(BackupService::backupNow());
    ASSERT_TRUE(backup.ok);
    // The connection is closed before the file's bytes are changed, so start-up opens and checks
    // the damaged file itself.
    DatabaseService::close();
    damageTablePage(dirs.databasePath(), "credits");

    awaitTask(Startup::run());
    const QString text = answerDamageDialog();
    EXPECT_TRUE(text.startsWith("La verificación de la base de datos encontró daños"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("El programa sigue funcionando"));
    EXPECT_TRUE(text.contains("Último respaldo verificado: " + backup.file.path));
    EXPECT_TRUE(log.hasMessageStartingWith("La base de datos está dañada: "));
    // hasMessageStartingWith does not look at the level, so the records are scanned for the same
    // message at SEVERE.
    bool severe = false;
    for (const LogRecord& record : log.records())
        severe = severe || (record.level == LogLevel::SEVERE &&
                            record.message.startsWith("La base de datos está dañada: "));
    EXPECT_TRUE(severe);
    // Never swapped for the backup: the damaged page is still there.
    EXPECT_FALSE(awaitTask(BackupService::checkDatabase()).ok);
}

TEST(StartupDatabaseCheck, AHealthyDatabaseShowsNoDialog) {
    TempAppDirs dirs;
    LogCapture log;
    awaitTask(Startup::run());
    // The ok message marks the end of the check, so any dialog it would raise already exists when
    // the widgets are scanned.
    ASSERT_TRUE(waitUntil([&] { return log.hasMessage("Verificación de la base de datos: ok"); }));
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_NE(widget->objectName(), "databaseDamagedDialog");
}
