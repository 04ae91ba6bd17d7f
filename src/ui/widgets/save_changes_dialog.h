#pragma once

#include "ui/theme/scrim_dialog.h"

// Asks whether to save the pending changes before leaving. "GUARDAR"
// accepts; "Cancelar", Escape or a tap outside reject.
class SaveChangesDialog : public ScrimDialog {
    Q_OBJECT
public:
    explicit SaveChangesDialog(QWidget* parent);
};
