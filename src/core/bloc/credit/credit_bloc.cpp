/*
 * Turns each CreditEvent into calls on CreditSendingService, CreditLedger and DatabaseWriter, and
 * reports every outcome as a CreditState through emitState. onEvent hands each event alternative
 * to one handler; the send, retry, settle and void handlers are coroutines that await the service,
 * while the list and stats handlers run straight through. A send starts in SendingCredits, may
 * switch to CreditsQueued and back through the notice callback while the board is busy, and ends
 * in CreditsSent or CreditsError. An exception during a send or a rest send ends in CreditsError
 * with inDoubt set, because whether the credit went out cannot be known. forMachine shares one
 * bloc per machine key through a static map of weak pointers.
 */
#include "core/bloc/credit/credit_bloc.h"

#include "core/models/money.h"
#include "core/platform/logger.h"
#include "core/platform/service_registry.h"
#include "core/platform/text_format.h"
#include "core/services/credit_ledger.h"
#include "core/services/credit_sending_service.h"
#include "core/services/database_writer.h"

#include <map>

namespace {

// Every log line of these handlers goes to the logger named CreditBloc.
Logger& creditBlocLogger() {
    return Logger::get(QStringLiteral("CreditBloc"));
}

// Logs "prefix + error" as SEVERE and returns the text for the screen.
QString logFailure(const QString& prefix, std::exception_ptr error) {
    // The log keeps the full error text and its info, while the screen gets the people-facing text
    // of the same exception; both start with the same prefix.
    const ErrorInfo info = ErrorInfo::from(error);
    creditBlocLogger().severe(prefix + info.text, info);
    return prefix + ErrorInfo::peopleTextOf(error);
}

QString idText(const std::optional<qint64>& id) {
    // Success logs use this because a result may carry no credit id; an absent id prints as "null"
    // instead of a number.
    return id ? QString::number(*id) : QStringLiteral("null");
}

// "pendientes" or "fallidos": the list's state, or the error.
template <typename Loaded>
CreditState loadCredits(std::vector<Credit> (*fetch)(), const QString& which) {
    // Any exception, whether from fetch or from the logging, becomes a CreditsError whose message
    // names the list. For example, "fallidos" gives "Error al obtener créditos fallidos: "
    // followed by the people text.
    try {
        creditBlocLogger().info(QStringLiteral("Obteniendo créditos ") + which);
        // Each Loaded type used here has the credit vector as its only field, so
        // brace-initialising it with fetch's result fills that field.
        Loaded loaded{fetch()};
        creditBlocLogger().info(
            QStringLiteral("Créditos %1 cargados: %2").arg(which).arg(loaded.credits.size()));
        return loaded;
    } catch (...) {
        return CreditsError{logFailure(QStringLiteral("Error al obtener créditos %1: ").arg(which),
                                       std::current_exception())};
    }
}

} // namespace

CreditBloc::CreditBloc(QObject* parent)
    : Bloc(CreditsInitial{}, parent) {}

std::shared_ptr<CreditBloc> CreditBloc::forMachine(const QString& machineKey) {
    // Entries are never erased. operator[] creates an empty weak slot the first time a key is
    // seen, and a slot whose bloc is gone is refilled with a new one. For example, two screens
    // asking for the same key while the first still holds its bloc both get that same bloc.
    static std::map<QString, std::weak_ptr<CreditBloc>> held;
    std::weak_ptr<CreditBloc>& slot = held[machineKey];
    if (std::shared_ptr<CreditBloc> bloc = slot.lock())
        return bloc;
    std::shared_ptr<CreditBloc> bloc = ServiceRegistry::make<CreditBloc>();
    slot = bloc;
    return bloc;
}

QCoro::Task<void> CreditBloc::onEvent(CreditEvent event) {
    // Exactly one branch runs per event. GetCreditSendingStats is the one alternative not tested
    // by name and reaches the final else, as would any alternative added to CreditEvent later. The
    // event is owned by value, so its fields can be moved into the handlers.
    if (auto* send = std::get_if<SendCredits>(&event))
        co_await _onSendCredits(std::move(*send));
    else if (auto* retry = std::get_if<RetryFailedCredit>(&event))
        co_await _onRetryFailedCredit(std::move(*retry));
    else if (std::holds_alternative<GetPendingCredits>(event))
        _onGetPendingCredits();
    else if (std::holds_alternative<GetFailedCredits>(event))
        _onGetFailedCredits();
    else if (std::holds_alternative<GetUnconfirmedCredits>(event))
        _onGetUnconfirmedCredits();
    else if (auto* settle = std::get_if<SettleUnconfirmedCredit>(&event))
        co_await _onSettleUnconfirmedCredit(*settle);
    else if (auto* rest = std::get_if<SendOrderRest>(&event))
        co_await _onSendOrderRest(*rest);
    else if (auto* voidCredit = std::get_if<VoidFailedCredit>(&event))
        co_await _onVoidFailedCredit(*voidCredit);
    else if (auto* voidRest = std::get_if<VoidOrderRest>(&event))
        co_await _onVoidOrderRest(*voidRest);
    else if (std::holds_alternative<GetUnfinishedOrders>(event))
        _onGetUnfinishedOrders();
    else
        _onGetCreditSendingStats();
}

void CreditBloc::_emitResult(const CreditSendingResult& result, const QString& successLog,
                             const QString& failureLog) {
    // A failure passes result.sentUnconfirmed as inDoubt, so a screen can tell a credit that may
    // have reached the board from one that surely did not.
    if (result.success) {
        emitState(CreditsSent{result.creditId, result.message, result.ackReceived});
        creditBlocLogger().info(successLog + idText(result.creditId));
    } else {
        emitState(CreditsError{result.message, result.sentUnconfirmed});
        creditBlocLogger().warning(failureLog + result.message);
    }
}

BoardQueue::Notice CreditBloc::_queueNotice() {
    // The callback captures this, so it may only be called while the bloc exists. waiting=false
    // emits SendingCredits again, which returns a send that had to wait to the under-way state.
    return [this](bool waiting) {
        if (waiting)
            emitState(CreditsQueued{QStringLiteral(
                "En cola: la máquina está atendiendo otro envío; este sale a continuación")});
        else
            emitState(SendingCredits{});
    };
}

QCoro::Task<void> CreditBloc::_onSendCredits(SendCredits event) {
    // Emitted before the voiding step, so the screen shows the send as under way even when it then
    // stops without sending anything.
    emitState(SendingCredits{});
    try {
        creditBlocLogger().info(QStringLiteral("Enviando créditos a máquina: ") + event.machineId +
                                QStringLiteral(", machineValue: ") +
                                TextFormat::real(event.machineValue) +
                                QStringLiteral(", realValue: ") + event.realValue.plain());
        // The failed credit this send takes the place of ends first; if it
        // changed meanwhile (retried, delivered) nothing is sent.
        const QString replaced =
            QStringLiteral("reemplazado desde la caja por un envío de ") + event.realValue.text();
        // A false from voidFailedCredit stops the send with an ordinary CreditsError, not one in
        // doubt, because nothing went to the board.
        if (event.replacesFailedId) {
            auto voiding =
                CreditSendingService::voidFailedCredit(*event.replacesFailedId, replaced);
            if (!co_await std::move(voiding)) {
                emitState(CreditsError{QStringLiteral("El crédito fallido %1 cambió mientras "
                                                      "tanto; no se envió nada. Revise la máquina.")
                                           .arg(*event.replacesFailedId)});
                co_return;
            }
        }
        CreditSendingResult result;
        // Values above 1000 go through sendSplitCredits. Exactly 1000 or less goes out in a single
        // sendCreditsToMachine call, so 1500 is split and 1000 is not.
        if (event.machineValue > 1000)
            result = co_await CreditSendingService::sendSplitCredits(
                event.machineId, event.ip, event.machineValue, event.realValue, _queueNotice());
        else
            result = co_await CreditSendingService::sendCreditsToMachine(
                event.machineId, event.ip, event.machineValue, event.realValue, _queueNotice());
        _emitResult(result, QStringLiteral("Créditos enviados exitosamente: "),
                    QStringLiteral("Error al enviar créditos: "));
    } catch (...) {
        // Every exception in the try lands here, including one thrown by the voiding step before
        // any send.
        const ErrorInfo info = ErrorInfo::from(std::current_exception());
        creditBlocLogger().severe(QStringLiteral("Error en BLoC de créditos: ") + info.text, info);
        // Whether it went out is unknown: it is not offered again as is.
        emitState(CreditsError{QStringLiteral("Error al enviar créditos: ") +
                                   ErrorInfo::peopleTextOf(std::current_exception()),
                               true});
    }
}

// Unlike a send, no SendingCredits is emitted up front; only the queue notice emits it. Its catch
// reports an error that is not in doubt.
QCoro::Task<void> CreditBloc::_onRetryFailedCredit(RetryFailedCredit event) {
    try {
        creditBlocLogger().info(
            QStringLiteral("Reintentando crédito fallido: %1").arg(event.creditId));
        const CreditSendingResult result = co_await CreditSendingService::retryFailedCredit(
            event.creditId, event.ip, _queueNotice());
        _emitResult(result, QStringLiteral("Crédito reintentado exitosamente: "),
                    QStringLiteral("Error al reintentar crédito: "));
    } catch (...) {
        emitState(CreditsError{
            logFailure(QStringLiteral("Error al reintentar crédito: "), std::current_exception())});
    }
}

QCoro::Task<void> CreditBloc::_onSendOrderRest(SendOrderRest event) {
    // Same shape as a send: SendingCredits first, and an exception is reported in doubt.
    emitState(SendingCredits{});
    try {
        creditBlocLogger().info(QStringLiteral("Enviando resto de la orden %1").arg(event.orderId));
        const CreditSendingResult result =
            co_await CreditSendingService::sendOrderRest(event.orderId, _queueNotice());
        _emitResult(result, QStringLiteral("Resto enviado: "),
                    QStringLiteral("Error al enviar el resto: "));
    } catch (...) {
        emitState(CreditsError{
            logFailure(QStringLiteral("Error al enviar el resto: "), std::current_exception()),
            true});
    }
}

QCoro::Task<void> CreditBloc::_onVoidFailedCredit(VoidFailedCredit event) {
    // A false result means the credit was no longer failed, so nothing was voided. No try wraps
    // this handler, so an exception from the service leaves onEvent instead of becoming a state.
    auto voiding = CreditSendingService::voidFailedCredit(event.creditId, event.reason);
    if (co_await std::move(voiding))
        emitState(CreditVoided{QStringLiteral("Crédito %1 anulado").arg(event.creditId)});
    else
        emitState(CreditsError{
            QStringLiteral("El crédito %1 ya no está fallido: no se anuló").arg(event.creditId)});
}

QCoro::Task<void> CreditBloc::_onVoidOrderRest(VoidOrderRest event) {
    // A false result means the order had no unsent rest left to void.
    auto voiding = CreditSendingService::voidOrderRest(event.orderId, event.reason);
    if (co_await std::move(voiding))
        emitState(CreditVoided{QStringLiteral("Resto de la orden %1 anulado").arg(event.orderId)});
    else
        emitState(CreditsError{QStringLiteral("La orden %1 no tiene resto sin enviar: no se anuló")
                                   .arg(event.orderId)});
}

void CreditBloc::_onGetUnfinishedOrders() {
    // Runs synchronously with no try, so an exception from unfinishedOrders leaves onEvent.
    emitState(UnfinishedOrdersLoaded{CreditSendingService::unfinishedOrders()});
}

void CreditBloc::_onGetPendingCredits() {
    // The label passed here appears in both the log lines and the error text, as in the two
    // handlers below.
    emitState(loadCredits<PendingCreditsLoaded>(CreditSendingService::getPendingCredits,
                                                QStringLiteral("pendientes")));
}

void CreditBloc::_onGetFailedCredits() {
    emitState(loadCredits<FailedCreditsLoaded>(CreditSendingService::getFailedCredits,
                                               QStringLiteral("fallidos")));
}

void CreditBloc::_onGetUnconfirmedCredits() {
    emitState(loadCredits<UnconfirmedCreditsLoaded>(CreditSendingService::getUnconfirmedCredits,
                                                    QStringLiteral("sin confirmar")));
}

QCoro::Task<void> CreditBloc::_onSettleUnconfirmedCredit(SettleUnconfirmedCredit event) {
    try {
        // The label is fixed here, before the write. For example, id 42 with delivered=true ends
        // as "Crédito 42 marcado como entregado".
        const QString outcome =
            event.delivered ? QStringLiteral("entregado") : QStringLiteral("fallido");
        // The lambda captures id and flag by value, so the write does not depend on the
        // coroutine's event object.
        auto written = DatabaseWriter::write([id = event.creditId, delivered = event.delivered] {
            return CreditLedger::settle(id, delivered);
        });
        const bool settled = co_await std::move(written);
        // A false from settle means the credit was no longer unconfirmed, and no CreditSettled
        // state is emitted.
        if (!settled) {
            emitState(CreditsError{
                QStringLiteral("El crédito %1 ya no está sin confirmar").arg(event.creditId)});
            co_return;
        }
        emitState(CreditSettled{
            event.creditId, event.delivered,
            QStringLiteral("Crédito %1 marcado como %2").arg(event.creditId).arg(outcome)});
    } catch (...) {
        emitState(CreditsError{logFailure(QStringLiteral("Error al resolver el crédito: "),
                                          std::current_exception())});
    }
}

void CreditBloc::_onGetCreditSendingStats() {
    try {
        creditBlocLogger().info(QStringLiteral("Obteniendo estadísticas de envío de créditos"));
        Json stats = CreditSendingService::getCreditSendingStats();
        // The text is taken before stats is moved into the state, because the log line after the
        // emit still needs it.
        const QString text = jsonText(stats);
        emitState(CreditSendingStatsLoaded{std::move(stats)});
        creditBlocLogger().info(QStringLiteral("Estadísticas de créditos cargadas: ") + text);
    } catch (...) {
        const ErrorInfo info = ErrorInfo::from(std::current_exception());
        creditBlocLogger().severe(
            QStringLiteral("Error al obtener estadísticas de créditos: ") + info.text, info);
        emitState(CreditsError{QStringLiteral("Error al obtener estadísticas: ") +
                               ErrorInfo::peopleTextOf(std::current_exception())});
    }
}
