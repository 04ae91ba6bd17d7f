/*
 * Shows pending import conflicts in a table where clicking or key-activating a Take or Keep-out
 * cell starts _resolveAt for that row. _resolveAt awaits the import service. On success it bumps
 * the matching count, lowers left and removes the row; on failure it leaves the row and shows the
 * error. m_deciding blocks a second decision while one is awaited. resolve() opens the dialog,
 * waits for it to close and returns the counts, or reports every conflict as unresolved if the
 * dialog was destroyed meanwhile.
 */
#include "ui/widgets/import_conflicts_dialog.h"

#include "core/platform/async.h"
#include "core/platform/log_record.h"
#include "core/services/cloud_transactions_import_service.h"
#include "ui/theme/dialog_buttons.h"
#include "ui/theme/dialog_waiter.h"
#include "ui/theme/key_activation.h"
#include "ui/theme/list_row_delegate.h"
#include "ui/theme/theme.h"
#include "ui/widgets/import_conflict_model.h"

#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

ImportConflictsDialog::ImportConflictsDialog(std::vector<CloudImportConflict> conflicts,
                                             QWidget* parent)
    : QDialog(parent)
    , m_model(new ImportConflictModel(std::move(conflicts), this))
    , m_view(new QTableView(this))
    , m_status(new QLabel(this)) {
    const QString title = QStringLiteral("Conflictos de importación");
    setObjectName(QStringLiteral("importConflictsDialog"));
    setWindowTitle(title);
    setAccessibleName(title);
    setModal(true);
    Theme::fillBackground(this, Theme::surface());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(12);
    auto* heading = new QLabel(title, this);
    heading->setFont(Theme::bodyFont(24, QFont::Bold));
    layout->addWidget(heading);
    auto* text = new QLabel(
        QStringLiteral("Estas transacciones de la nube no se importaron porque su ID ya lo "
                       "tiene otra transacción de esta PC. Tome cada una con un nuevo ID o "
                       "déjela fuera; las dos decisiones quedan registradas."),
        this);
    text->setWordWrap(true);
    text->setFont(Theme::bodyFont(16));
    layout->addWidget(text);

    m_view->setObjectName(QStringLiteral("importConflictList"));
    m_view->setAccessibleName(title);
    m_view->setModel(m_model);
    ListRowDelegate::setUpTable(m_view, 64);
    m_view->horizontalHeader()->setSectionResizeMode(ImportConflictModel::ConflictColumn,
                                                     QHeaderView::Stretch);
    for (int column : {ImportConflictModel::TakeColumn, ImportConflictModel::KeepOutColumn})
        m_view->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    m_view->setMinimumSize(760, 240);
    // Clicks on the description column do nothing; the column clicked chooses between taking and
    // keeping out.
    auto act = [this](const QModelIndex& index) {
        if (index.isValid() && index.column() != ImportConflictModel::ConflictColumn)
            Async::fireAndForget(
                _resolveAt(index.row(), index.column() == ImportConflictModel::TakeColumn));
    };
    connect(m_view, &QTableView::clicked, this, act);
    new KeyActivation(m_view, act);
    layout->addWidget(m_view, 1);

    m_status->setObjectName(QStringLiteral("importConflictStatus"));
    m_status->setWordWrap(true);
    m_status->setFont(Theme::bodyFont(16));
    layout->addWidget(m_status);

    auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
    close->setObjectName(QStringLiteral("importConflictsClose"));
    close->setAutoDefault(false);
    Theme::stylePrimaryButton(close, 16);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    DialogButtons::addRow(layout, this, {{close, QDialogButtonBox::YesRole}});
    // left starts at the full number of conflicts; taken and keptOut start at zero.
    m_counts.left = m_model->rowCount();
}

QCoro::Task<void> ImportConflictsDialog::_resolveAt(int row, bool take) {
    // One decision at a time: the row stays where it is until it is stored.
    if (m_deciding)
        co_return;
    // A click that comes during a pending decision is dropped, not queued.
    m_deciding = true;
    // Checked after the await, because the dialog may be destroyed while the service call is
    // pending.
    const QPointer<ImportConflictsDialog> self(this);
    // Copied by value so that no reference into the model is held across the await.
    const CloudImportConflict conflict = m_model->conflictAt(row);
    // Stays 0 on the keep-out path; only a take returns a new id.
    qint64 id = 0;
    QString failure;
    try {
        if (take) {
            auto taken = CloudTransactionsImportService::takeConflict(conflict);
            id = co_await std::move(taken);
        } else {
            auto keptOut = CloudTransactionsImportService::keepOutConflict(conflict);
            co_await std::move(keptOut);
        }
    } catch (const std::exception& error) {
        // Only std::exception is caught; its screen text marks the failure, and an empty failure
        // means success.
        failure = ErrorInfo::screenTextOf(error);
    }
    if (!self)
        co_return;
    m_deciding = false;
    if (!failure.isEmpty()) {
        // Nothing was decided: the conflict stays in the list to try again.
        m_status->setText(
            QStringLiteral("No se pudo resolver el %1: %2").arg(conflict.name(), failure));
        Theme::setTextColour(m_status, Theme::error());
        co_return;
    }
    // row still points at the same conflict here, because rows are removed only at the end of this
    // method and m_deciding blocked any other decision meanwhile.
    if (take) {
        ++m_counts.taken;
        m_status->setText(
            QStringLiteral("%1 tomado con el nuevo ID %2.").arg(conflict.name()).arg(id));
    } else {
        ++m_counts.keptOut;
        m_status->setText(conflict.name() + QStringLiteral(" dejado fuera."));
    }
    Theme::setTextColour(m_status, Theme::success());
    // Example: with 3 conflicts, one taken and one kept out, the counts become taken 1, keptOut 1,
    // left 1.
    --m_counts.left;
    m_model->remove(row);
}

QCoro::Task<ImportConflictsDialog::Counts>
ImportConflictsDialog::resolve(QWidget* parent, std::vector<CloudImportConflict> conflicts) {
    QPointer<ImportConflictsDialog> dialog =
        new ImportConflictsDialog(std::move(conflicts), parent);
    // Taken before opening, so a dialog destroyed while open reports every conflict as unresolved,
    // even any decided meanwhile.
    const Counts unresolved{0, 0, dialog->counts().left};
    dialog->open();
    dialog->m_view->setFocus();
    // The first row's Take cell starts as current so that key activation begins there. With no
    // conflicts the index is invalid and nothing is selected.
    dialog->m_view->setCurrentIndex(dialog->m_model->index(0, ImportConflictModel::TakeColumn));
    co_await DialogWaiter::finished(dialog);
    if (!dialog)
        co_return unresolved;
    const Counts counts = dialog->counts();
    // Counts are read before deleteLater(), while the object is certainly still alive.
    dialog->deleteLater();
    co_return counts;
}

QString ImportConflictsDialog::countsText(const Counts& counts) {
    return QStringLiteral("Conflictos: %1 tomados con un nuevo ID, %2 dejados fuera, %3 sin "
                          "resolver.")
        .arg(counts.taken)
        .arg(counts.keptOut)
        .arg(counts.left);
}
