#include "core/services/http_server_service.h"

#include "core/models/credit.h"
#include "core/services/credit_ledger.h"
#include "core/services/database_service.h"
#include "core/services/database_writer.h"
#include "core/services/http_server_answers.h"

#include <utility>

// Credit acknowledgements and pending-credit polls: answered once their
// write is committed.

namespace {

// The stored machine and status of a credit; none when there is no such row.
std::optional<std::pair<QString, QString>> storedCredit(qint64 creditId) {
    QSqlQuery query = DatabaseService::exec(
        QStringLiteral("SELECT machineId, status FROM credits WHERE id = ?"), {creditId});
    if (!query.next())
        return std::nullopt;
    return std::pair(query.value(0).toString(), query.value(1).toString());
}

// Why an acknowledgement changed nothing, for the log.
QString creditStateText(const std::optional<std::pair<QString, QString>>& credit) {
    if (!credit)
        return QStringLiteral("el crédito no existe");
    return QStringLiteral("el crédito es de la máquina %1 y está %2")
        .arg(credit->first, credit->second);
}

} // namespace

QCoro::Task<ServerResponse> HttpServerService::_handleCreditAck(ServerRequest request) {
    if (!HttpAnswers::tokenAccepted(request))
        co_return HttpAnswers::tokenRefused(request, "Token inválido en petición POST credit-ack");
    try {
        const Json body = HttpAnswers::bodyObject(request);
        const std::optional<qint64> creditId = HttpAnswers::optionalInteger(body, "creditId");
        const std::optional<QString> machineId = HttpAnswers::optionalText(body, "machineId");
        const std::optional<bool> ack = HttpAnswers::optionalBool(body, "ack");
        if (!creditId)
            co_return HttpAnswers::missingField(
                request, "creditId no proporcionado en petición POST credit-ack",
                "creditId es requerido");
        if (!machineId || machineId->isEmpty())
            co_return HttpAnswers::missingField(
                request, "machineId no proporcionado en petición POST credit-ack",
                "machineId es requerido");
        if (auto refused = HttpAnswers::refusedMachineId(request, *machineId, "POST credit-ack"))
            co_return *refused;
        const QString ackText = ack ? (*ack ? QStringLiteral("true") : QStringLiteral("false"))
                                    : QStringLiteral("null");
        // Only the machine the credit went to may settle it, and only as the
        // ledger allows: a stray or late ack must not undo a delivery. The
        // board is told the status the credit has once that is stored.
        auto written = DatabaseWriter::write(
            [creditId = *creditId, machineId = *machineId, delivered = ack.value_or(false)] {
                const bool moved = CreditLedger::acknowledge(creditId, machineId, delivered);
                return std::pair(moved, storedCredit(creditId));
            });
        const auto [changed, stored] = co_await std::move(written);
        // A credit that does not exist has no status: it hears what its ack asked for.
        const QString status = stored                ? stored->second
                               : ack.value_or(false) ? Credit::entregado
                                                     : Credit::fallido;
        if (changed) {
            HttpAnswers::httpServerLogger().info(
                QStringLiteral(
                    "ACK de crédito procesado: creditId=%1, machineId=%2, ack=%3, status=%4")
                    .arg(*creditId)
                    .arg(*machineId, ackText, status));
        } else {
            HttpAnswers::peerWarning(
                request, u"ACK de crédito sin cambios",
                QStringLiteral("ACK de crédito sin cambios: creditId=%1, machineId=%2, "
                               "ack=%3: ")
                        .arg(*creditId)
                        .arg(*machineId, ackText) +
                    creditStateText(stored));
        }
        co_return HttpAnswers::okAnswer(
            Json{{"success", true},
                 {"creditId", *creditId},
                 {"status", toStd(status)},
                 {"message", changed ? "ACK procesado exitosamente"
                                     : "ACK recibido sin cambios: el crédito no "
                                       "existe, es de otra máquina o ya está "
                                       "resuelto"}});
    } catch (const std::exception& error) {
        co_return HttpAnswers::failureAnswer(request, QStringLiteral("Error en POST credit-ack: "),
                                             error);
    }
}

QCoro::Task<ServerResponse> HttpServerService::_handleGetPendingCredit(ServerRequest request) {
    if (!HttpAnswers::tokenAccepted(request))
        co_return HttpAnswers::tokenRefused(request,
                                            "Token inválido en petición GET pending-credit");
    try {
        const std::optional<QString> machineId = request.queryValue(QStringLiteral("machineId"));
        if (!machineId || machineId->isEmpty())
            co_return HttpAnswers::missingField(
                request, "machineId no proporcionado en petición GET pending-credit",
                "machineId es requerido");
        if (auto refused = HttpAnswers::refusedMachineId(request, *machineId, "GET pending-credit"))
            co_return *refused;
        // Only credits never sent to a board, with what the board is to add;
        // a GET hands them over (no second poll gets them again; the answer
        // leaves once that is stored), a HEAD only looks.
        auto written =
            DatabaseWriter::write([machineId = *machineId, look = request.method == "HEAD"] {
                return look ? CreditLedger::peek(machineId) : CreditLedger::poll(machineId);
            });
        const std::vector<Credit> credits = co_await std::move(written);
        HttpAnswers::httpServerLogger().info(
            QStringLiteral("Créditos pendientes encontrados para machineId %1: %2")
                .arg(*machineId)
                .arg(credits.size()));
        Json pending = Json::array();
        Money totalAmount;
        for (const Credit& credit : credits) {
            pending.push_back(credit.toJson());
            totalAmount += credit.amount;
        }
        co_return HttpAnswers::okAnswer(Json{{"machineId", toStd(*machineId)},
                                             {"pendingCredits", pending},
                                             {"totalAmount", totalAmount.toReal()}});
    } catch (const std::exception& error) {
        co_return HttpAnswers::failureAnswer(
            request, QStringLiteral("Error en GET pending-credit: "), error);
    }
}
