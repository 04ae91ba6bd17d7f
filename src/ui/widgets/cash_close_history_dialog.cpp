/*
 * Lists every stored cash close in a table and offers reprint and CSV export. showHistory creates
 * the dialog with delete-on-close, opens it and starts _load in the background. _load reads the
 * history and fills CashCloseListModel, which lists the closes newest first. It then enables the
 * two action buttons only if there is at least one close, and selects the top row. _reprint sends
 * the selected close to CashClosePreview as a reprint. _exportCsv flips the model's list back to
 * oldest first and gives CsvExporter a factory whose rows are formatted off the event loop by
 * closeFileRows.
 */
#include "ui/widgets/cash_close_history_dialog.h"

#include "core/platform/async.h"
#include "core/platform/clock.h"
#include "core/platform/log_record.h"
#include "core/platform/off_thread.h"
#include "core/services/cash_close_service.h"
#include "core/services/csv_tables.h"
#include "ui/theme/dialog_buttons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/cash_close_list_model.h"
#include "ui/widgets/cash_close_preview.h"
#include "ui/widgets/csv_exporter.h"

#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Years of closes are formatted off the event loop too.
QCoro::Task<CsvExporter::Rows> closeFileRows(std::vector<CashClose> oldestFirst) {
    // The closes move into the lambda, so the worker thread owns its own vector.
    auto format = [closes = std::move(oldestFirst)] {
        return CsvTables::closeRows(closes);
    };
    auto task = OffThread::run(std::move(format));
    // A shared_ptr to const lets every copy of the row accessor below share one table, and keeps
    // it alive after this coroutine ends.
    auto rows = std::make_shared<const std::vector<QStringList>>(co_await std::move(task));
    // Row count and accessor come from the same vector, so an index below rows->size() is always
    // in range.
    co_return CsvExporter::Rows{CsvTables::closeHeader(), rows->size(), [rows](std::size_t row) {
                                    return (*rows)[row];
                                }};
}

} // namespace

CashCloseHistoryDialog::CashCloseHistoryDialog(QWidget* parent)
    : QDialog(parent)
    , m_model(new CashCloseListModel(this))
    , m_table(new QTableView(this))
    , m_status(new QLabel(this))
    , m_reprint(new QPushButton(QStringLiteral("Reimprimir"), this))
    , m_export(new QPushButton(QStringLiteral("Exportar CSV"), this)) {
    setObjectName(QStringLiteral("cashCloseHistoryDialog"));
    setWindowTitle(QStringLiteral("Cierres Anteriores"));
    setAccessibleName(QStringLiteral("Cierres Anteriores"));
    setModal(true);
    Theme::fillBackground(this, Theme::surface());
    // Starting size in pixels: 640 by 520.
    resize(640, 520);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(14);
    auto* title = new QLabel(QStringLiteral("Cierres Anteriores"), this);
    title->setFont(Theme::bodyFont(24, QFont::Bold));
    layout->addWidget(title);

    m_table->setObjectName(QStringLiteral("cashCloseHistoryTable"));
    m_table->setAccessibleName(QStringLiteral("Cierres Anteriores"));
    m_table->setModel(m_model);
    m_table->setFont(Theme::bodyFont(18));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list; the arrows move between closes.
    m_table->setTabKeyNavigation(false);
    m_table->verticalHeader()->hide();
    // The time whole; the other columns as wide as their content.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // This must follow the call above, because a per-section mode overrides the default for
    // ClosedAt alone.
    m_table->horizontalHeader()->setSectionResizeMode(CashCloseListModel::ClosedAt,
                                                      QHeaderView::Stretch);
    m_table->horizontalHeader()->setFont(Theme::bodyFont(18, QFont::Bold));
    Theme::styleScrollBar(m_table->verticalScrollBar(), 12);
    // Enter on a row reprints it.
    connect(m_table, &QTableView::activated, this, &CashCloseHistoryDialog::_reprint);
    layout->addWidget(m_table, 1);

    m_status->setObjectName(QStringLiteral("cashCloseHistoryStatus"));
    m_status->setFont(Theme::bodyFont(16));
    m_status->setText(QStringLiteral("Cargando..."));
    layout->addWidget(m_status);

    m_reprint->setObjectName(QStringLiteral("cashCloseReprint"));
    m_reprint->setAccessibleName(QStringLiteral("Reimprimir"));
    // Both action buttons stay disabled until _load finds at least one close.
    m_reprint->setEnabled(false);
    m_reprint->setAutoDefault(false);
    Theme::stylePrimaryButton(m_reprint, 20);
    connect(m_reprint, &QPushButton::clicked, this, &CashCloseHistoryDialog::_reprint);
    m_export->setObjectName(QStringLiteral("cashCloseExport"));
    m_export->setEnabled(false);
    m_export->setAutoDefault(false);
    Theme::styleOutlinedButton(m_export, 18);
    connect(m_export, &QPushButton::clicked, this, &CashCloseHistoryDialog::_exportCsv);
    auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
    close->setObjectName(QStringLiteral("cashCloseHistoryClose"));
    close->setAccessibleName(QStringLiteral("Cerrar"));
    close->setAutoDefault(false);
    Theme::styleTextButton(close, 18, Theme::captionText());
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The last argument is 26, the layout spacing of 14 plus 12.
    DialogButtons::addRow(layout, this,
                          {{m_reprint, QDialogButtonBox::ActionRole},
                           {m_export, QDialogButtonBox::ActionRole},
                           {close, QDialogButtonBox::RejectRole}},
                          layout->spacing() + 12);
}

CashCloseHistoryDialog* CashCloseHistoryDialog::showHistory(QWidget* parent) {
    auto* dialog = new CashCloseHistoryDialog(parent);
    // The dialog deletes itself when closed, which is why _load guards itself with a QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    // The load starts after open(), so the dialog is on screen showing "Cargando..." while the
    // history is read.
    Async::fireAndForget(dialog->_load());
    return dialog;
}

QCoro::Task<void> CashCloseHistoryDialog::_load() {
    // Taken before the first await; the dialog may be closed and deleted while the read runs.
    const QPointer<CashCloseHistoryDialog> self(this);
    std::vector<CashClose> closes;
    QString failure;
    try {
        auto task = CashCloseService::readHistory();
        closes = co_await std::move(task);
    } catch (const std::exception& error) {
        // Only the text is kept here; widgets are touched only after the check that the dialog
        // still exists.
        failure = QStringLiteral("Error al leer los cierres: ") + ErrorInfo::screenTextOf(error);
    }
    // If the dialog is gone, the closes read are dropped without touching any member.
    if (!self)
        co_return;
    // Set on both the failure path and the success path, since either one ends the load.
    m_loaded = true;
    if (!failure.isEmpty()) {
        m_status->setText(failure);
        Theme::setTextColour(m_status, Theme::error());
        co_return;
    }
    // With no closes, the status line shows the empty message; otherwise it is hidden.
    m_status->setText(closes.empty() ? QStringLiteral("No hay cierres guardados") : QString());
    m_status->setVisible(closes.empty());
    // The model reverses the input, so row 0 is the newest close.
    m_model->setCloses(std::move(closes));
    m_reprint->setEnabled(m_model->rowCount() > 0);
    m_export->setEnabled(m_model->rowCount() > 0);
    if (m_model->rowCount() > 0) {
        // The newest close is preselected and the table takes focus, so Enter or the reprint
        // button works at once.
        m_table->selectRow(0);
        m_table->setFocus(Qt::OtherFocusReason);
    }
}

void CashCloseHistoryDialog::_reprint() {
    // Single selection by rows gives at most one entry; with none selected nothing happens.
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    // true marks the ticket as a reprint; the close is passed by value to the preview.
    Async::fireAndForget(CashClosePreview::show(this, m_model->closeAt(rows.front().row()), true));
}

void CashCloseHistoryDialog::_exportCsv() {
    // Oldest first, as they were made.
    std::vector<CashClose> closes = m_model->closes();
    // The model's newest-first copy reversed: closes listed 3, 2, 1 are written 1, 2, 3.
    std::reverse(closes.begin(), closes.end());
    // Today's date in ISO form, e.g. Cierres_YYYY-MM-DD.csv.
    const QString fileName =
        QStringLiteral("Cierres_%1.csv").arg(Clock::now().date().toString(Qt::ISODate));
    // closeFileRows takes its vector by value, so each call of the factory formats its own copy.
    Async::fireAndForget(CsvExporter::run(
        this, fileName, [closes = std::move(closes)] { return closeFileRows(closes); }));
}
