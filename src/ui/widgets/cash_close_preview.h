#pragma once

#include "core/models/cash_close.h"

#include <QCoro/QCoroTask>

class QWidget;

namespace CashClosePreview {

// Builds the close's ticket off the event loop and opens it in the ticket
// preview (print, share). A failure shows as a red message on the parent.
QCoro::Task<void> show(QWidget* parent, CashClose close, bool reprint);

} // namespace CashClosePreview
