/*
 * Tests PrefsGuard, which guards the settings file at start-up. ensureHealthy treats any parseable
 * JSON as sound; otherwise it renames the file to settings.json.corrupt-<milliseconds> and copies
 * the backup back if that backup is sound, returning a message for the user. backup() refreshes
 * the backup only from sound content, and repairNow either refreshes the backup or repairs.
 * Failures are logged rather than thrown. The parameterised suite crosses five damaged forms with
 * four backup states.
 */
#include "core/platform/clock.h"
#include "core/platform/settings_store.h"
#include "core/utils/prefs_guard.h"
#include "support/log_capture.h"
#include "support/mock_clock.h"
#include "support/temp_app_dirs.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

const QString restoredMessage =
    QStringLiteral("La configuración estaba dañada y fue restaurada desde el respaldo.");
const QString lostMessage = QStringLiteral("La configuración estaba dañada y no había respaldo. "
                                           "Debe configurar la agencia nuevamente en Ajustes.");
const QByteArray goodSettings = R"({"agenciaId":"AG-01","bankName":"Banca Sol"})";

// Directories are listed too, since a directory can take a set-aside name.
QStringList setAsideFiles() {
    return QDir(QFileInfo(PrefsGuard::_prefsFile()).path())
        .entryList({"settings.json.corrupt-*"}, QDir::Files | QDir::Dirs);
}

struct Content {
    const char* name;
    QByteArray bytes;
};

// The Nul entry is 21 bytes of valid JSON plus a NUL byte; the explicit length 22 keeps the NUL,
// which a plain C string would cut off. NotUtf8 holds bytes that are not valid UTF-8.
const Content damagedForms[] = {
    {"Empty", ""},
    {"WhiteSpace", " \n\t  "},
    {"Nul", QByteArray(R"({"agenciaId":"AG-01"})"
                       "\0",
                       22)},
    {"NotJson", R"({"agenciaId": "AG-)"},
    {"NotUtf8", "\"\xff\xfe\""},
};

// Backup file contents; none means no backup file.
struct Backup {
    const char* name;
    std::optional<QByteArray> bytes;
    bool usable;
};

// gtest prints parameters through these, showing only the case name.
void PrintTo(const Content& content, std::ostream* out) {
    *out << content.name;
}
void PrintTo(const Backup& backup, std::ostream* out) {
    *out << backup.name;
}

// Only ValidBackup can be restored; a missing, blank or broken backup leaves the app without
// settings.
const Backup backups[] = {
    {"ValidBackup", goodSettings, true},
    {"NoBackup", std::nullopt, false},
    {"BlankBackup", "   ", false},
    {"NotJsonBackup", "{\"agenciaId\"", false},
};

} // namespace

class DamagedSettings : public ::testing::TestWithParam<std::tuple<Content, Backup>> {};

TEST_P(DamagedSettings, AreSetAsideAndRestoredWhenTheBackupIsSound) {
    const auto& [damaged, backup] = GetParam();
    TempAppDirs dirs;
    MockClock clock;
    LogCapture capture;
    const QString prefs = PrefsGuard::_prefsFile();
    writeFile(prefs, damaged.bytes);
    if (backup.bytes)
        writeFile(PrefsGuard::_bakFile(), *backup.bytes);

    // The returned message depends only on the backup, never on how the file was damaged.
    EXPECT_EQ(PrefsGuard::ensureHealthy(), backup.usable ? restoredMessage : lostMessage);

    // The set-aside name carries the MockClock time in milliseconds, 13 digits long as the next
    // line checks.
    const QString setAside = prefs + ".corrupt-" + QString::number(Clock::msecsSinceEpoch());
    EXPECT_EQ(QString::number(Clock::msecsSinceEpoch()).size(), 13);
    EXPECT_EQ(fileBytes(setAside), damaged.bytes);
    // Without a usable backup the settings file is gone, not rewritten.
    EXPECT_EQ(fileBytes(prefs), backup.usable ? backup.bytes : std::nullopt);
    EXPECT_EQ(fileBytes(PrefsGuard::_bakFile()), backup.bytes) << "the backup stays";
    EXPECT_EQ(capture.count("Archivo de configuración corrupto, iniciando reparación"), 1);
    EXPECT_EQ(capture.count("Configuración restaurada desde el respaldo"), backup.usable ? 1 : 0);
    EXPECT_EQ(capture.count("Sin respaldo válido: la app arranca sin configuración"),
              backup.usable ? 0 : 1);

    // The store then starts from what is left.
    EXPECT_EQ(SettingsStore::getString("agenciaId"),
              backup.usable ? std::optional<QString>("AG-01") : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(PrefsGuard, DamagedSettings,
                         ::testing::Combine(::testing::ValuesIn(damagedForms),
                                            ::testing::ValuesIn(backups)),
                         [](const auto& info) {
                             // Names each case by joining the two parameter names, such as
                             // NulNoBackup.
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).name;
                         });

TEST(PrefsGuard, AnyJsonValueIsSoundAndLeftAlone) {
    // Scalars, null and whitespace around an object are all parseable JSON, so nothing is set
    // aside, restored or logged; each value gets fresh directories.
    for (const QByteArray content : {"42", "\"texto\"", "null", " \n{\"agenciaId\":\"AG-01\"}\n"}) {
        TempAppDirs dirs;
        LogCapture capture;
        writeFile(PrefsGuard::_prefsFile(), content);
        writeFile(PrefsGuard::_bakFile(), goodSettings);
        EXPECT_EQ(PrefsGuard::ensureHealthy(), std::nullopt) << content.constData();
        EXPECT_EQ(fileBytes(PrefsGuard::_prefsFile()), content);
        EXPECT_TRUE(setAsideFiles().isEmpty());
        EXPECT_TRUE(capture.records().empty());
    }
}

TEST(PrefsGuard, MissingFileIsNotAnError) {
    TempAppDirs dirs;
    LogCapture capture;
    EXPECT_EQ(PrefsGuard::ensureHealthy(), std::nullopt);
    // Backing up a missing file creates no backup.
    PrefsGuard::backup();
    EXPECT_FALSE(QFile::exists(PrefsGuard::_bakFile()));
    EXPECT_TRUE(capture.records().empty());
}

TEST(PrefsGuard, BackupCopiesOnlySoundContent) {
    TempAppDirs dirs;
    writeFile(PrefsGuard::_prefsFile(), goodSettings);
    PrefsGuard::backup();
    EXPECT_EQ(fileBytes(PrefsGuard::_bakFile()), goodSettings);

    // A damaged file is skipped, so the last good backup stays.
    writeFile(PrefsGuard::_prefsFile(), "{\"agenciaId\"");
    PrefsGuard::backup();
    EXPECT_EQ(fileBytes(PrefsGuard::_bakFile()), goodSettings) << "a damaged file never overwrites";
}

TEST(PrefsGuard, RepairNowReportsHealthOrRepair) {
    TempAppDirs dirs;
    writeFile(PrefsGuard::_prefsFile(), goodSettings);
    EXPECT_EQ(PrefsGuard::repairNow(),
              "La configuración está en buen estado. Respaldo actualizado.");
    EXPECT_EQ(fileBytes(PrefsGuard::_bakFile()), goodSettings);

    writeFile(PrefsGuard::_prefsFile(), "");
    // The empty file is restored from the backup that the first call just wrote.
    EXPECT_EQ(PrefsGuard::repairNow(), restoredMessage);
    EXPECT_EQ(fileBytes(PrefsGuard::_prefsFile()), goodSettings);
}

TEST(PrefsGuard, FailuresAreLoggedNotThrown) {
    TempAppDirs dirs;
    MockClock clock;
    LogCapture capture;
    writeFile(PrefsGuard::_prefsFile(), "");
    // Something already holds the set-aside name: the rename fails.
    ASSERT_TRUE(QDir().mkpath(PrefsGuard::_prefsFile() + ".corrupt-" +
                              QString::number(Clock::msecsSinceEpoch())));
    // The failed rename is logged as SEVERE, no message is returned and the empty file stays where
    // it was.
    EXPECT_EQ(PrefsGuard::ensureHealthy(), std::nullopt);
    EXPECT_TRUE(capture.hasMessageStartingWith("Error en ensureHealthy: No se pudo apartar"));
    EXPECT_EQ(capture.records().back().level, LogLevel::SEVERE);
    EXPECT_EQ(fileBytes(PrefsGuard::_prefsFile()), QByteArray());

    // A directory in the backup's place: the copy fails.
    writeFile(PrefsGuard::_prefsFile(), goodSettings);
    ASSERT_TRUE(QDir().mkpath(PrefsGuard::_bakFile()));
    // A failed copy is only a WARNING.
    PrefsGuard::backup();
    EXPECT_TRUE(capture.hasMessageStartingWith("No se pudo respaldar la configuración: "));
    EXPECT_EQ(capture.records().back().level, LogLevel::WARNING);
}
