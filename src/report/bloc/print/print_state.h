/*
 * The states PrintBloc passes through: initial, printing, ready with the PDF bytes and name, or
 * failed with a message. Each compares by value.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <variant>

struct PrintInitial {
    bool operator==(const PrintInitial&) const = default;
};

struct Printing {
    bool operator==(const Printing&) const = default;
};

// fileName has no extension: Reporte_2025_3_5.
struct PrintReady {
    QByteArray pdfBytes;
    QString fileName;
    bool operator==(const PrintReady&) const = default;
};

struct PrintError {
    QString message;
    bool operator==(const PrintError&) const = default;
};

using PrintState = std::variant<PrintInitial, Printing, PrintReady, PrintError>;
