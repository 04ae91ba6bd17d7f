/*
 * Holds the maintenance card: the restart, sync and repair buttons only re-emit their signals,
 * while the backup runs here. A manual backup disables its button, shows a progress card fed by
 * the backup service's percentages, and on completion refreshes the last-backup line, writes an
 * audit entry and shows a result dialog. The last-backup line is also refreshed whenever the
 * backup service reports a finished backup.
 */
#include "ui/screens/services/system_actions_panel.h"

#include "core/platform/async.h"
#include "core/services/audit_trail.h"
#include "core/services/backup_service.h"
#include "ui/screens/services/services_card.h"
#include "ui/theme/icons.h"
#include "ui/theme/progress_card.h"
#include "ui/theme/result_dialog.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString backupProgressText = QStringLiteral("Respaldando base de datos…");

QString sizeText(qint64 bytes) {
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// Without any backup the line reads "Sin respaldo"; otherwise it gives the latest backup's local
// date and time and its size.
QString backupLine(const std::optional<BackupFile>& backup) {
    if (!backup)
        return QStringLiteral("Sin respaldo");
    return QStringLiteral("Último respaldo: ") +
           QLocale().toString(backup->time, QStringLiteral("dd/MM/yyyy HH:mm:ss")) +
           QStringLiteral(" (") + sizeText(backup->size) + QStringLiteral(")");
}

} // namespace

SystemActionsPanel::SystemActionsPanel(QWidget* parent)
    : QFrame(parent) {
    using ServicesCard::actionButton;
    QVBoxLayout* column =
        ServicesCard::titled(this, "systemActionsPanel", QStringLiteral("Acciones del Sistema"));
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    auto* restart = actionButton("restartServicesButton", QStringLiteral("Reiniciar Servicios"),
                                 Icons::refresh(Theme::onPrimary()), Theme::primary(), this);
    connect(restart, &QPushButton::clicked, this, &SystemActionsPanel::restartRequested);
    row->addWidget(restart, 1);
    auto* sync = actionButton("forceSyncButton", QStringLiteral("Sincronizar"),
                              Icons::sync(Theme::onPrimary()), Theme::primary(), this);
    connect(sync, &QPushButton::clicked, this, &SystemActionsPanel::syncRequested);
    row->addWidget(sync, 1);
    column->addLayout(row);
    auto* repair = actionButton("repairSettingsButton", QStringLiteral("Reparar Configuración"),
                                Icons::healing(Theme::onPrimary()), Theme::warning(), this);
    connect(repair, &QPushButton::clicked, this, &SystemActionsPanel::repairRequested);
    column->addWidget(repair);

    column->addSpacing(6);
    auto* backupRow = new QHBoxLayout();
    backupRow->setSpacing(12);
    m_lastBackup = ServicesCard::bodyLabel("lastBackupText", this);
    backupRow->addWidget(m_lastBackup, 1);
    m_backupButton = actionButton("backupNowButton", QStringLiteral("Respaldar ahora"),
                                  Icons::document(Theme::onPrimary()), Theme::primary(), this);
    // Starts the coroutine without awaiting it; the disabled button stops another manual backup
    // from being started while this one runs.
    connect(m_backupButton, &QPushButton::clicked, this,
            [this] { Async::fireAndForget(_backupNow()); });
    backupRow->addWidget(m_backupButton);
    column->addLayout(backupRow);
    // The automatic backups finish while the screen is open too.
    connect(BackupService::instance(), &BackupService::backupFinished, this,
            &SystemActionsPanel::redrawBackup);
}

void SystemActionsPanel::redrawBackup() {
    m_lastBackup->setText(backupLine(BackupService::latestBackup()));
}

// The coroutine resumes after the panel may already be destroyed, so self is checked before
// touching any member.
QCoro::Task<void> SystemActionsPanel::_backupNow() {
    QPointer<SystemActionsPanel> self(this);
    m_backupButton->setEnabled(false);
    const QPointer<ProgressCard> card = ProgressCard::begin(this, backupProgressText);
    // The card is the connection's context, so progress updates stop once the card is destroyed.
    connect(BackupService::instance(), &BackupService::progressChanged, card, [card](int percent) {
        card->setText(backupProgressText + QStringLiteral(" %1 %").arg(percent));
    });
    const BackupResult result = co_await BackupService::backupNow();
    // The card is finished even when the panel is gone, since it may outlive the panel.
    if (card)
        card->finish();
    if (!self)
        co_return;
    m_backupButton->setEnabled(true);
    redrawBackup();
    // A failed backup is audited as refused with the service's error text and shown as an error
    // dialog; the success record and dialog are skipped.
    if (!result.ok) {
        AuditTrail::refused(QStringLiteral("Respaldo manual de la base de datos"), result.error);
        ResultDialog::showError(this, QStringLiteral("Error al respaldar: ") + result.error);
        co_return;
    }
    // The audit entry records the backup file's path together with the credit and win counts from
    // the result.
    AuditTrail::record(QStringLiteral("Respaldo manual de la base de datos"), {},
                       QStringLiteral("%1 (%2 créditos, %3 premios)")
                           .arg(result.file.path)
                           .arg(result.credits)
                           .arg(result.wins));
    QString text = QStringLiteral("Respaldo creado y verificado: ") + result.file.path +
                   QStringLiteral(" (") + sizeText(result.file.size) + QStringLiteral(")");
    // Each warning from the backup is added after the success text, separated by a blank line.
    for (const QString& warning : result.warnings)
        text += QStringLiteral("\n\n") + warning;
    ResultDialog::showResult(this, true, text);
}
