/*
 * Tests SettingsHandler against the settings file on disk. Each TextKey ties a stored JSON key to
 * its getter and setter, so one loop covers every text setting. storedSettings reads the file
 * directly, so the tests check what was written as well as what the getters return. Every write is
 * also expected to leave the backup file byte-identical to the settings file. The last two tests
 * separate the two failures: a failed settings write throws SettingsError and leaves the backup
 * alone, while a failed backup only logs.
 */
#include "core/models/json_fields.h"
#include "core/platform/settings_store.h"
#include "core/utils/prefs_guard.h"
#include "core/utils/settings_handler.h"
#include "support/log_capture.h"
#include "support/temp_app_dirs.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

Json storedSettings() {
    // Parses the whole file rather than asking the handler, so a key the getter hides but the file
    // still holds would show.
    return Json::parse(fileBytes(SettingsStore::path())->toStdString());
}

using Getter = std::function<std::optional<QString>()>;
using Setter = std::function<void(const QString&)>;

struct TextKey {
    const char* key;
    Getter get;
    Setter set;
};

// The three setters called through lambdas are the ones later tests also call with std::nullopt to
// remove a key.
const std::vector<TextKey> textKeys = {
    {"consorcioId", SettingsHandler::getConsorcioId, SettingsHandler::setConsorcioId},
    {"agenciaId", SettingsHandler::getAgenciaId, SettingsHandler::setAgenciaId},
    {"preferredLocalIp", SettingsHandler::getPreferredLocalIp,
     [](const QString& v) {
         SettingsHandler::setPreferredLocalIp(v);
     }},
    {"creditConfigType", SettingsHandler::getCreditConfigType,
     SettingsHandler::setCreditConfigType},
    {"logoPath", SettingsHandler::getLogoPath,
     [](const QString& v) {
         SettingsHandler::setLogoPath(v);
     }},
    {"branchName", SettingsHandler::getBranchName, SettingsHandler::setBranchName},
    {"bankName", SettingsHandler::getBankName, SettingsHandler::setBankName},
    {"supModeActiveMachineIp", SettingsHandler::getSupModeActiveMachineIp,
     [](const QString& v) {
         SettingsHandler::setSupModeActiveMachineIp(v);
     }},
};

// The second machine has no address, so the stored text must carry a null ipAddr.
const std::vector<Machine> twoMachines = {{1, "Caja 1", QStringLiteral("192.168.1.20")},
                                          {2, "Caja 2", std::nullopt}};

} // namespace

TEST(SettingsHandler, NothingStoredReadsAsNone) {
    TempAppDirs dirs;
    EXPECT_TRUE(SettingsHandler::getMachines().empty());
    for (const auto& key : textKeys)
        EXPECT_EQ(key.get(), std::nullopt) << key.key;
    // Reading alone must not create the settings file.
    EXPECT_FALSE(QFile::exists(SettingsStore::path()));
}

TEST(SettingsHandler, EverySetterStoresItsKeyAndRefreshesTheBackup) {
    TempAppDirs dirs;
    int n = 0;
    for (const auto& key : textKeys) {
        // Each key gets its own value (valor-1, valor-2, …), so a setter that writes to another
        // key's slot is caught.
        const QString value = QStringLiteral("valor-%1").arg(++n);
        key.set(value);
        EXPECT_EQ(key.get(), value) << key.key;
        EXPECT_EQ(storedSettings()[key.key], toStd(value)) << key.key;
        EXPECT_EQ(fileBytes(PrefsGuard::_bakFile()), fileBytes(SettingsStore::path())) << key.key;
    }
    SettingsHandler::setMachines(twoMachines);
    EXPECT_EQ(fileBytes(PrefsGuard::_bakFile()), fileBytes(SettingsStore::path()));

    // Removals refresh it as well.
    SettingsHandler::setLogoPath(std::nullopt);
    SettingsHandler::setPreferredLocalIp(std::nullopt);
    EXPECT_EQ(fileBytes(PrefsGuard::_bakFile()), fileBytes(SettingsStore::path()));
    EXPECT_FALSE(storedSettings().contains("logoPath"));
}

TEST(SettingsHandler, MachinesAreStoredAsCompactJsonText) {
    TempAppDirs dirs;
    SettingsHandler::setMachines(twoMachines);
    EXPECT_EQ(
        storedSettings()["machines"],
        R"([{"id":1,"name":"Caja 1","ipAddr":"192.168.1.20"},{"id":2,"name":"Caja 2","ipAddr":null}])");
    // Resets the store before reading back, so the equality shows the stored JSON text parses to
    // the same two machines.
    SettingsStore::resetForTests();
    EXPECT_EQ(SettingsHandler::getMachines(), twoMachines);

    // An empty list is still stored, as the text "[]", and is not removed.
    SettingsHandler::setMachines({});
    EXPECT_EQ(storedSettings()["machines"], "[]");
    EXPECT_TRUE(SettingsHandler::getMachines().empty());
}

TEST(SettingsHandler, StoredMachinesThatAreNotAListOfMachinesFail) {
    TempAppDirs dirs;
    // Each stored value fails differently: not JSON, an object instead of an array, no name, a
    // string id, and an element that is not an object.
    for (const char* stored : {"no es json", R"({"id":1,"name":"Caja 1"})", R"([{"id":1}])",
                               R"([{"id":"1","name":"Caja 1"}])", "[1]"}) {
        SettingsStore::setString("machines", stored);
        EXPECT_THROW(SettingsHandler::getMachines(), RecordFormatError) << stored;
    }
}

TEST(SettingsHandler, EmptyTextRemovesAddressesButIsKeptAsLogoPath) {
    TempAppDirs dirs;
    SettingsHandler::setPreferredLocalIp(QStringLiteral("192.168.1.5"));
    SettingsHandler::setSupModeActiveMachineIp(QStringLiteral("192.168.1.20"));
    SettingsHandler::setLogoPath(QStringLiteral("C:/logo.png"));

    // For the address setters an empty QString removes the key just like std::nullopt, while an
    // empty logo path is kept, so the file ends holding only logoPath.
    SettingsHandler::setPreferredLocalIp(QString());
    SettingsHandler::setSupModeActiveMachineIp(std::nullopt);
    SettingsHandler::setLogoPath(QString());
    EXPECT_EQ(SettingsHandler::getPreferredLocalIp(), std::nullopt);
    EXPECT_EQ(SettingsHandler::getSupModeActiveMachineIp(), std::nullopt);
    EXPECT_EQ(SettingsHandler::getLogoPath(), QString());
    EXPECT_EQ(storedSettings().dump(), R"({"logoPath":""})");

    SettingsHandler::setLogoPath(std::nullopt);
    EXPECT_EQ(SettingsHandler::getLogoPath(), std::nullopt);
}

TEST(SettingsHandler, FailedWriteFailsTheSetterAndLeavesTheBackup) {
    TempAppDirs dirs;
    SettingsHandler::setAgenciaId("AG-01");
    const auto backup = fileBytes(PrefsGuard::_bakFile());
    // A directory put where the settings file was makes the next write fail.
    ASSERT_TRUE(QFile::remove(SettingsStore::path()));
    ASSERT_TRUE(QDir().mkpath(SettingsStore::path()));

    EXPECT_THROW(SettingsHandler::setAgenciaId("AG-02"), SettingsError);
    // The failed set leaves the getter returning the previous value.
    EXPECT_EQ(SettingsHandler::getAgenciaId(), "AG-01");
    EXPECT_EQ(fileBytes(PrefsGuard::_bakFile()), backup);
}

TEST(SettingsHandler, FailedBackupDoesNotFailTheSetter) {
    TempAppDirs dirs;
    LogCapture capture;
    // A directory at the backup path makes the backup fail; the setter must still succeed and only
    // log.
    ASSERT_TRUE(QDir().mkpath(PrefsGuard::_bakFile()));
    SettingsHandler::setBankName("Banca Sol");
    EXPECT_EQ(SettingsHandler::getBankName(), "Banca Sol");
    EXPECT_TRUE(capture.hasMessageStartingWith("No se pudo respaldar la configuración: "));
}
