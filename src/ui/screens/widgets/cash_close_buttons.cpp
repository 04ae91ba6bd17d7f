/*
 * Builds the report screen's two shift-close buttons and runs a close as one coroutine: read the
 * figures, ask for confirmation with their summary, store the close, announce its number, then
 * preview its ticket. m_busy is set for the whole run so further presses are ignored, and every
 * path that ends while the widget still exists clears it again. A QPointer is checked after each
 * await, since the widget may be destroyed meanwhile. The history button only opens the dialog of
 * stored closes.
 */
#include "ui/screens/widgets/cash_close_buttons.h"

#include "core/models/money.h"
#include "core/platform/async.h"
#include "core/platform/log_record.h"
#include "core/services/cash_close_service.h"
#include "ui/theme/confirm_dialog.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/result_dialog.h"
#include "ui/theme/theme.h"
#include "ui/widgets/cash_close_history_dialog.h"
#include "ui/widgets/cash_close_preview.h"

#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Dates in the es_DO locale on a 12-hour clock with the locale's am/pm marker.
QString timeText(const QDateTime& time) {
    return QLocale(QStringLiteral("es_DO"))
        .toString(time, QStringLiteral("dd/MM/yyyy hh:mm:ss ap"));
}

} // namespace

CashCloseButtons::CashCloseButtons(QWidget* parent)
    : QWidget(parent)
    , m_closeButton(new QPushButton(QStringLiteral("Cierre de Caja"), this))
    , m_historyButton(new QPushButton(QStringLiteral("Cierres Anteriores"), this)) {
    setObjectName(QStringLiteral("cashCloseButtons"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    m_closeButton->setObjectName(QStringLiteral("cashCloseButton"));
    m_closeButton->setAccessibleName(QStringLiteral("Cierre de Caja"));
    m_closeButton->setAutoDefault(true);
    Theme::stylePrimaryButton(m_closeButton, 22);
    connect(m_closeButton, &QPushButton::clicked, this, &CashCloseButtons::_requestClose);
    layout->addWidget(m_closeButton);

    m_historyButton->setObjectName(QStringLiteral("cashCloseHistoryButton"));
    m_historyButton->setAccessibleName(QStringLiteral("Cierres Anteriores"));
    m_historyButton->setAutoDefault(true);
    Theme::styleOutlinedButton(m_historyButton, 20);
    connect(m_historyButton, &QPushButton::clicked, this,
            [this] { CashCloseHistoryDialog::showHistory(this); });
    layout->addWidget(m_historyButton);
}

// Lines in order: period start ("primer registro" when figures.from is empty) and end, an optional
// "Sin movimientos", sold, paid and net, pending prizes, the unconfirmed credits only when
// inDoubtCount is above zero, and the warning, with blank lines between groups.
QString CashCloseButtons::confirmationText(const CashCloseFigures& figures) {
    QStringList lines;
    lines << QStringLiteral("Desde: ") +
                 (figures.from ? timeText(*figures.from) : QStringLiteral("primer registro"))
          << QStringLiteral("Hasta: ") + timeText(figures.to) << QString();
    if (figures.isEmpty())
        lines << QStringLiteral("Sin movimientos") << QString();
    lines << QStringLiteral("Vendido: ") + Money::fromCents(figures.soldCents()).text()
          << QStringLiteral("Pagado: ") + Money::fromCents(figures.paidCents()).text()
          << QStringLiteral("Neto en caja: ") + Money::fromCents(figures.netCents()).text()
          << QString()
          << QStringLiteral("Premios pendientes: ") +
                 Money::fromCents(figures.pendingCents()).text();
    if (figures.inDoubtCount > 0)
        lines << QStringLiteral("Créditos sin confirmar (no suman): %1 por %2")
                     .arg(figures.inDoubtCount)
                     .arg(Money::fromCents(figures.inDoubtCents()).text());
    lines << QString() << QStringLiteral("El cierre no se puede deshacer.");
    return lines.join(QLatin1Char('\n'));
}

QString CashCloseButtons::resultText(const CashClose& close) {
    QString text = CashCloseService::title(close.number);
    // The title alone, with "Sin movimientos" on a second line when the figures are empty.
    if (close.figures.isEmpty())
        text += QStringLiteral("\nSin movimientos");
    return text;
}

void CashCloseButtons::_requestClose() {
    // A press during a run is dropped instead of starting a second close.
    if (!m_busy)
        Async::fireAndForget(_close());
}

void CashCloseButtons::_setBusy(bool busy) {
    // The button stays enabled (a press meanwhile is ignored): disabled, it
    // would hand the focus to the next control, and the question's answer
    // would not find its way back to it.
    m_busy = busy;
    // The description tells screen-reader users a close is running, since the button itself looks
    // unchanged.
    m_closeButton->setAccessibleDescription(busy ? QStringLiteral("Cierre en curso") : QString());
}

QCoro::Task<void> CashCloseButtons::_close() {
    const QPointer<CashCloseButtons> self(this);
    _setBusy(true);
    CashCloseFigures figures;
    QString failure;
    try {
        // The task is made and then awaited inside the try, so a read failure lands in the catch;
        // its message waits until the self check below.
        auto read = CashCloseService::readFigures();
        figures = co_await std::move(read);
    } catch (const std::exception& error) {
        failure =
            QStringLiteral("Error al leer el cierre de caja: ") + ErrorInfo::screenTextOf(error);
    }
    // The widget was destroyed while reading: nothing to show or reset.
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        _setBusy(false);
        MessageBar::showMessage(this, failure, Theme::error(), MessageBar::standardDurationMs,
                                MessageBar::Style::Floating);
        co_return;
    }
    // Cancelar is the default button, so Enter alone does not close the shift.
    auto ask = ConfirmDialog::ask(this, QStringLiteral("Cierre de Caja"), confirmationText(figures),
                                  QStringLiteral("Cancelar"), QStringLiteral("Cerrar Caja"),
                                  Theme::primary(), ConfirmDialog::DefaultButton::no);
    const std::optional<bool> answer = co_await std::move(ask);
    if (!self)
        co_return;
    // A false answer and no answer at all both count as cancelled.
    if (answer != true) {
        _setBusy(false);
        // Said aloud: a cashier who walks away must not believe the shift closed.
        MessageBar::showMessage(this, QStringLiteral("Cierre cancelado"), Theme::warning(),
                                MessageBar::standardDurationMs, MessageBar::Style::Floating);
        co_return;
    }
    CashClose close;
    QString closeFailure;
    try {
        // The figures confirmed above are the ones stored; they are not read again.
        auto stored = CashCloseService::close(figures);
        close = co_await std::move(stored);
    } catch (const std::exception& error) {
        closeFailure = ErrorInfo::screenTextOf(error);
    }
    if (!self)
        co_return;
    if (!closeFailure.isEmpty()) {
        _setBusy(false);
        ResultDialog::showError(this, QStringLiteral("No se pudo cerrar la caja: ") + closeFailure);
        co_return;
    }
    _setBusy(false);
    // closed goes out before the result dialog opens.
    emit closed(close.number);
    ResultDialog* result = ResultDialog::showResult(this, true, resultText(close));
    // The ticket once the number has been read.
    connect(result, &QDialog::finished, this,
            [this, close] { Async::fireAndForget(CashClosePreview::show(this, close, false)); });
}
