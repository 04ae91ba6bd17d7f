#pragma once

#include "core/models/keep_alive_row.h"
#include "core/models/machine.h"

#include <QString>
#include <QStringList>
#include <vector>

// How the log viewer finds one machine in the records and names it there.
// Records name a machine by its board's address or its board id; people
// know it by its number and name.
class LogSearch {
public:
    // What a machine typed as a number, a name (or part of one) or an
    // address goes by in the records: the address and name of every
    // configured machine it matches, and the board ids that sent keep-alives
    // from those addresses. Text that matches no configured machine is
    // searched as it is (a board id or an address).
    static QStringList machineTerms(const QString& typed, const std::vector<Machine>& machines,
                                    const std::vector<KeepAliveRow>& keepAlives);

    // Whether one of the terms stands in the text as a whole word: "127.0.0.3"
    // is not found in "127.0.0.30", nor board "7" in "17".
    static bool mentionsAny(const QString& text, const QStringList& terms);

    // The text with every board address of a configured machine written as
    // the machine: "Conexión rechazada (http://127.0.0.3:8080/api/v1/credit)"
    // reads "Conexión rechazada — Máquina 3 Ruleta (127.0.0.3)".
    static QString withMachineNames(const QString& text, const std::vector<Machine>& machines);
};
