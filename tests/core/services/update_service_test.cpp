/*
 * Drives UpdateService::checkForUpdates against a simulated cloud that serves a version feed and
 * an installer. It then checks the console lines, the saved installer, the recorded start command
 * and the exit codes the check leaves behind. The Update fixture points the deployment values at
 * that cloud and installs a test environment whose verifier, process starter and exit hook only
 * decide or record, so nothing really runs or quits. Each test publishes a feed, awaits one check
 * and then inspects what the environment collected. Redirector is a local HTTP server that answers
 * every request with a 302, used to test how redirects are followed and limited.
 */
#include "core/platform/app_paths.h"
#include "core/platform/deployment.h"
#include "core/services/update_service.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/simulated_cloud.h"
#include "support/temp_app_dirs.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

using Endpoint = CloudSimulator::Endpoint;

const QString feedPath = "/veltranapos/custom_updater/version.json";
const QString installerPath = "/veltranapos/custom_updater/VeltranaPosSetup-1.0.45.exe";
const QByteArray installerBytes = "MZ instalador de prueba";
const QString publisher = "Veltrana Software";

// Approves only when the file holds exactly installerBytes and the expected publisher equals
// publisher, so a wrong download or a wrong configured publisher is refused; a file that cannot be
// opened counts as different.
class ApprovingVerifier : public CodeSignatureVerifier {
public:
    Result verify(const QString& filePath, const QString& expected) const override {
        QFile file(filePath);
        const bool same = file.open(QIODevice::ReadOnly) && file.readAll() == installerBytes;
        return {same && expected == publisher, QString()};
    }
};

// Answers every GET with a redirect to the address set for its path.
class Redirector : public QTcpServer {
public:
    // Listens on a free localhost port; each accepted socket deletes itself once it disconnects.
    Redirector() {
        EXPECT_TRUE(listen(QHostAddress::LocalHost));
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request line may arrive in pieces: until a whole line is buffered the
                    // handler returns and waits for the next readyRead.
                    if (!socket->canReadLine())
                        return;
                    // From a request line such as "GET /loop HTTP/1.1" the second space-separated
                    // piece, "/loop", is the key into targets; a line with no space gives an empty
                    // path.
                    const QByteArray path = socket->readLine().split(' ').value(1);
                    // The headers are dropped unread, since only the path decides the answer.
                    socket->readAll();
                    // Counts every answered request; the redirect test compares the total against
                    // the redirect limit.
                    ++hits;
                    // An unknown path gives an empty Location header. Connection: close together
                    // with the disconnect below makes each followed redirect a new connection.
                    socket->write("HTTP/1.1 302 Found\r\nLocation: " + targets.value(path) +
                                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }

    QMap<QByteArray, QByteArray> targets;
    int hits = 0;
};

class Update : public ::testing::Test {
protected:
    Update() {
        // The feed URL is the simulated cloud's plain-HTTP loopback address, which the service
        // accepts only while allowLoopbackHttp is true, the default in useVerifier.
        Deployment::setValuesForTests({{Deployment::cloudBaseUrl, cloud->baseUrl()},
                                       {Deployment::cloudApiToken, SimulatedCloud::token},
                                       {Deployment::updateFeedUrl, cloud->url(feedPath)},
                                       {Deployment::updatePublisher, publisher}});
        useVerifier(std::make_shared<ApprovingVerifier>());
        // The installer is served in every test; the published feed decides whether it is ever
        // fetched.
        cloud->setFile(installerPath, installerBytes);
    }

    // Replaces the whole test environment at once: the verifier, a starter that records the
    // program and its arguments and reports starts as its success, and an exit hook that records
    // the code. Calling it again resets all three, not just the verifier.
    void useVerifier(std::shared_ptr<const CodeSignatureVerifier> verifier,
                     bool allowLoopbackHttp = true, bool starts = true) {
        UpdateService::setEnvironmentForTests(
            {std::move(verifier),
             [this, starts](const QString& program, const QStringList& arguments) {
                 // The program and its arguments go into one flat list, so a start shows up as the
                 // installer path followed by its switches.
                 started << program << arguments;
                 return starts;
             },
             [this](int code) { exitCodes << code; }, allowLoopbackHttp});
    }

    void publish(const Json& versionFile) {
        cloud->setFile(feedPath, QByteArray::fromStdString(versionFile.dump()));
    }

    // Where the service is expected to save the download, inside the temporary directories set up
    // by dirs.
    QString savedInstaller() const {
        return AppPaths::join(AppPaths::tempDir(), "VeltranaPosUpdate.exe");
    }

    TempAppDirs dirs;
    SimulatedCloud cloud;
    LogCapture log;
    QStringList started;
    QList<int> exitCodes;
};

} // namespace

TEST(UpdateVersions, ComparesPieceByPieceAgainstTheCurrentVersion) {
    ASSERT_EQ(UpdateService::currentVersion, "1.0.44");
    const struct {
        const char* version;
        bool newer;
    } cases[] = {
        {"1.0.45", true},     {"1.1", true},       {"1.0.44.1", true}, {"2", true},
        {"1.0.44", false},    {"1.0.44.0", false}, {"1.0.9", false},   {"1.0.x", false},
        {"1.0.43.99", false}, {"", false},         {"1.0.x.1", false}, {"1.0.044", false},
    };
    // Streaming the version names the failing case in the output.
    for (const auto& c : cases)
        EXPECT_EQ(UpdateService::_isNewerVersion(c.version), c.newer) << c.version;
}

TEST_F(Update, NewerVersionIsDownloadedVerifiedStartedAndTheProgramEnds) {
    publish({{"latestVersion", "1.0.45"}, {"installerUrl", toStd(cloud->url(installerPath))}});

    // awaitTask returns only once the whole check, download and start included, has finished.
    awaitTask(UpdateService::checkForUpdates());

    QFile saved(savedInstaller());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), installerBytes);
    // The saved installer is started with silent switches, and only after that does the exit hook
    // receive code 0.
    EXPECT_EQ(started,
              QStringList({savedInstaller(), "/VERYSILENT", "/NORESTART", "/SUPPRESSMSGBOXES"}));
    EXPECT_EQ(exitCodes, QList<int>({0}));
    // The full console sequence, in order, from the version check to shutdown.
    EXPECT_EQ(log.consoleLines(),
              QStringList({"UpdateService: Verificando actualizaciones...",
                           "UpdateService: Versión actual: 1.0.44",
                           "UpdateService: Última versión disponible: 1.0.45",
                           "UpdateService: Nueva versión disponible. Iniciando descarga...",
                           "UpdateService: Guardando instalador en: " + savedInstaller(),
                           "UpdateService: Instalador descargado exitosamente. Ejecutando "
                           "instalación...",
                           "UpdateService: Instalador ejecutado. Cerrando aplicación..."}));
    // The cloud token is not the feed's business.
    for (const auto& request : cloud->requests(Endpoint::UpdateFile))
        EXPECT_TRUE(request.header("Authorization").isEmpty()) << request.path.toStdString();
}

TEST_F(Update, UnverifiedInstallerStaysOnDiskAndIsNotStarted) {
    // This platform's own verifier: no verification here, so never trusted.
    useVerifier(CodeSignatureVerifier::platform());
    // An older installer is left at the save path first; reading installerBytes afterwards shows
    // that an unverified download still overwrites it.
    QFile old(savedInstaller());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("instalador anterior");
    old.close();
    publish({{"latestVersion", "1.0.45"}, {"installerUrl", toStd(cloud->url(installerPath))}});

    awaitTask(UpdateService::checkForUpdates());

    QFile saved(savedInstaller());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), installerBytes);
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(exitCodes.isEmpty());
    // Only the last line's prefix and the saved path are fixed, not the wording of the refusal.
    const QString last = log.consoleLines().last();
    EXPECT_TRUE(last.startsWith("UpdateService: ") && last.contains(savedInstaller()))
        << last.toStdString();
}

// One fixture walks through every failing path in turn, so each iteration clears whatever state
// its case leaves behind.
TEST_F(Update, EveryOtherOutcomeStopsWithoutStartingAnything) {
    const QString installer = cloud->url(installerPath);
    const QString error = "UpdateService: Error al verificar/instalar actualización: ";
    const struct {
        const char* name;
        Json versionFile; // null: no version file published
        QString line;     // expected among the console lines (a prefix when it ends in ": ")
        bool allowLoopbackHttp = true;
        bool starts = true; // false: the start is tried and fails
        bool trace = false; // a fault, not an expected refusal: a stack trace follows
    } cases[] = {
        {"no version file", nullptr,
         "UpdateService: Error al obtener version.json. Status code: 404"},
        {"no installerUrl",
         {{"latestVersion", "1.0.45"}},
         "UpdateService: El archivo version.json no contiene los campos requeridos"},
        {"same version",
         {{"latestVersion", "1.0.44"}, {"installerUrl", toStd(installer)}},
         "UpdateService: Ya se tiene la última versión instalada"},
        {"installer missing",
         {{"latestVersion", "1.1"}, {"installerUrl", toStd(cloud->url("/no-existe.exe"))}},
         "UpdateService: Error al descargar el instalador. Status code: 404"},
        {"installer over plain HTTP",
         {{"latestVersion", "1.1"}, {"installerUrl", "http://updates.example.com/setup.exe"}},
         error + "la dirección no es HTTPS: http://updates.example.com/setup.exe"},
        {"plain HTTP feed outside tests",
         {{"latestVersion", "1.1"}, {"installerUrl", toStd(installer)}},
         error + "la dirección no es HTTPS: " + cloud->url(feedPath),
         false},
        {"installer does not start",
         {{"latestVersion", "1.1"}, {"installerUrl", toStd(installer)}},
         error + "no se pudo iniciar el instalador " + savedInstaller(),
         true,
         false,
         true},
    };
    for (const auto& c : cases) {
        // A null versionFile publishes an empty feed and, just below, scripts a 404 for the feed
        // request.
        cloud->setFile(feedPath, c.versionFile.is_null()
                                     ? QByteArray()
                                     : QByteArray::fromStdString(c.versionFile.dump()));
        if (c.versionFile.is_null())
            cloud->setAnswer(Endpoint::UpdateFile, 404, "{}");
        // A fresh environment per case applies that case's loopback and start flags.
        useVerifier(std::make_shared<ApprovingVerifier>(), c.allowLoopbackHttp, c.starts);
        // Only lines logged after this count belong to the current case.
        const qsizetype before = log.consoleLines().size();

        awaitTask(UpdateService::checkForUpdates());

        const QStringList lines = log.consoleLines().mid(before);
        EXPECT_TRUE(lines.contains(c.line)) << c.name << "\n" << lines.join("\n").toStdString();
        // Only a verified installer is ever started.
        EXPECT_EQ(started.isEmpty(), c.starts) << c.name;
        // No case reaches the exit hook, so exitCodes needs no clearing between cases.
        EXPECT_TRUE(exitCodes.isEmpty()) << c.name;
        // Only the failing start, a fault rather than a refusal, ends with a stack trace line.
        EXPECT_EQ(lines.last().startsWith("UpdateService: Stack trace: #0 "), c.trace) << c.name;
        // Drops the scripted 404 so that later cases reach the published feed.
        cloud->clearScripts();
        started.clear();
    }
}

// A delayed feed answer makes the check give up with a timeout line instead of waiting forever.
TEST_F(Update, SilentFeedTimesOut) {
    publish({{"latestVersion", "1.0.45"}, {"installerUrl", toStd(cloud->url(installerPath))}});
    cloud->setFault(Endpoint::UpdateFile, CloudSimulator::Fault::Delay);
    awaitTask(UpdateService::checkForUpdates());
    EXPECT_TRUE(log.consoleLines().contains("UpdateService: Error al verificar/instalar "
                                            "actualización: Timeout al obtener información de "
                                            "actualización"))
        << log.consoleLines().join("\n").toStdString();
    // Expected where the feed cannot be reached: one line, no trace.
    EXPECT_FALSE(log.consoleLines().last().startsWith("UpdateService: Stack trace: "));
}

TEST_F(Update, RedirectsAreFollowedOnlyToAcceptedAddressesAndOnlyAFewTimes) {
    Redirector redirector;
    // "/feed" redirects once and the installer twice, through the relative "/setup-2.exe";
    // "/plain" leads to a plain-HTTP host and "/loop" back to itself.
    redirector.targets = {
        {"/feed", cloud->url(feedPath).toUtf8()},
        // Relative to the redirecting address.
        {"/setup.exe", "/setup-2.exe"},
        {"/setup-2.exe", cloud->url(installerPath).toUtf8()},
        {"/plain", "http://updates.example.com/version.json"},
        {"/loop", "/loop"},
    };
    const QString error = "UpdateService: Error al verificar/instalar actualización: ";
    const struct {
        const char* name;
        QString feed;
        QString installer;
        QString line; // expected among the console lines
        bool starts;
    } cases[] = {
        {"redirected twice", redirector.url("/feed"), redirector.url("/setup.exe"),
         "UpdateService: Instalador ejecutado. Cerrando aplicación...", true},
        {"to plain HTTP",
         redirector.url("/plain"),
         {},
         error + "la dirección no es HTTPS: http://updates.example.com/version.json",
         false},
        {"in a loop",
         redirector.url("/loop"),
         {},
         error + "demasiadas redirecciones desde " + redirector.url("/loop"),
         false},
    };
    for (const auto& c : cases) {
        // Each case points the feed at a different redirector path.
        Deployment::setValuesForTests(
            {{Deployment::updateFeedUrl, c.feed}, {Deployment::updatePublisher, publisher}});
        // The refusing cases leave installerUrl empty because their feed request already fails.
        publish({{"latestVersion", "1.0.45"}, {"installerUrl", toStd(c.installer)}});
        // Reset per case, so only the last case, the loop, is counted at the end.
        redirector.hits = 0;
        const qsizetype before = log.consoleLines().size();

        awaitTask(UpdateService::checkForUpdates());

        const QStringList lines = log.consoleLines().mid(before);
        EXPECT_TRUE(lines.contains(c.line)) << c.name << "\n" << lines.join("\n").toStdString();
        EXPECT_EQ(!started.isEmpty(), c.starts) << c.name;
        // A refusal is one line, without a stack trace.
        EXPECT_FALSE(lines.last().startsWith("UpdateService: Stack trace: ")) << c.name;
        // The successful case both started the installer and exited, so both records are cleared.
        started.clear();
        exitCodes.clear();
    }
    // The loop costs the first request plus one request per followed redirect, up to maxRedirects,
    // before the service gives up.
    EXPECT_EQ(redirector.hits, 1 + UpdateService::maxRedirects);
}
