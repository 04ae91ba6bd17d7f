#pragma once

#include "core/models/cash_close.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QPushButton;

// The shift close on the report screen: "Cierre de Caja" reads the figures
// since the previous close, shows them for confirmation ("Cerrar Caja" /
// "Cancelar", "Cancelar" the default), stores the close, reports its number
// and previews its ticket, or says "Cierre cancelado"; "Cierres Anteriores"
// lists the stored closes.
class CashCloseButtons : public QWidget {
    Q_OBJECT
public:
    explicit CashCloseButtons(QWidget* parent = nullptr);

    // The question shown before closing.
    static QString confirmationText(const CashCloseFigures& figures);
    // "Cierre N.º 7", and "Sin movimientos" below it when nothing moved.
    static QString resultText(const CashClose& close);

    bool isBusy() const { return m_busy; }

    void _requestClose();

signals:
    // A close was stored (the report's lists do not change).
    void closed(qint64 number);

private:
    QCoro::Task<void> _close();
    void _setBusy(bool busy);

    QPushButton* m_closeButton;
    QPushButton* m_historyButton;
    bool m_busy = false;
};
