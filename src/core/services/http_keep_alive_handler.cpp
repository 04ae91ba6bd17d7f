/*
 * Answers a board's keep-alive on the spot, with no coroutine and no wait for the database.
 * Parsing is lenient: a missing or unreadable body still counts as a sign of life. A machine id
 * that is a string but not sound gets a 400. Then the peer's IPv4 address is remembered,
 * KeepAliveWriter decides whether the report is news, and the shared state counts it and now and
 * then returns a summary line to log. The answer is always the shared success answer.
 */
#include "core/services/http_server_service.h"

#include "core/platform/clock.h"
#include "core/platform/local_offset.h"
#include "core/services/http_server_answers.h"
#include "core/services/http_server_state.h"
#include "core/services/keep_alive_writer.h"

// Keep-alives: answered at once; the routine ones counted, not logged.

ServerResponse HttpServerService::_handleKeepAlive(const ServerRequest& request) {
    if (!HttpAnswers::tokenAccepted(request))
        return HttpAnswers::tokenRefused(request, "Token inválido en petición POST keepalive");
    try {
        // A keep-alive without a readable body still counts as a sign of life.
        Json body = Json::parse(request.body.cbegin(), request.body.cend(), nullptr, false);
        if (body.is_discarded() || !body.is_object())
            body = Json::object();
        // A machineId that is not a string throws BadInputError, which ends in failureAnswer with
        // a 500.
        const std::optional<QString> rawMachineId = HttpAnswers::optionalText(body, "machineId");
        // Trimmed, so " M1 " counts as M1; an id of only spaces becomes empty and the board counts
        // as unidentified.
        const std::optional<QString> machineId =
            rawMachineId ? std::optional(rawMachineId->trimmed()) : std::nullopt;
        // Without a zone lookup: this runs for every board every few seconds.
        const QDateTime now = LocalOffset::toLocal(Clock::msecsSinceEpoch());
        std::optional<QString> firmversion;
        if (const Json* value = HttpAnswers::member(body, "firmversion")) {
            try {
                // A firmversion that is not a string, such as 12, is kept as its JSON text "12".
                const QString text = (value->is_string() ? fromStd(value->get<std::string>())
                                                         : fromStd(value->dump()))
                                         .trimmed();
                if (!text.isEmpty())
                    firmversion = text;
            } catch (const std::exception& error) {
                const QString kind = QStringLiteral("Error al extraer firmversion del keepalive: ");
                HttpAnswers::peerWarning(request, kind, kind + ErrorInfo::textOf(error));
            }
        }
        // Only a present id is checked; a keep-alive without one is still answered with success.
        if (machineId && !machineId->isEmpty()) {
            if (auto refused = HttpAnswers::refusedMachineId(request, *machineId, "POST keepalive"))
                return *refused;
        }
        HttpServerState& state = HttpServerState::current();
        const std::optional<QString> ip = request.remoteIPv4();
        // Remembered even without a machine id, but only for IPv4 peers.
        if (ip)
            state.rememberKeepAlivePeer(*ip, now);
        const bool identified = machineId && !machineId->isEmpty();
        // A board's first report in this run, or one with a new address or
        // firmware, is written; the routine ones are counted.
        const bool news =
            identified && KeepAliveWriter::record(KeepAliveRow{*machineId, now, firmversion, ip});
        // Unidentified keep-alives are counted under an empty id.
        if (const auto summary = state.countKeepAlive(identified ? *machineId : QString()))
            HttpAnswers::httpServerLogger().info(*summary);
        if (news || !identified) {
            const QString line = QStringLiteral("KeepAlive recibido de machineId=%1 ip=%2")
                                     .arg(machineId.value_or(QStringLiteral("desconocido")),
                                          ip.value_or(QStringLiteral("n/a")));
            // News is logged as INFO outright; an unidentified keep-alive goes through the peer's
            // fault budget.
            if (news)
                HttpAnswers::httpServerLogger().info(line);
            else
                HttpAnswers::peerLine(LogLevel::INFO, request.remoteAddress,
                                      u"keepalive sin machineId", line);
        }
        return HttpAnswers::successAnswer();
    } catch (const std::exception& error) {
        return HttpAnswers::failureAnswer(request, QStringLiteral("Error en POST keepalive: "),
                                          error);
    }
}
