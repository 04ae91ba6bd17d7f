#pragma once

#include "core/models/machine.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <optional>
#include <vector>

class MachineListModel;
class QListView;

// "Actualizar tarjetas": a tap on a machine closes the dialog with it.
class CardsUpdateDialog : public QDialog {
    Q_OBJECT
public:
    // The machines offered are those given, in order.
    explicit CardsUpdateDialog(std::vector<Machine> machines, QWidget* parent = nullptr);

    // Opens the dialog and waits for the tapped machine; none after
    // "Cancelar", any other dismissal, or when the parent went away.
    static QCoro::Task<std::optional<Machine>> choose(QWidget* parent,
                                                      std::vector<Machine> machines);

    std::optional<Machine> chosenMachine() const { return m_chosen; }

private:
    MachineListModel* m_model;
    QListView* m_list;
    std::optional<Machine> m_chosen;
};
