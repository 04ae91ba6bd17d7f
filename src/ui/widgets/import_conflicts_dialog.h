#pragma once

#include "core/models/cloud_import_conflict.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <vector>

class ImportConflictModel;
class QLabel;
class QTableView;

// Resolves the import's conflicts one by one: each backend row whose id a
// local row holds is taken under a new local id or kept out, both recorded.
// Closing leaves the rest for the next import.
class ImportConflictsDialog : public QDialog {
    Q_OBJECT
public:
    struct Counts {
        int taken = 0;
        int keptOut = 0;
        int left = 0;
    };

    explicit ImportConflictsDialog(std::vector<CloudImportConflict> conflicts,
                                   QWidget* parent = nullptr);

    // Opens the dialog and waits until it is closed; what was done.
    static QCoro::Task<Counts> resolve(QWidget* parent, std::vector<CloudImportConflict> conflicts);
    // "1 tomados con un nuevo ID, 0 dejados fuera, 0 sin resolver."
    static QString countsText(const Counts& counts);

    const Counts& counts() const { return m_counts; }
    // Stores the decision about that row's conflict, then takes the row out.
    QCoro::Task<void> _resolveAt(int row, bool take);

private:
    ImportConflictModel* m_model;
    QTableView* m_view;
    QLabel* m_status;
    Counts m_counts;
    bool m_deciding = false;
};
