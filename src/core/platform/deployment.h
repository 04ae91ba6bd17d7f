#pragma once

#include <QMap>
#include <QString>
#include <optional>

// Values fixed for one installation, read from deployment.json beside the
// executable or else in the application config directory. Nothing here has a
// built-in default: a missing value disables what needs it.
class Deployment {
public:
    static inline const QString cloudBaseUrl = QStringLiteral("cloudBaseUrl");
    static inline const QString cloudApiToken = QStringLiteral("cloudApiToken");
    static inline const QString machineLinkToken = QStringLiteral("machineLinkToken");
    static inline const QString adminAccessCode = QStringLiteral("adminAccessCode");
    static inline const QString updateFeedUrl = QStringLiteral("updateFeedUrl");
    static inline const QString updatePublisher = QStringLiteral("updatePublisher");
    // Optional: a second folder (a USB drive, a network share) for the backups.
    static inline const QString backupDir = QStringLiteral("backupDir");
    // Optional: the largest amount a board may report (see InputCheck).
    static inline const QString maxPrizeAmount = QStringLiteral("maxPrizeAmount");

    static constexpr const char* fileName = "deployment.json";

    // The value, or none when the file or the key is missing or empty.
    static std::optional<QString> value(const QString& key);
    // The value; a missing one is logged as SEVERE (once per key) and thrown
    // as DeploymentError.
    static QString require(const QString& key);

    // The file the values were read from, empty when none was found.
    static QString sourcePath();

    static void setValuesForTests(const QMap<QString, QString>& values);
    static void reload();
};
