/*
 * Wraps the two agency backend calls in one coroutine that turns every outcome into a result map.
 * A 200 answer becomes success with the decoded body. Any other status becomes a failure carrying
 * the backend's message or a fixed default, and a thrown std::exception becomes a connection
 * failure. installAgencia also writes the outcome to the audit trail.
 */
#include "core/services/agency_setup_service.h"

#include "core/platform/console.h"
#include "core/services/audit_trail.h"
#include "core/services/cloud_api.h"
#include "core/utils/settings_handler.h"

namespace {

Json failure(const QString& message) {
    return Json{{"success", false}, {"message", toStd(message)}};
}

// The parameters are taken by value because a coroutine keeps them in its frame across suspension,
// where references could outlive their arguments.
QCoro::Task<Json> agencyCall(CloudEndpoint endpoint, std::optional<Json> body, QString code,
                             QString defaultMessage, bool printAnswer) {
    try {
        const HttpResponse response = co_await CloudApi::send(endpoint, body, code);
        // With printAnswer set, the raw body and status are printed before decoding.
        if (printAnswer) {
            Console::print(QStringLiteral("AgencySetupService: Raw body: ") +
                           QString::fromUtf8(response.body));
            Console::print(QStringLiteral("AgencySetupService: Status: ") +
                           QString::number(response.status));
        }
        Json answer = CloudApi::decodeObject(response.body);
        if (response.status == 200)
            co_return Json{{"success", true}, {"data", std::move(answer)}};
        // The body's "message" is used only when it is a non-empty string; otherwise the caller's
        // default text is used.
        const auto message = answer.find("message");
        const bool hasMessage =
            message != answer.end() && message->is_string() && !message->get<std::string>().empty();
        co_return failure(hasMessage ? fromStd(message->get<std::string>()) : defaultMessage);
    } catch (const std::exception& error) {
        co_return failure(QStringLiteral("Error de conexión: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace

QCoro::Task<Json> AgencySetupService::resolveAgencia(QString code) {
    // Resolving sends no body and prints nothing.
    return agencyCall(CloudEndpoints::resolveAgencia, std::nullopt, std::move(code),
                      QStringLiteral("Error al resolver agencia"), false);
}

QCoro::Task<Json> AgencySetupService::installAgencia(QString code) {
    const QString what = QStringLiteral("Instalación de la agencia ") + code;
    // The current agency is read before the call, so the audit shows what the install replaced, or
    // "ninguna" when none was set.
    const QString before = SettingsHandler::getAgenciaId().value_or(QStringLiteral("ninguna"));
    auto call = agencyCall(CloudEndpoints::installAgencia, Json::object(), code,
                           QStringLiteral("Error al instalar agencia"), true);
    Json result = co_await std::move(call);
    const auto success = result.find("success");
    // Only a boolean true counts as success. Anything else is recorded as refused, with the
    // result's message, or "sin respuesta" when there is none.
    if (success != result.end() && success->is_boolean() && success->get<bool>()) {
        AuditTrail::record(what, QStringLiteral("agencia ") + before,
                           QStringLiteral("agencia ") + code + QStringLiteral(" instalada"));
    } else {
        const auto message = result.find("message");
        AuditTrail::refused(what, message != result.end() && message->is_string()
                                      ? fromStd(message->get<std::string>())
                                      : QStringLiteral("sin respuesta"));
    }
    co_return result;
}
