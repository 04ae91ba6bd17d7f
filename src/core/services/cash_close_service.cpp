/*
 * Computes, stores and reads back cash closes. Each close sums, per machine, what was sold, paid,
 * still owed and in doubt since the previous close, and chains to that close by hash. readFigures
 * reads up to now in one snapshot, using the previous close's end time and last row ids to decide
 * which rows fall in this shift. close then stores the figures through the writer, where _store
 * refuses if another close was stored since they were read. readHistory rebuilds every close,
 * recomputes its hash against the close before it, and marks it intact only when the hash matches
 * and its number follows on.
 */
#include "core/services/cash_close_service.h"

#include "core/models/credit.h"
#include "core/models/money.h"
#include "core/platform/clock.h"
#include "core/platform/json.h"
#include "core/platform/logger.h"
#include "core/platform/text_format.h"
#include "core/services/audit_trail.h"
#include "core/services/database_reader.h"
#include "core/services/database_service.h"
#include "core/services/database_writer.h"
#include "core/services/read_snapshot.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <algorithm>
#include <cmath>
#include <map>

namespace {

Logger& cashCloseLogger() {
    return Logger::get(QStringLiteral("CashCloseService"));
}

// Machine ids are numbers on every board: 2 before 10; other ids after, by text.
bool machineOrder(const QString& a, const QString& b) {
    // "2" and "10" are both numbers, so 2 comes first. "7" and "A" put the number first. "07" and
    // "7" are equal as numbers, so they fall to text order and "07" comes first.
    bool aNumber = false;
    bool bNumber = false;
    const qlonglong x = a.toLongLong(&aNumber);
    const qlonglong y = b.toLongLong(&bNumber);
    if (aNumber && bNumber && x != y)
        return x < y;
    if (aNumber != bNumber)
        return aNumber;
    return a < b;
}

void sortLines(std::vector<CashCloseLine>& lines) {
    std::sort(lines.begin(), lines.end(), [](const CashCloseLine& a, const CashCloseLine& b) {
        return machineOrder(a.machineId, b.machineId);
    });
}

qint64 maxId(const QSqlDatabase& db, const char* table) {
    QSqlQuery query = DatabaseService::select(
        db, QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM %1").arg(QLatin1String(table)));
    // COALESCE makes an empty table give 0, so a first close bounds its reads at id 0.
    return query.next() ? query.value(0).toLongLong() : 0;
}

// Sums per machine, kept by machine id while the four reads add to them.
class LineBook {
public:
    CashCloseLine& of(const QString& machineId) {
        // The map's operator[] creates a zeroed line the first time a machine shows up in any of
        // the four reads.
        CashCloseLine& line = m_lines[machineId];
        line.machineId = machineId;
        return line;
    }
    std::vector<CashCloseLine> take() {
        std::vector<CashCloseLine> lines;
        // The map is in text order ("10" before "2"), so the lines are sorted again by
        // machineOrder.
        for (auto& [id, line] : m_lines)
            lines.push_back(std::move(line));
        sortLines(lines);
        return lines;
    }

private:
    std::map<QString, CashCloseLine> m_lines;
};

// The last row ids a close saw.
struct LastIds {
    qint64 lastCreditId = 0;
    qint64 lastWinId = 0;
};

// Reads whose columns are machineId, a kind, and a sum of amounts.
template <typename Add>
void eachGroup(const QSqlDatabase& db, const QString& sql, const QVariantList& bindings, Add add) {
    // Columns are machine, kind, sum and count. A NULL sum reads as 0.
    QSqlQuery query = DatabaseService::select(db, sql, bindings);
    while (query.next())
        add(query.value(0).toString(), query.value(1).toString(), query.value(2).toLongLong(),
            query.value(3).toInt());
}

// Per machine, the rows of a table with a time in [from, to): each machine
// found by one seek on the index (machineId, time), then its range of that
// index summed. No sort, and a long history before the range costs nothing.
// Table, time column and condition are our own constants, never input.
QString sumsInRange(const char* table, const char* time, const char* condition) {
    // The recursion steps to the next larger machineId. When none is left, the subquery gives
    // NULL, and "m.id IS NOT NULL" ends the walk and drops that row. Machines with only untimed
    // rows are skipped by "%2 IS NOT NULL". Kind is always '' and count 0 here; %4 is
    // DatabaseService::countedCents.
    return QStringLiteral(
               "WITH RECURSIVE m(id) AS (SELECT (SELECT MIN(machineId) FROM %1 WHERE %2 IS NOT "
               "NULL) UNION ALL SELECT (SELECT MIN(machineId) FROM %1 WHERE machineId > m.id AND "
               "%2 IS NOT NULL) FROM m WHERE m.id IS NOT NULL) "
               "SELECT id, '', (SELECT SUM(%4) FROM %1 WHERE machineId = m.id AND %2 >= ? "
               "AND %2 < ? AND %3 AND isTest = 0), 0 FROM m WHERE id IS NOT NULL")
        .arg(QLatin1String(table), QLatin1String(time), QLatin1String(condition),
             DatabaseService::countedCents);
}

void readCredits(const QSqlDatabase& db, const QString& from, const QString& to,
                 const LastIds& previous, CashCloseFigures& figures, LineBook& book) {
    // Delivered during the shift.
    eachGroup(db, sumsInRange("credits", "deliveredAt", "status = 'entregado'"), {from, to},
              [&](const QString& machine, const QString&, qint64 sum, int) {
                  // A machine with no rows in the range gets a NULL sum, read as 0, so it gets no
                  // line from this read.
                  if (sum != 0)
                      book.of(machine).soldCents += sum;
              });
    // Delivered without a time (stored before times were kept, imported, or
    // stored as given): in the close whose row ids take them in, so once.
    // In doubt now, whenever sent: listed, in no total.
    eachGroup(
        db,
        QStringLiteral("SELECT machineId, status, SUM(") + DatabaseService::countedCents +
            QStringLiteral("), COUNT(*) FROM credits WHERE "
                           "deliveredAt IS NULL AND status IN ('entregado', 'sin_confirmar') "
                           "AND id <= ? AND (status = 'sin_confirmar' OR id > ?) AND isTest = 0 "
                           "GROUP BY status, machineId"),
        {figures.lastCreditId, previous.lastCreditId},
        [&](const QString& machine, const QString& status, qint64 sum, int count) {
            // Say the previous close saw credit id 100 and this one sees 130. An untimed delivered
            // row 120 is counted now, and row 90 was counted before. An in-doubt row 90 is listed
            // again, in every close until its status changes.
            if (status == Credit::entregado) {
                book.of(machine).soldCents += sum;
            } else {
                book.of(machine).inDoubtCents += sum;
                // The count is of rows; the cents go to each machine's line.
                figures.inDoubtCount += count;
            }
        });
}

void readPrizes(const QSqlDatabase& db, const QString& from, const QString& to, qint64 lastWinId,
                qint64 previousLastWinId, LineBook& book) {
    eachGroup(db, sumsInRange("wins", "paidAt", "paid = 1"), {from, to},
              [&](const QString& machine, const QString&, qint64 sum, int) {
                  if (sum != 0)
                      book.of(machine).paidCents += sum;
              });
    // Paid without a time: in the close whose row ids take them in. Unpaid:
    // still owed at the close.
    eachGroup(db,
              QStringLiteral("SELECT machineId, paid, SUM(") + DatabaseService::countedCents +
                  QStringLiteral(
                      "), COUNT(*) FROM wins WHERE "
                      "paidAt IS NULL AND id <= ? AND (paid IS NOT 1 OR id > ?) AND isTest = 0 "
                      "GROUP BY paid, machineId"),
              {lastWinId, previousLastWinId},
              [&](const QString& machine, const QString& paid, qint64 sum, int) {
                  // paid is read as text, so only "1" is paid. NULL or 0 is pending at every close
                  // up to lastWinId, whatever its id, until it is paid.
                  if (paid == QLatin1String("1"))
                      book.of(machine).paidCents += sum;
                  else
                      book.of(machine).pendingCents += sum;
              });
}

QVariant timeOrNull(const std::optional<QDateTime>& time) {
    // A string-typed null QVariant stores SQL NULL for the first close's fromTime.
    return time ? QVariant(TextFormat::isoLocal(*time)) : QVariant(QMetaType::fromType<QString>());
}

// Called only inside _store's savepoint, after the number and hash are fixed.
void insertClose(const CashClose& close) {
    const CashCloseFigures& f = close.figures;
    DatabaseService::exec(
        QStringLiteral("INSERT INTO closes (number, fromTime, toTime, closedAt, lastCreditId, "
                       "lastWinId, inDoubtCount, hash) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {close.number, timeOrNull(f.from), TextFormat::isoLocal(f.to),
         TextFormat::isoLocal(close.closedAt), f.lastCreditId, f.lastWinId, f.inDoubtCount,
         close.hash});
    for (const CashCloseLine& line : f.lines)
        DatabaseService::exec(
            QStringLiteral("INSERT INTO close_lines (closeNumber, machineId, soldCents, "
                           "paidCents, pendingCents, inDoubtCents) VALUES (?, ?, ?, ?, ?, ?)"),
            {close.number, line.machineId, line.soldCents, line.paidCents, line.pendingCents,
             line.inDoubtCents});
}

std::pair<qint64, QString> latestClose(const QSqlDatabase& db) {
    QSqlQuery query = DatabaseService::select(
        db, QStringLiteral("SELECT number, hash FROM closes ORDER BY number DESC LIMIT 1"));
    // No close yet gives {0, empty}, matching previousNumber 0 of figures read on an empty table.
    if (!query.next())
        return {0, QString()};
    return {query.value(0).toLongLong(), query.value(1).toString()};
}

// Numbers are never given twice, even when the last close went missing.
qint64 nextNumber(qint64 latest) {
    QSqlQuery query = DatabaseService::exec(
        QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'closes'"));
    // No sqlite_sequence row for closes gives 0. Example: latest 7 and seq 9 give number 10.
    const qint64 used = query.next() ? query.value(0).toLongLong() : 0;
    return std::max(used, latest) + 1;
}

} // namespace

QCoro::Task<CashCloseFigures> CashCloseService::readFigures() {
    // The shift ends now: anything delivered or paid from here on has a
    // later time and belongs to the next close.
    auto read = [to = Clock::now()](QSqlDatabase& db) {
        return _figuresOn(db, to);
    };
    auto task = DatabaseReader::read(std::move(read));
    co_return co_await std::move(task);
}

CashCloseFigures CashCloseService::_figuresOn(const QSqlDatabase& db, const QDateTime& to) {
    const ReadSnapshot snapshot(db);
    CashCloseFigures figures;
    figures.to = to;
    LastIds seen;
    QSqlQuery previous = DatabaseService::select(
        db, QStringLiteral("SELECT number, toTime, hash, lastCreditId, lastWinId FROM closes "
                           "ORDER BY number DESC LIMIT 1"));
    // With no previous close, from stays empty, previousNumber 0 and seen 0, so every untimed
    // delivered row up to lastCreditId is counted.
    if (previous.next()) {
        figures.previousNumber = previous.value(0).toLongLong();
        figures.from = TextFormat::parseIso(previous.value(1).toString());
        figures.previousHash = previous.value(2).toString();
        seen = {previous.value(3).toLongLong(), previous.value(4).toLongLong()};
    }
    // Finishes the query before the next reads run on the same connection.
    previous.finish();
    // Taken before the sums: they bound the untimed reads now and become seen for the next close.
    figures.lastCreditId = maxId(db, "credits");
    figures.lastWinId = maxId(db, "wins");
    // Every stored time is later than the empty text.
    const QString fromText = figures.from ? TextFormat::isoLocal(*figures.from) : QString("");
    const QString toText = TextFormat::isoLocal(to);
    LineBook book;
    readCredits(db, fromText, toText, seen, figures, book);
    readPrizes(db, fromText, toText, figures.lastWinId, seen.lastWinId, book);
    figures.lines = book.take();
    return figures;
}

CashClose CashCloseService::_store(const CashCloseFigures& figures) {
    const QSqlDatabase db = DatabaseService::database();
    CashClose close;
    DatabaseService::withSavepoint(QStringLiteral("cash_close"), [&] {
        const auto [latest, latestHash] = latestClose(db);
        // Figures read after close 4 carry previousNumber 4. If another window has stored 5 since,
        // latest is 5 and the close is refused, so the figures must be read again.
        if (latest != figures.previousNumber)
            throw CashCloseStaleError(
                QStringLiteral("se guardó otro cierre mientras tanto; vuelva a intentarlo"));
        close.number = nextNumber(latest);
        // closedAt is when the close was stored, which may be later than figures.to.
        close.closedAt = Clock::now();
        close.figures = figures;
        // Replaced with the hash actually stored as latest, which is what readHistory checks
        // against.
        close.figures.previousHash = latestHash;
        // Computed last because number, closedAt and previousHash all go into the hash.
        close.hash = contentHash(close);
        insertClose(close);
    });
    return close;
}

QCoro::Task<CashClose> CashCloseService::close(CashCloseFigures figures) {
    CashClose close;
    try {
        // The writer's transaction holds the write lock from its start: no
        // other close can come between the read of the latest and the insert.
        auto written = DatabaseWriter::write([figures] { return _store(figures); });
        close = co_await std::move(written);
    } catch (const std::exception& error) {
        cashCloseLogger().severe(QStringLiteral("Error al guardar el cierre de caja: ") +
                                     QString::fromUtf8(error.what()),
                                 ErrorInfo::from(error));
        AuditTrail::refused(QStringLiteral("Cierre de caja"), QString::fromUtf8(error.what()));
        // Rethrown after logging and auditing, so the caller still sees the failure.
        throw;
    }
    cashCloseLogger().info(QStringLiteral("%1 guardado: vendido %2, pagado %3, neto %4")
                               .arg(title(close.number),
                                    Money::fromCents(figures.soldCents()).text(),
                                    Money::fromCents(figures.paidCents()).text(),
                                    Money::fromCents(figures.netCents()).text()));
    // A first close names no previous close in the audit entry.
    AuditTrail::record(title(close.number),
                       figures.previousNumber > 0 ? title(figures.previousNumber)
                                                  : QStringLiteral("sin cierres anteriores"),
                       QStringLiteral("vendido %1, pagado %2, neto %3")
                           .arg(Money::fromCents(figures.soldCents()).text(),
                                Money::fromCents(figures.paidCents()).text(),
                                Money::fromCents(figures.netCents()).text()));
    co_return close;
}

QCoro::Task<std::vector<CashClose>> CashCloseService::readHistory() {
    auto read = [](QSqlDatabase& db) {
        return _historyOn(db);
    };
    auto task = DatabaseReader::read(std::move(read));
    co_return co_await std::move(task);
}

std::vector<CashClose> CashCloseService::_historyOn(const QSqlDatabase& db) {
    const ReadSnapshot snapshot(db);
    // Lines are grouped by close number in one pass before the closes are read.
    std::map<qint64, std::vector<CashCloseLine>> linesOf;
    QSqlQuery lines = DatabaseService::select(
        db, QStringLiteral("SELECT closeNumber, machineId, soldCents, paidCents, pendingCents, "
                           "inDoubtCents FROM close_lines"));
    while (lines.next())
        linesOf[lines.value(0).toLongLong()].push_back(
            {lines.value(1).toString(), lines.value(2).toLongLong(), lines.value(3).toLongLong(),
             lines.value(4).toLongLong(), lines.value(5).toLongLong()});

    std::vector<CashClose> closes;
    QSqlQuery query = DatabaseService::select(
        db, QStringLiteral("SELECT number, fromTime, toTime, closedAt, lastCreditId, lastWinId, "
                           "inDoubtCount, hash FROM closes ORDER BY number"));
    qint64 previousNumber = 0;
    QString previousHash;
    while (query.next()) {
        CashClose close;
        close.number = query.value(0).toLongLong();
        CashCloseFigures& f = close.figures;
        // A NULL fromTime marks a first close and leaves from empty, as timeOrNull stored it.
        if (!query.value(1).isNull())
            f.from = TextFormat::parseIso(query.value(1).toString());
        f.to = TextFormat::parseIso(query.value(2).toString()).value_or(QDateTime());
        close.closedAt = TextFormat::parseIso(query.value(3).toString()).value_or(QDateTime());
        f.lastCreditId = query.value(4).toLongLong();
        f.lastWinId = query.value(5).toLongLong();
        f.inDoubtCount = query.value(6).toInt();
        close.hash = query.value(7).toString();
        // operator[] gives an empty list to a close with no lines.
        f.lines = std::move(linesOf[close.number]);
        // close_lines is read unordered, and the hash covers line order, so lines must be sorted
        // as they were when stored.
        sortLines(f.lines);
        // Checked against the close stored before it, whatever it says. A
        // gap in the numbers is a close gone missing: numbers are given in
        // order and a failed close gives none.
        f.previousNumber = previousNumber;
        f.previousHash = previousHash;
        // With stored numbers 1, 2 and 4, close 4 is checked against 2 and fails because 4 is not
        // 3. The first stored close must be number 1.
        close.intact = contentHash(close) == close.hash && close.number == previousNumber + 1;
        previousNumber = close.number;
        previousHash = close.hash;
        closes.push_back(std::move(close));
    }
    return closes;
}

// The hash covers every stored field, the lines in their order, and the previous close's hash, as
// SHA-256 in hex. Any change to what goes in or how it is written makes already stored closes read
// as not intact.
QString CashCloseService::contentHash(const CashClose& close) {
    const CashCloseFigures& f = close.figures;
    Json content = Json::object();
    content["number"] = close.number;
    content["from"] = f.from ? Json(TextFormat::isoLocal(*f.from).toStdString()) : Json(nullptr);
    content["to"] = TextFormat::isoLocal(f.to).toStdString();
    content["closedAt"] = TextFormat::isoLocal(close.closedAt).toStdString();
    content["lastCreditId"] = f.lastCreditId;
    content["lastWinId"] = f.lastWinId;
    content["inDoubtCount"] = f.inDoubtCount;
    Json lines = Json::array();
    for (const CashCloseLine& line : f.lines)
        lines.push_back(Json::array({line.machineId.toStdString(), line.soldCents, line.paidCents,
                                     line.pendingCents, line.inDoubtCents}));
    content["lines"] = std::move(lines);
    content["previousHash"] = f.previousHash.toStdString();
    const std::string text = content.dump();
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256)
            .toHex());
}

QString CashCloseService::title(qint64 number) {
    return QStringLiteral("Cierre N.º %1").arg(number);
}
