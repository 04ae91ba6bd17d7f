#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// One machine's line of a shift close. Amounts in cents: sums of many
// two-decimal amounts, and the exact text the close's hash is taken over.
struct CashCloseLine {
    QString machineId;
    qint64 soldCents = 0;    // credits delivered during the shift
    qint64 paidCents = 0;    // prizes paid during the shift
    qint64 pendingCents = 0; // prizes still owed at the close
    qint64 inDoubtCents = 0; // credits in doubt at the close, in no total

    qint64 netCents() const { return soldCents - paidCents; }
    bool operator==(const CashCloseLine&) const = default;
};

// The figures of a shift: what was delivered and paid in [from, to), what is
// owed and in doubt at `to`. Read in one snapshot. Rows delivered or paid
// without a time (stored before times were kept, or imported) count in the
// close whose row ids take them in: above the previous close's last ids, up
// to this one's.
struct CashCloseFigures {
    std::optional<QDateTime> from; // none: since the first record
    QDateTime to;
    // The close these figures follow (0: none); a close stored in between
    // makes them stale.
    qint64 previousNumber = 0;
    QString previousHash;
    qint64 lastCreditId = 0;
    qint64 lastWinId = 0;
    int inDoubtCount = 0;
    std::vector<CashCloseLine> lines; // by machine id

    qint64 soldCents() const;
    qint64 paidCents() const;
    qint64 pendingCents() const;
    qint64 inDoubtCents() const;
    qint64 netCents() const { return soldCents() - paidCents(); }
    // Nothing delivered and nothing paid during the shift (amounts are
    // positive, so no movement sums to zero).
    bool isEmpty() const { return soldCents() == 0 && paidCents() == 0; }
    bool operator==(const CashCloseFigures&) const = default;
};

// A stored close: its number, when it was made, its figures and its hash.
struct CashClose {
    qint64 number = 0;
    QDateTime closedAt;
    CashCloseFigures figures;
    QString hash;
    // Whether the stored content and the chain up to it still match the
    // hashes; set when the history is read.
    bool intact = true;
};
