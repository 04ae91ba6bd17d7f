#pragma once

#include "core/models/cash_close.h"
#include "core/platform/app_error.h"

#include <QCoro/QCoroTask>
#include <QSqlDatabase>
#include <vector>

// Another close was stored after the figures were read: they no longer
// cover the shift, nothing was stored.
class CashCloseStaleError : public AppError {
public:
    using AppError::AppError;
};

// Numbered shift closes: everything delivered and paid since the previous
// close, stored once and never changed. Each close keeps a SHA-256 of its own
// content and of the previous close's hash, so a changed or missing close
// shows when the chain is checked. Figures and history are read off the event
// loop; the close itself is one durable write on it, like every money commit.
class CashCloseService {
public:
    // The figures of a close made now.
    static QCoro::Task<CashCloseFigures> readFigures();
    // The same on a reading connection, for a close at `to`.
    static CashCloseFigures _figuresOn(const QSqlDatabase& db, const QDateTime& to);

    // Stores the close with the next number and its lines in one durable
    // transaction. Throws CashCloseStaleError when another close came first,
    // DatabaseError when the write fails (then nothing is stored).
    static QCoro::Task<CashClose> close(CashCloseFigures figures);
    // The same on the calling thread's connection, in one savepoint (the
    // writer's job of close).
    static CashClose _store(const CashCloseFigures& figures);

    // Every close, oldest first, each checked against the chain.
    static QCoro::Task<std::vector<CashClose>> readHistory();
    static std::vector<CashClose> _historyOn(const QSqlDatabase& db);

    // SHA-256 (hex) of a close's content and the hash before it.
    static QString contentHash(const CashClose& close);

    // "Cierre N.º 7".
    static QString title(qint64 number);
};
