/*
 * Computes each board machine's home-screen figures for one day: credits delivered, prizes paid,
 * and prizes still owed. readFigures hands _figuresOn to the database reader, so the queries run
 * on a reading connection inside one snapshot. For each machine, figuresOf calls movedToday once
 * for credits and once for wins. Each movedToday call sums two disjoint row sets: rows timed
 * within the day, and rows with no time but created within it. A final query counts and sums
 * unpaid wins whatever their day.
 */
#include "core/services/machine_figures_service.h"

#include "core/models/credit.h"
#include "core/platform/text_format.h"
#include "core/services/database_reader.h"
#include "core/services/database_service.h"
#include "core/services/read_snapshot.h"

#include <QSqlQuery>

namespace {

// Returns the first column of the first row, or 0 when no row comes back; the COALESCE sums always
// yield one row.
qint64 figureCents(const QSqlDatabase& db, const QString& sql, const QVariantList& bindings) {
    QSqlQuery query = DatabaseService::select(db, sql, bindings);
    return query.next() ? query.value(0).toLongLong() : 0;
}

// Delivered (paid) today; a row stored without that time (imported, or kept
// before times were) counts on the day it was made.
Money movedToday(const QSqlDatabase& db, const char* table, const char* time,
                 const QString& condition, const QVariantList& conditionArgs,
                 const QString& machineId, const QString& from, const QString& to) {
    // Table, time column and condition are spliced into the SQL text and only values are bound, so
    // those names have to come from code.
    const QString sum = QStringLiteral("SELECT COALESCE(SUM(") + DatabaseService::countedCents +
                        QStringLiteral("), 0) FROM ") + QLatin1String(table) +
                        QStringLiteral(" WHERE machineId = ? AND ");
    // Each a seek on the machine and the time (the shift close's indexes).
    const qint64 timed = figureCents(
        db, sum + QStringLiteral("%1 >= ? AND %1 < ? AND ").arg(QLatin1String(time)) + condition,
        QVariantList{machineId, from, to} + conditionArgs);
    // The IS NULL test keeps this set disjoint from the timed one, so no row counts twice; a row
    // whose time falls outside the day counts in neither set, even if it was created today.
    const qint64 untimed =
        figureCents(db,
                    sum +
                        QStringLiteral("createdAt >= ? AND createdAt < ? AND %1 IS NULL AND ")
                            .arg(QLatin1String(time)) +
                        condition,
                    QVariantList{machineId, from, to} + conditionArgs);
    // For example, 1500 cents timed today plus 500 cents from an untimed row created today give
    // 2000 cents.
    return Money::fromCents(timed + untimed);
}

MachineFigures figuresOf(const QSqlDatabase& db, const QString& machineId, const QString& from,
                         const QString& to) {
    MachineFigures figures;
    figures.soldToday = movedToday(db, "credits", "deliveredAt", QStringLiteral("status = ?"),
                                   {Credit::entregado}, machineId, from, to);
    // Only paid = 1 counts as paid; the unpaid query below takes paid IS NOT 1, so NULL and 0 both
    // stay owed.
    figures.paidToday =
        movedToday(db, "wins", "paidAt", QStringLiteral("paid = 1"), {}, machineId, from, to);
    // Owed as the close counts it: anything but 1 reads as unpaid.
    QSqlQuery unpaid = DatabaseService::select(
        db,
        QStringLiteral("SELECT COUNT(*), COALESCE(SUM(") + DatabaseService::countedCents +
            QStringLiteral("), 0) FROM wins WHERE paidAt IS NULL AND paid IS NOT 1 AND "
                           "machineId = ?"),
        {machineId});
    // Without a row the zero defaults stay.
    if (unpaid.next()) {
        figures.unpaidCount = unpaid.value(0).toInt();
        figures.unpaidTotal = Money::fromCents(unpaid.value(1).toLongLong());
    }
    return figures;
}

} // namespace

QCoro::Task<MachineFiguresService::FiguresByMachine>
MachineFiguresService::readFigures(std::vector<QString> machineIds, QDate day) {
    // The ids are moved into the lambda so they outlive this frame while the reading thread runs
    // it.
    auto read = [machineIds = std::move(machineIds), day](QSqlDatabase& db) {
        return _figuresOn(db, machineIds, day);
    };
    // Made before it is awaited (see DatabaseReader::read).
    auto task = DatabaseReader::read(std::move(read));
    co_return co_await std::move(task);
}

MachineFiguresService::FiguresByMachine
MachineFiguresService::_figuresOn(const QSqlDatabase& db, const std::vector<QString>& machineIds,
                                  const QDate& day) {
    // Every query for every machine sees one state of the database, so a write landing between
    // them cannot make the cards disagree.
    const ReadSnapshot snapshot(db);
    // Stored times are local text without zone: text order is time order.
    const QString from = TextFormat::isoLocal(QDateTime(day, QTime(0, 0)));
    const QString to = TextFormat::isoLocal(QDateTime(day.addDays(1), QTime(0, 0)));
    FiguresByMachine figures;
    // Each requested id gets an entry, zero when it has no rows; a repeated id just overwrites its
    // own entry.
    for (const QString& machineId : machineIds)
        figures[machineId] = figuresOf(db, machineId, from, to);
    return figures;
}
