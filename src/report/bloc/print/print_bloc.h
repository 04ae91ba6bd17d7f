#pragma once

#include "core/bloc/bloc.h"
#include "report/bloc/print/print_event.h"
#include "report/bloc/print/print_state.h"

// Turns a ticket list into the report PDF. One instance for the whole run.
class PrintBloc : public Bloc<PrintEvent, PrintState> {
public:
    explicit PrintBloc(QObject* parent = nullptr);

    // Reporte_2025_3_5 for a range starting on 5 March 2025.
    static QString fileNameFor(const QDateTime& startDate);

protected:
    QCoro::Task<void> onEvent(PrintEvent event) override;
};
