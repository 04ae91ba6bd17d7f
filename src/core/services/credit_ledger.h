#pragma once

#include "core/models/credit.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <optional>
#include <vector>

// The one owner of a credit's life. Every change of a credit row's state goes
// through `next`, one table of (state, event) -> state, so no path can hand
// the same credit to a board twice. What must survive a crash (a request went
// out to a board) is stored before it happens; start-up settles what a crash
// left half done. Stored status texts stay those the backend and the boards
// know; "out to the board" is the `sentAt` mark of a "pendiente" row.
class CreditLedger {
public:
    enum class State {
        Waiting,   // "pendiente", never sent: a board may fetch it
        Out,       // "pendiente", its request is (or was, before a crash) out to the board
        Delivered, // "entregado"
        InDoubt,   // "sin_confirmar": may have reached the board
        Failed,    // "fallido": surely not on the board, or the board refused it
        Replaced,  // "reemplazado": a split step's failed attempt that a later attempt took over
        Voided,    // "anulado": a failed credit ended without sending it again
    };

    enum class Event {
        Create,          // a credit for a board to fetch
        Send,            // a new credit whose request goes out now
        Import,          // a delivered credit from the backend's history
        Retry,           // a failed credit goes out again
        AnswerDelivered, // the board's answer acknowledged it
        AnswerInDoubt,   // the request went out; its answer tells nothing sure
        AnswerFailed,    // surely not reached, or refused with one of the board's codes
        AckDelivered,    // the board's own acknowledgement, ack true
        AckRefused,      // the board's own acknowledgement, ack false or absent
        Poll,            // the board fetched it as a pending credit
        Restart,         // the program ended while its request was out
        SettleDelivered, // an administrator read the machine's meter: it arrived
        SettleFailed,    // an administrator read the machine's meter: it did not
        Replace,         // a new attempt of the same split step went out instead
        Void,            // ended without sending it again (logged with a reason)
    };
    // Every state and every event, in declaration order; the tests walk these.
    static constexpr std::array allStates{State::Waiting, State::Out,    State::Delivered,
                                          State::InDoubt, State::Failed, State::Replaced,
                                          State::Voided};
    static constexpr std::array allEvents{
        Event::Create,          Event::Send,          Event::Import,       Event::Retry,
        Event::AnswerDelivered, Event::AnswerInDoubt, Event::AnswerFailed, Event::AckDelivered,
        Event::AckRefused,      Event::Poll,          Event::Restart,      Event::SettleDelivered,
        Event::SettleFailed,    Event::Replace,       Event::Void};

    // The table. None: the event does not apply to that state (the row stays
    // as it is). `from` is none for events that create a row.
    static std::optional<State> next(std::optional<State> from, Event event);
    static QString statusText(State state);
    static QString eventName(Event event);

    // A stored credit as the ledger sees it.
    struct Entry {
        qint64 id = 0;
        QString machineId;
        Money amount;
        // What the board is (or was) asked for; the amount when not kept.
        double machineAmount = 0.0;
        QDateTime createdAt;
        State state = State::Waiting;
        // The split order and its step (from 0) the row is an attempt of.
        std::optional<qint64> orderId;
        int orderStep = 0;
    };

    // One step of a split order.
    struct OrderStep {
        qint64 orderId = 0;
        int index = 0;
    };

    // New rows; each returns the row id. `machineAmount` is what the board is
    // asked for. `send` stores the row as out to the board in the same commit.
    static qint64 create(const QString& machineId, Money amount,
                         std::optional<double> machineAmount = std::nullopt);
    static qint64 send(const QString& machineId, Money amount, double machineAmount);
    // An attempt of a split step, out to the board; a failed earlier attempt
    // of the same step becomes replaced in the same commit, so it can never
    // be sent again beside this one.
    static qint64 sendStep(const QString& machineId, Money amount, double machineAmount,
                           OrderStep step);
    static QString importedStatus();

    static std::optional<Entry> find(qint64 creditId);
    // Every attempt of a split order, in id order.
    static std::vector<Entry> attemptsOf(qint64 orderId);
    // The newest failed credit of a machine that belongs to no split order:
    // what its screen offers to retry.
    static std::optional<Entry> latestFailed(const QString& machineId);

    // Applies one event to one row. False (and a log line) when the event
    // does not apply to the row's state or there is no such row.
    // A reason given is kept with a row that fails or falls in doubt.
    static bool apply(qint64 creditId, Event event, const QString& reason = {});
    // Like apply, and only for a credit of that machine.
    static bool acknowledge(qint64 creditId, const QString& machineId, bool ack);
    // An administrator's settlement of a credit in doubt; logged with the
    // state before and after and the time.
    static bool settle(qint64 creditId, bool delivered);
    // Ends a failed credit without sending it again; the reason is stored
    // and logged as an administrative action.
    static bool voidFailed(qint64 creditId, const QString& reason);

    // The credits a board may fetch; each becomes in doubt as it is handed
    // over, so no second poll gets it again. Amounts are machine amounts.
    static std::vector<Credit> poll(const QString& machineId);
    // The same list without handing anything over (HEAD).
    static std::vector<Credit> peek(const QString& machineId);

    // At start-up, before any board can call: every credit left out to its
    // board becomes in doubt. Returns how many.
    static int settleInterrupted();

private:
    // apply, for an entry already read.
    static bool applyTo(qint64 creditId, const std::optional<Entry>& entry, Event event,
                        const QString& reason = {});
};
