#include "core/services/transaction_updates.h"

#include "core/platform/deferred_effects.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

QPointer<TransactionUpdates>& transactionUpdates() {
    static QPointer<TransactionUpdates> updates;
    return updates;
}

} // namespace

TransactionUpdates& TransactionUpdates::instance() {
    QPointer<TransactionUpdates>& updates = transactionUpdates();
    // Owned by the application, so it goes before the event loop's objects do.
    if (!updates)
        updates = new TransactionUpdates(QCoreApplication::instance());
    return *updates;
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
    delete transactionUpdates().data();
}
