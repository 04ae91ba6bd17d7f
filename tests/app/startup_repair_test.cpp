/*
 * Checks that start-up repairs a damaged settings file from its backup before the settings are
 * read, and that a dialog says so. The settings file holds a cut-off JSON text and the backup file
 * holds a valid one. A 20 ms timer answers the dialog, because the dialog runs its own event loop
 * and would otherwise hold start-up.
 */
#include "app/startup.h"
#include "core/platform/settings_store.h"
#include "core/utils/prefs_guard.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/temp_app_dirs.h"
#include "support/test_files.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

TEST(StartupRepair, DamagedSettingsAreRepairedBeforeUseAndTheDialogTellsSo) {
    TempAppDirs dirs;
    LogCapture capture;
    // The explicit length of 13 keeps the embedded null byte; without it the literal would stop at
    // the null.
    writeFile(SettingsStore::path(), QByteArray("{\"agenciaId\"\0", 13));
    writeFile(PrefsGuard::_bakFile(), R"({"agenciaId":"AG-01"})");

    // The dialog runs its own loop: answer it from a timer.
    QString title;
    QString text;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->objectName() == "repairDialog" && box->isVisible()) {
                title = box->text();
                text = box->informativeText();
                box->buttons().front()->click();
            }
        }
    });
    poll.start(20);

    awaitTask(Startup::run());
    // This is read right after run returns, so the restored value is in place once start-up ends,
    // and the dialog may still be pending.
    EXPECT_EQ(SettingsStore::getString("agenciaId"), "AG-01");
    ASSERT_TRUE(waitUntil([&] { return !text.isEmpty(); }));
    EXPECT_EQ(title, "Configuración reparada");
    // The dialog's main text is the title, and the informative text holds the explanation.
    EXPECT_EQ(text, "La configuración estaba dañada y fue restaurada desde el respaldo.");
}
