/*
 * Checks a configured feed for a newer version, downloads its installer over HTTPS, verifies the
 * installer's signature, then starts it detached and exits the application. check() reads the feed
 * address, downloads a JSON object with latestVersion and installerUrl, and compares that version
 * with the current one through _isNewerVersion. It then saves the installer atomically into the
 * temp directory and asks the environment's verifier before launching it. The environment
 * (verifier, process starter, exit hook and loopback-HTTP flag) is one static instance that tests
 * can replace. checkForUpdates catches every failure; expected ones are printed without a stack
 * trace.
 */
#include "core/services/update_service.h"

#include "core/platform/app_error.h"
#include "core/platform/app_paths.h"
#include "core/platform/console.h"
#include "core/platform/deployment.h"
#include "core/platform/http_client.h"
#include "core/platform/json.h"
#include "core/platform/log_record.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>
#include <vector>

namespace {

UpdateService::Environment& environment() {
    // The trailing false keeps plain-HTTP loopback addresses refused unless a replacement
    // environment allows them.
    static UpdateService::Environment instance{
        CodeSignatureVerifier::platform(),
        [](const QString& program, const QStringList& arguments) {
            return QProcess::startDetached(program, arguments);
        },
        [](int exitCode) { QCoreApplication::exit(exitCode); }, false};
    return instance;
}

// The check cannot run here and now (no feed configured, no connection, an
// address that is not HTTPS): expected, so reported without a stack trace.
class UpdateRefusal : public AppError {
public:
    using AppError::AppError;
};

void say(const QString& text) {
    Console::print(QStringLiteral("UpdateService: ") + text);
}

// What is downloaded here ends up running, so it only comes over HTTPS.
QUrl secureUrl(const QString& address) {
    // StrictMode makes a malformed address invalid rather than tolerated, so the isValid test
    // below refuses it.
    const QUrl url(address, QUrl::StrictMode);
    const bool https = url.scheme() == QLatin1String("https");
    const bool testLoopback = environment().allowLoopbackHttp &&
                              url.scheme() == QLatin1String("http") &&
                              HttpClient::isLoopbackHost(url.host());
    if (!url.isValid() || url.host().isEmpty() || !(https || testLoopback))
        throw UpdateRefusal(QStringLiteral("la dirección no es HTTPS: ") + address);
    return url;
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// GET with one deadline for the whole download, redirects included; a
// redirect is followed only to an address secureUrl accepts.
QCoro::Task<HttpResponse> download(QUrl url, std::chrono::milliseconds timeout,
                                   QString timeoutText) {
    QElapsedTimer elapsed;
    elapsed.start();
    for (int redirects = 0;; ++redirects) {
        HttpRequest request;
        request.url = url;
        // Each attempt gets whatever is left of the single deadline, but at least 1 ms. For
        // example, with a 30 s timeout and 29.5 s already spent on redirects, the next request
        // gets 500 ms.
        request.timeout = std::max(std::chrono::milliseconds(1),
                                   timeout - std::chrono::milliseconds(elapsed.elapsed()));
        HttpResponse response = co_await HttpClient::send(std::move(request));
        if (response.timedOut())
            throw TimeoutError(timeoutText);
        if (!response.received())
            throw UpdateRefusal(response.errorText);
        const QByteArray location = response.header("Location");
        // A redirect status without a Location header is returned as it is, so the caller sees,
        // for example, a 302 as a non-200 failure.
        if (!isRedirect(response.status) || location.isEmpty())
            co_return response;
        // redirects counts the redirects already followed, so at most maxRedirects are followed.
        // With maxRedirects 2, the third redirect response throws.
        if (redirects == UpdateService::maxRedirects)
            throw UpdateRefusal(QStringLiteral("demasiadas redirecciones desde ") + url.toString());
        // A relative Location is resolved against the current address, and the result must pass
        // secureUrl again, so a redirect can never step down to plain HTTP.
        url = secureUrl(url.resolved(QUrl::fromEncoded(location)).toString());
    }
}

std::optional<QString> textMember(const Json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return fromStd(it->get<std::string>());
}

void saveInstaller(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // QSaveFile writes to a temporary file that commit renames into place, so a short or failed
    // write never leaves a truncated installer at path.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw AppError(QStringLiteral("no se pudo guardar el instalador en %1: %2")
                           .arg(path, file.errorString()));
}

std::vector<qint64> versionPieces(const QString& version) {
    std::vector<qint64> pieces;
    for (const QString& piece : version.split(QLatin1Char('.'))) {
        bool ok = false;
        const qint64 number = piece.toLongLong(&ok, 10);
        // A piece that is not a number counts as 0, so "1.2.beta" gives [1, 2, 0].
        pieces.push_back(ok ? number : 0);
    }
    return pieces;
}

QCoro::Task<void> check() {
    say(QStringLiteral("Verificando actualizaciones..."));
    const QUrl feedUrl = secureUrl(Deployment::require(Deployment::updateFeedUrl));
    const HttpResponse feed =
        co_await download(feedUrl, UpdateService::feedTimeout,
                          QStringLiteral("Timeout al obtener información de actualización"));
    if (feed.status != 200) {
        say(QStringLiteral("Error al obtener version.json. Status code: ") +
            QString::number(feed.status));
        co_return;
    }
    const Json versionFile = Json::parse(feed.body.constBegin(), feed.body.constEnd());
    // A feed body that parses to an array or a number is treated as a fault rather than an
    // expected refusal, so its report carries a stack trace.
    if (!versionFile.is_object())
        throw AppError(QStringLiteral("version.json no es un objeto JSON"));
    const auto latestVersion = textMember(versionFile, "latestVersion");
    const auto installerUrl = textMember(versionFile, "installerUrl");
    if (!latestVersion || !installerUrl) {
        say(QStringLiteral("El archivo version.json no contiene los campos requeridos"));
        co_return;
    }
    say(QStringLiteral("Versión actual: ") + UpdateService::currentVersion);
    say(QStringLiteral("Última versión disponible: ") + *latestVersion);
    // Versions are compared before anything else is downloaded, so an installation that is already
    // up to date costs one feed request.
    if (!UpdateService::_isNewerVersion(*latestVersion)) {
        say(QStringLiteral("Ya se tiene la última versión instalada"));
        co_return;
    }
    say(QStringLiteral("Nueva versión disponible. Iniciando descarga..."));
    const HttpResponse installer =
        co_await download(secureUrl(*installerUrl), UpdateService::installerTimeout,
                          QStringLiteral("Timeout al descargar el instalador"));
    if (installer.status != 200) {
        say(QStringLiteral("Error al descargar el instalador. Status code: ") +
            QString::number(installer.status));
        co_return;
    }
    // The installer always lands under the same name in the temp directory, replacing any earlier
    // download.
    const QString path = AppPaths::join(AppPaths::tempDir(), UpdateService::installerFileName);
    say(QStringLiteral("Guardando instalador en: ") + path);
    saveInstaller(path, installer.body);
    say(QStringLiteral("Instalador descargado exitosamente. Ejecutando instalación..."));

    const UpdateService::Environment& outside = environment();
    // The file is verified as it was saved, so the bytes that run are the bytes checked. An
    // untrusted verdict leaves the file in place and returns without an error.
    const auto verdict =
        outside.verifier->verify(path, Deployment::require(Deployment::updatePublisher));
    if (!verdict.trusted) {
        say(QStringLiteral("Firma del instalador no verificada, no se ejecuta (%1): %2")
                .arg(path, verdict.reason));
        co_return;
    }
    // Starting the installer detached lets it outlive this process, which then asks the
    // application to exit with code 0.
    if (!outside.startDetached(path, UpdateService::installerArguments))
        throw AppError(QStringLiteral("no se pudo iniciar el instalador ") + path);
    say(QStringLiteral("Instalador ejecutado. Cerrando aplicación..."));
    outside.exit(0);
}

} // namespace

namespace {

// A refusal, a timeout or a missing value are the answers an update check
// expects at times; anything else is a fault.
bool isExpectedFailure(const std::exception_ptr& failure) {
    try {
        // The stored exception is rethrown so its type can be matched. The catch-all leaves the
        // answer false for every other type.
        std::rethrow_exception(failure);
    } catch (const UpdateRefusal&) {
        return true;
    } catch (const TimeoutError&) {
        return true;
    } catch (const DeploymentError&) {
        return true;
    } catch (...) {
    }
    return false;
}

void reportFailedCheck(const std::exception_ptr& failure) {
    const QString prefix = QStringLiteral("Error al verificar/instalar actualización: ");
    // A trace only where it helps: a refusal reads as a crash with one. Not
    // even read then: the first trace named costs the program's memory.
    if (isExpectedFailure(failure)) {
        say(prefix + ErrorInfo::textOf(failure));
        return;
    }
    const ErrorInfo error = ErrorInfo::from(failure);
    say(prefix + error.text);
    // Falls back to a trace taken here when the error carries none of its own.
    say(QStringLiteral("Stack trace: ") + error.stackTrace.value_or(captureStackTrace()));
}

} // namespace

void UpdateService::setEnvironmentForTests(Environment replacement) {
    // Replaces the static instance in place, so every later check and secureUrl uses the
    // replacement.
    environment() = std::move(replacement);
}

QCoro::Task<void> UpdateService::checkForUpdates() {
    try {
        // Every exception from check is caught and reported here instead of reaching the caller.
        co_await check();
    } catch (...) {
        reportFailedCheck(std::current_exception());
    }
}

bool UpdateService::_isNewerVersion(const QString& version) {
    try {
        // Both lists are padded with zeros to the same length and then compared element by
        // element. For example, "1.10" against a current "1.9.3" gives [1, 10, 0] > [1, 9, 3],
        // which is true, while "1.2" against "1.2.0" is equal, which is false.
        std::vector<qint64> given = versionPieces(version);
        std::vector<qint64> current = versionPieces(currentVersion);
        const size_t length = std::max(given.size(), current.size());
        given.resize(length, 0);
        current.resize(length, 0);
        return given > current;
    } catch (const std::exception& error) {
        say(QStringLiteral("Error al comparar versiones: ") + QString::fromUtf8(error.what()));
        return false;
    }
}
