/*
 * Builds a ticket report PDF for each print event: onEvent emits Printing, yields once to the
 * event loop, generates the PDF, and ends in PrintReady with the bytes and a file name, or in
 * PrintError.
 */
#include "core/bloc/print/print_bloc.h"

#include "core/platform/async.h"
#include "core/services/thermal_printer_service.h"

PrintBloc::PrintBloc(QObject* parent)
    : Bloc(PrintInitial{}, parent) {}

QString PrintBloc::fileNameFor(const QDateTime& startDate) {
    const QDate day = startDate.date();
    // The numbers are not zero-padded, so month 3 and day 5 give "_3_5" and not "_03_05".
    return QStringLiteral("Reporte_%1_%2_%3").arg(day.year()).arg(day.month()).arg(day.day());
}

QCoro::Task<void> PrintBloc::onEvent(PrintEvent event) {
    emitState(Printing{});
    // Lets the screen show that the report is being built before it is.
    co_await Async::delay(std::chrono::milliseconds(0));
    try {
        QByteArray pdf = ThermalPrinterService::generateTicketPDF(
            event.bankName, event.branchName, event.startDate, event.endDate, event.machineCount,
            event.tickets);
        emitState(PrintReady{std::move(pdf), fileNameFor(event.startDate)});
    } catch (const std::exception& error) {
        emitState(
            PrintError{QStringLiteral("Error al generar PDF: ") + QString::fromUtf8(error.what())});
    }
}
