/*
 * Names a cloud import conflict for people: its kind and cloud id, then its machine, amount and
 * creation time.
 */
#include "core/models/cloud_import_conflict.h"

QString CloudImportConflict::name() const {
    return (isCredit ? QStringLiteral("crédito ") : QStringLiteral("premio ")) +
           QString::number(cloudId);
}

QString CloudImportConflict::description() const {
    return QStringLiteral("%1 de la máquina %2 por %3 (%4)")
        .arg(name(), machineId, amount.text(), createdAt);
}
