/*
 * Handles a prize report from a board: checks the token, reads machineId and amount from the JSON
 * body, and answers 400 to missing, unsound or out-of-range values. Only then is the insert handed
 * to DatabaseWriter, and the answer waits for the committed row id. A recorded prize goes into the
 * recent-prize list and is announced through TransactionUpdates. Any exception, from the body or
 * the write, becomes failureAnswer's answer.
 */
#include "core/services/http_server_service.h"

#include "core/models/win.h"
#include "core/platform/clock.h"
#include "core/services/database_service.h"
#include "core/services/database_writer.h"
#include "core/services/http_server_answers.h"
#include "core/services/http_server_state.h"
#include "core/services/transaction_updates.h"
#include "core/utils/input_check.h"

// Prize reports: answered once the prize is on disk.

namespace {

// Called only once the insert has returned its id, so listeners never hear of a prize that is not
// on disk.
void rememberIncomingWin(qint64 winId, const QString& machineId, Money amount) {
    const IncomingWin win{winId, machineId, amount, Clock::now()};
    HttpServerState::current().rememberIncomingWin(win);
    TransactionUpdates::notifyWinArrived(win);
}

} // namespace

QCoro::Task<ServerResponse> HttpServerService::_handlePostWin(ServerRequest request) {
    if (!HttpAnswers::tokenAccepted(request))
        co_return HttpAnswers::tokenRefused(request, "Token inválido en petición POST win");
    try {
        const Json body = HttpAnswers::bodyObject(request);
        const std::optional<QString> machineId = HttpAnswers::optionalText(body, "machineId");
        const Json* amount = HttpAnswers::member(body, "amount");
        // A wrong-typed amount is thrown before machineId is checked, so a body with a text amount
        // and no machineId ends in failureAnswer rather than the missing-field answer.
        if (amount && !amount->is_number())
            throw HttpAnswers::wrongType("amount", "un número", *amount);
        // An empty machineId counts as missing.
        if (!machineId || machineId->isEmpty())
            co_return HttpAnswers::missingField(request,
                                                "machineId no proporcionado en petición POST win",
                                                "machineId es requerido");
        if (auto refused = HttpAnswers::refusedMachineId(request, *machineId, "POST win"))
            co_return *refused;
        // The amount as it was sent, for log lines; "null" when absent.
        const QString amountText = amount ? fromStd(amount->dump()) : QStringLiteral("null");
        const std::optional<QString> amountProblem =
            amount ? InputCheck::amountProblem(amount->get<double>(), InputCheck::maxPrizeAmount())
                   : std::optional(QStringLiteral("amount debe ser un número positivo"));
        if (amountProblem) {
            const QString kind = QStringLiteral("amount inválido en petición POST win: ");
            // The kind is the fixed prefix, so every bad amount from one address shares one budget
            // whatever its value.
            HttpAnswers::peerWarning(request, kind, kind + amountText);
            co_return HttpAnswers::errorAnswer(400, *amountProblem);
        }
        Win win;
        win.machineId = *machineId;
        // The check passed only money.
        win.amount = *Money::fromReal(amount->get<double>());
        win.paid = false;
        win.createdAt = Clock::now();
        win.isSynced = false;
        // Answered only once the prize is on disk.
        auto written = DatabaseWriter::write([win] { return DatabaseService::insertWin(win); });
        // If the insert throws, the catch answers and no prize is remembered or announced.
        const qint64 winId = co_await std::move(written);
        rememberIncomingWin(winId, win.machineId, win.amount);
        HttpAnswers::httpServerLogger().info(
            QStringLiteral("Ganancia registrada: machineId=%1, amount=%2, id=%3")
                .arg(win.machineId, amountText)
                .arg(winId));
        co_return HttpAnswers::okAnswer(Json{
            {"success", true}, {"winId", winId}, {"message", "Ganancia registrada exitosamente"}});
    } catch (const std::exception& error) {
        co_return HttpAnswers::failureAnswer(request, QStringLiteral("Error en POST win: "), error);
    }
}
