#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>

class CashCloseListModel;
class QLabel;
class QPushButton;
class QTableView;

// "Cierres Anteriores": every stored close, newest first, with the state of
// the hash chain in words; "Reimprimir" previews the chosen close's ticket
// again, marked as a reprint; "Exportar CSV" writes every close for a
// spreadsheet.
class CashCloseHistoryDialog : public QDialog {
    Q_OBJECT
public:
    explicit CashCloseHistoryDialog(QWidget* parent = nullptr);

    // Opens modally without blocking the caller and loads the list off the
    // event loop; frees itself when closed.
    static CashCloseHistoryDialog* showHistory(QWidget* parent);

    CashCloseListModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }
    // Done loading (the list, or the failure in the status line).
    bool isLoaded() const { return m_loaded; }

    void _reprint();
    void _exportCsv();

private:
    QCoro::Task<void> _load();

    CashCloseListModel* m_model;
    QTableView* m_table;
    QLabel* m_status;
    QPushButton* m_reprint;
    QPushButton* m_export;
    bool m_loaded = false;
};
