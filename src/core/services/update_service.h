#pragma once

#include "core/platform/code_signature_verifier.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

// Once per start, in the background: reads the update feed and, when it names
// a newer version, downloads the installer, checks its code signature, starts
// it silently and ends the program so the installer can replace it. Progress
// and failures go to the console only; the program goes on with the version it
// has after any failure.
class UpdateService {
public:
    static inline const QString currentVersion = QStringLiteral(VELTRANA_VERSION);
    static inline const QString installerFileName = QStringLiteral("VeltranaPosUpdate.exe");
    static inline const QStringList installerArguments{QStringLiteral("/VERYSILENT"),
                                                       QStringLiteral("/NORESTART"),
                                                       QStringLiteral("/SUPPRESSMSGBOXES")};
    static constexpr std::chrono::seconds feedTimeout{10};
    static constexpr std::chrono::seconds installerTimeout{300};
    // Redirects followed per download, each to HTTPS only.
    static constexpr int maxRedirects = 5;

    // Everything the update does outside the program, so tests can check it
    // without starting or ending anything.
    struct Environment {
        std::shared_ptr<const CodeSignatureVerifier> verifier;
        // Starts the program without waiting for it; false when it did not start.
        std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
        std::function<void(int exitCode)> exit;
        // Accepts plain HTTP to a loopback host (the simulators speak no TLS).
        bool allowLoopbackHttp = false;
    };
    static void setEnvironmentForTests(Environment environment);

    // Never fails; ends the program after starting a verified installer.
    static QCoro::Task<void> checkForUpdates();
    // Whether the dotted version is newer than currentVersion; a piece that
    // is not a number counts as 0.
    static bool _isNewerVersion(const QString& version);
};
