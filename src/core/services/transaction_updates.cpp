#include "core/services/transaction_updates.h"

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

void TransactionUpdates::notifyWinPaid(qint64 winId) {
    emit instance().winPaid(winId);
    emit instance().winsChanged();
}

void TransactionUpdates::notifyWinsChanged() {
    emit instance().winsChanged();
}

void TransactionUpdates::notifyCreditsChanged() {
    emit instance().creditsChanged();
}

void TransactionUpdates::notifyWinArrived(const IncomingWin& win) {
    emit instance().winArrived(win);
}

void TransactionUpdates::resetForTests() {
    delete transactionUpdates().data();
}
