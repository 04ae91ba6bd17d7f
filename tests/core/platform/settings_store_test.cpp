/*
 * Checks SettingsStore, which keeps string and bool settings as members of one JSON object in
 * settings.json in the data directory. TempAppDirs gives each test its own directories. Every
 * write is checked against the file on disk, and a member of another JSON type reads as absent. A
 * file that is not a JSON object is logged, treated as empty and left as it is until the next
 * write replaces it. resetForTests makes the store start again from what is on disk.
 */
#include "core/platform/json.h"
#include "core/platform/settings_store.h"
#include "support/log_capture.h"
#include "support/temp_app_dirs.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Parses the file itself and not the store's copy, so the tests see exactly what was written.
Json fileJson(const QString& path) {
    return Json::parse(fileBytes(path)->toStdString());
}

} // namespace

TEST(SettingsStore, FileHoldsOneMemberPerKeyWithItsJsonType) {
    TempAppDirs dirs;
    EXPECT_EQ(SettingsStore::path(), dirs.dataDir() + QDir::separator() + "settings.json");
    EXPECT_FALSE(SettingsStore::contains("agenciaId"));
    EXPECT_EQ(SettingsStore::getString("agenciaId"), std::nullopt);

    SettingsStore::setString("agenciaId", "AG-01");
    SettingsStore::setBool("hidden_access_enabled", true);
    SettingsStore::setString("bankName", "Banca Ñandú");
    SettingsStore::setString("agenciaId", "AG-02");
    // Overwriting agenciaId keeps its first position, and new keys follow in the order they were
    // added.
    EXPECT_EQ(fileJson(SettingsStore::path()).dump(),
              R"({"agenciaId":"AG-02","hidden_access_enabled":true,"bankName":"Banca Ñandú"})");

    SettingsStore::remove("hidden_access_enabled");
    EXPECT_EQ(fileJson(SettingsStore::path()).dump(),
              R"({"agenciaId":"AG-02","bankName":"Banca Ñandú"})");

    // What is on disk is what the next start reads.
    SettingsStore::resetForTests();
    EXPECT_EQ(SettingsStore::getString("bankName"), "Banca Ñandú");
    EXPECT_FALSE(SettingsStore::contains("hidden_access_enabled"));
}

TEST(SettingsStore, ValueOfAnotherTypeReadsAsAbsent) {
    TempAppDirs dirs;
    writeFile(SettingsStore::path(), R"({"hidden_access_enabled":"true","agenciaId":7})");
    EXPECT_EQ(SettingsStore::getBool("hidden_access_enabled"), std::nullopt);
    EXPECT_EQ(SettingsStore::getString("agenciaId"), std::nullopt);
    // contains reports a member whatever its type, while typed getters return nullopt on a
    // mismatch.
    EXPECT_TRUE(SettingsStore::contains("agenciaId"));
}

TEST(SettingsStore, FileThatIsNotAnObjectStartsEmptyAndIsRewrittenOnWrite) {
    // A number, a string, an array and text that does not parse: none of them is an object.
    for (const QByteArray content : {"42", "\"texto\"", "[1,2]", "{roto"}) {
        TempAppDirs dirs;
        LogCapture capture;
        // Clears what the store holds, so the first read below loads the content written on the
        // next line.
        SettingsStore::resetForTests();
        writeFile(SettingsStore::path(), content);

        EXPECT_FALSE(SettingsStore::contains("agenciaId")) << content.constData();
        EXPECT_TRUE(capture.hasMessageStartingWith("La configuración")) << content.constData();
        EXPECT_EQ(fileBytes(SettingsStore::path()), content) << "left alone until a write";

        SettingsStore::setString("agenciaId", "AG-01");
        EXPECT_EQ(fileJson(SettingsStore::path()).dump(), R"({"agenciaId":"AG-01"})");
    }
}

TEST(SettingsStore, FailedWriteThrowsAndKeepsTheOldEntries) {
    TempAppDirs dirs;
    SettingsStore::setString("agenciaId", "AG-01");
    // A directory where the temporary file should go makes the write fail.
    ASSERT_TRUE(QFile::remove(SettingsStore::path()));
    // The settings path is now a directory, so writing the file there fails.
    ASSERT_TRUE(QDir().mkpath(SettingsStore::path()));

    EXPECT_THROW(SettingsStore::setString("agenciaId", "AG-02"), SettingsError);
    EXPECT_THROW(SettingsStore::remove("agenciaId"), SettingsError);
    // Neither failed change altered the value held in memory.
    EXPECT_EQ(SettingsStore::getString("agenciaId"), "AG-01");
}
