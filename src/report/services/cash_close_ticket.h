#pragma once

#include "core/models/cash_close.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

// The ticket of a shift close on the 80 mm roll, in the style of the sales
// report: number, agency, the shift's range, per-machine sold, paid and net,
// totals, credits in doubt, prizes owed, the net to find in the drawer, the
// start of the close's hash and the signature lines.
class CashCloseTicket {
public:
    // Machine id -> configured name, taken on the event loop.
    using MachineNames = QHash<QString, QString>;

    // Throws AppError when the document cannot be built. Safe off the
    // event-loop thread once the bundled fonts are registered.
    static QByteArray generatePDF(const QString& bankName, const QString& branchName,
                                  const CashClose& close, bool reprint, const QDateTime& printedAt,
                                  const MachineNames& machineNames = {});
    // Cierre_7 (without extension).
    static QString fileName(const CashClose& close);
};
