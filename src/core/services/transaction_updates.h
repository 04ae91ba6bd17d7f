#pragma once

#include "core/models/incoming_win.h"

#include <QObject>

// Tells whoever shows credits or prizes that the stored rows changed: a prize
// was paid, prizes or credits were stored, moved on or deleted. Signals come
// on the event loop; a change made by the database writer is told once it is
// committed. A listener that reads the tables again does so from a timer,
// which also turns a burst into one read.
class TransactionUpdates : public QObject {
    Q_OBJECT
public:
    explicit TransactionUpdates(QObject* parent = nullptr);

    // The run's one instance, owned by the service registry.
    static TransactionUpdates& instance();

    // winPaid, then winsChanged.
    static void notifyWinPaid(qint64 winId);
    static void notifyWinsChanged();
    static void notifyCreditsChanged();
    // A board reported a prize and it is stored: a customer may be on the
    // way to the counter with its ticket.
    static void notifyWinArrived(const IncomingWin& win);

    // Drops the instance and every connection to it, as a new run would.
    static void resetForTests();

signals:
    void winPaid(qint64 winId);
    void winsChanged();
    void creditsChanged();
    void winArrived(const IncomingWin& win);
};
