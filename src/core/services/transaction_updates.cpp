#include "core/services/transaction_updates.h"

#include "core/platform/deferred_effects.h"
#include "core/platform/service_registry.h"

TransactionUpdates::TransactionUpdates(QObject* parent)
    : QObject(parent) {}

TransactionUpdates& TransactionUpdates::instance() {
    return ServiceRegistry::instance<TransactionUpdates>();
}

// A change written by the database writer is told on the event loop once it
// is committed; DeferredEffects keeps it until then.
void TransactionUpdates::notifyWinPaid(qint64 winId) {
    if (DeferredEffects::defer([winId] { notifyWinPaid(winId); }))
        return;
    emit instance().winPaid(winId);
    emit instance().winsChanged();
}

void TransactionUpdates::notifyWinsChanged() {
    if (DeferredEffects::defer(&notifyWinsChanged))
        return;
    emit instance().winsChanged();
}

void TransactionUpdates::notifyCreditsChanged() {
    if (DeferredEffects::defer(&notifyCreditsChanged))
        return;
    emit instance().creditsChanged();
}

void TransactionUpdates::notifyWinArrived(const IncomingWin& win) {
    emit instance().winArrived(win);
}

void TransactionUpdates::resetForTests() {
    ServiceRegistry::unregister<TransactionUpdates>();
}
