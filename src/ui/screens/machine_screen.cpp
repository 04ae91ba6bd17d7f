#include "ui/screens/machine_screen.h"

#include "core/bloc/credit/credit_bloc.h"
#include "core/controllers/machine_controller.h"
#include "core/controllers/screens_controller.h"
#include "core/platform/async.h"
#include "core/platform/log_record.h"
#include "core/platform/service_registry.h"
#include "core/services/credit_sending_service.h"
#include "core/utils/connection_status_helper.h"
#include "core/utils/settings_handler.h"
#include "ui/screens/widgets/ticket_table.h"
#include "ui/theme/busy_indicator.h"
#include "ui/theme/fading_line.h"
#include "ui/theme/fitted_picture.h"
#include "ui/theme/flow_layout.h"
#include "ui/theme/icons.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int logoSize = 200;
constexpr int sendIconSize = 22;
constexpr int resultMessageMs = 6000;
constexpr int shortMessageMs = 3000;
const QColor selectedBorder(0xA5, 0xD6, 0xA7);

void styleAmountButton(QPushButton* button, bool selected) {
    QFont font = Theme::bodyFont(22, selected ? QFont::Bold : QFont::Normal);
    button->setFont(font);
    const QColor fill = selected ? Theme::success() : Theme::primary();
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: %1; border: 3px solid %2;"
                       " border-radius: 8px; padding: 10px 18px; }"
                       "QPushButton:hover { background: %3; }"
                       "QPushButton:disabled { background: %4; border-color: %4; }")
            .arg(Theme::css(fill), Theme::css(selected ? selectedBorder : fill),
                 Theme::css(fill.lighter(selected ? 110 : 140)),
                 Theme::css(QColor(0x9E, 0x9E, 0x9E))));
}

QLabel* heading(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    Theme::setTextColour(label, Theme::primary());
    return label;
}

QPushButton* iconButton(const char* name, const QIcon& icon, const QString& tip, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(icon);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    Theme::stylePrimaryIconButton(button, 40);
    return button;
}

} // namespace

MachineScreen::MachineScreen(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("machineScreen"));
    if (auto* machines = ServiceRegistry::find<MachineController>())
        m_machine = machines->selectedMachine().value_or(
            Machine{0, QStringLiteral("Desconocida"), std::nullopt});
    else
        m_machine = Machine{0, QStringLiteral("Error al cargar"), std::nullopt};
    const QString title = QStringLiteral("Máquina ") + QString::number(m_machine.id) +
                          QStringLiteral(" - ") + m_machine.name;
    setAccessibleName(title);
    m_creditBloc = CreditBloc::forMachine(QString::number(m_machine.id));

    _loadPrefs();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(30);
    row->addWidget(buildLeftColumn(), 1);
    row->addWidget(buildRightColumn());

    m_sendSpinner.setInterval(16);
    connect(&m_sendSpinner, &QTimer::timeout, this, [this] {
        m_spinAngle = (m_spinAngle + 6) % 360;
        m_sendButton->setIcon(BusyIndicator::frame(sendIconSize, Qt::white, m_spinAngle));
    });
    connect(m_creditBloc.get(), &BlocBase::stateChanged, this, &MachineScreen::_onCreditState);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        // A message first, so one Esc too many never leaves the screen.
        if (!MessageBar::dismissShown(this))
            _goBack();
    });
    auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    refresh->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refresh, &QShortcut::activated, this, &MachineScreen::_refresh);
    _showCreditArea();
}

void MachineScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Ready for the keypad: the first amount has the focus.
    if (!isAncestorOf(QApplication::focusWidget()))
        _focusAmount(0);
}

void MachineScreen::_focusAmount(int index) {
    if (m_amountButtons.empty())
        return;
    m_focusedAmount = std::clamp(index, 0, int(m_amountButtons.size()) - 1);
    m_amountButtons[std::size_t(m_focusedAmount)]->setFocus(Qt::OtherFocusReason);
}

bool MachineScreen::eventFilter(QObject* watched, QEvent* event) {
    const auto button = std::find(m_amountButtons.begin(), m_amountButtons.end(), watched);
    if (button == m_amountButtons.end() || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int index = int(button - m_amountButtons.begin());
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        _focusAmount(index - 1);
        return true;
    case Qt::Key_Right:
    case Qt::Key_Down:
        _focusAmount(index + 1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Chosen, and the send button is next: a second Enter sends.
        (*button)->click();
        if (m_sendButton->isVisible() && m_sendButton->isEnabled())
            m_sendButton->setFocus(Qt::OtherFocusReason);
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void MachineScreen::_orderTabs() {
    std::vector<QWidget*> chain(m_amountButtons.begin(), m_amountButtons.end());
    chain.insert(chain.end(), {m_sendButton, m_clearButton, m_refreshButton});
    if (m_table)
        chain.push_back(m_table->view());
    chain.push_back(m_backButton);
    for (std::size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void MachineScreen::_goBack() {
    if (auto* screens = ServiceRegistry::find<ScreensController>())
        screens->changeScreen(ScreenTypes::home);
    if (auto* machines = ServiceRegistry::find<MachineController>())
        machines->setSelectedMachine(std::nullopt);
}

void MachineScreen::_loadPrefs() {
    try {
        m_logoPath = SettingsHandler::getLogoPath();
    } catch (const std::exception&) {
        m_logoPath.reset();
    }
    try {
        if (!_ip().isEmpty())
            m_boardMachineId = ConnectionStatusHelper::getMachineIdFromIp(_ip());
    } catch (const std::exception&) {
        m_boardMachineId.reset();
    }
    m_loading = false;
}

QString MachineScreen::_ip() const {
    return m_machine.ipAddr.value_or(QString()).trimmed();
}

QWidget* MachineScreen::buildLeftColumn() {
    auto* left = new QWidget(this);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* title =
        new FadingLine(accessibleName(), Theme::bodyFont(40, QFont::Bold), left, Qt::AlignLeft);
    title->setObjectName(QStringLiteral("machineTitle"));
    Theme::setTextColour(title, Theme::primary());
    column->addWidget(title);

    m_amounts = new QWidget(left);
    m_amounts->setObjectName(QStringLiteral("amountButtons"));
    new FlowLayout(m_amounts, 10, 10);
    column->addWidget(m_amounts);

    m_sendButton = new QPushButton(left);
    m_sendButton->setObjectName(QStringLiteral("sendCreditButton"));
    Theme::stylePrimaryButton(m_sendButton, 24);
    m_sendButton->setIconSize(QSize(sendIconSize, sendIconSize));
    // Enter sends, as Space does.
    m_sendButton->setAutoDefault(true);
    connect(m_sendButton, &QPushButton::clicked, this, [this] {
        if (m_selectedOption)
            _sendCredit(*m_selectedOption);
    });
    column->addWidget(m_sendButton, 0, Qt::AlignLeft);

    auto* actions = new QHBoxLayout();
    actions->addWidget(
        heading(QStringLiteral("Acciones de máquina"), Theme::bodyFont(24, QFont::Bold), left));
    m_clearButton = iconButton("clearErrorsButton", Icons::cleaning(Qt::white),
                               QStringLiteral("Limpiar errores de la máquina"), left);
    connect(m_clearButton, &QAbstractButton::clicked, this,
            [this] { Async::fireAndForget(_clearErrors()); });
    actions->addWidget(m_clearButton);
    actions->addStretch();
    column->addLayout(actions);

    auto* history = new QHBoxLayout();
    history->addWidget(
        heading(QStringLiteral("Historial de últimas transacciones"), Theme::titleFont(30), left));
    m_refreshButton = iconButton("refreshTicketsButton", Icons::refresh(Qt::white),
                                 QStringLiteral("Refrescar transacciones"), left);
    m_refreshButton->setToolTip(QStringLiteral("Refrescar transacciones (F5)"));
    connect(m_refreshButton, &QAbstractButton::clicked, this, &MachineScreen::_refresh);
    history->addWidget(m_refreshButton);
    history->addStretch();
    column->addLayout(history);

    m_tableHolder = new QVBoxLayout();
    m_tableHolder->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_tableHolder, 1);
    _newTicketTable();
    return left;
}

QWidget* MachineScreen::buildRightColumn() {
    auto* right = new QWidget(this);
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);

    m_logo = new FittedPicture(QPixmap(), QSize(logoSize, logoSize), right);
    m_logo->setObjectName(QStringLiteral("machineScreenLogo"));
    m_logo->setMinimumSize(logoSize, logoSize);
    column->addWidget(m_logo, 0, Qt::AlignHCenter);
    m_logoSpinner = new BusyIndicator(logoSize, Theme::primary(), right);
    m_logoSpinner->setAccessibleName(QStringLiteral("Cargando"));
    column->addWidget(m_logoSpinner, 0, Qt::AlignHCenter);
    column->addStretch();

    m_backButton = new QPushButton(QStringLiteral("Atrás"), right);
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_backButton->setToolTip(QStringLiteral("Atrás (Esc)"));
    m_backButton->setAutoDefault(true);
    Theme::stylePrimaryButton(m_backButton, 25);
    MessageBar::markNavigation(m_backButton);
    connect(m_backButton, &QPushButton::clicked, this, &MachineScreen::_goBack);
    column->addWidget(m_backButton);
    _showLogo();
    return right;
}

void MachineScreen::_showLogo() {
    QPixmap logo;
    if (m_logoPath && !m_logoPath->isEmpty() && QFileInfo(*m_logoPath).isFile())
        logo.load(*m_logoPath);
    const bool waiting = logo.isNull() && m_loading;
    // An unreadable file shows the built-in picture, like a missing one.
    if (logo.isNull() && !waiting)
        logo.load(Theme::logoPlaceholderPath());
    m_logo->setPixmap(logo);
    m_logo->setVisible(!waiting);
    m_logoSpinner->setVisible(waiting);
}

bool MachineScreen::_isSending() const {
    return m_creditBloc->stateAs<SendingCredits>() != nullptr;
}

void MachineScreen::_showCreditArea() {
    // The table in force is read on every redraw.
    const std::vector<CreditOption>& options = currentCreditOptions();
    if (options != m_drawnOptions) {
        for (QPushButton* button : m_amountButtons) {
            button->hide();
            button->deleteLater();
        }
        m_amountButtons.clear();
        m_drawnOptions = options;
        for (const CreditOption& option : m_drawnOptions) {
            const QString label = QStringLiteral("$") + QString::number(option.label);
            auto* button = new QPushButton(label, m_amounts);
            button->setObjectName(QStringLiteral("amountButton"));
            button->setAccessibleName(label);
            button->setCursor(Qt::PointingHandCursor);
            connect(button, &QPushButton::clicked, this, [this, option] { _select(option); });
            button->installEventFilter(this);
            m_amounts->layout()->addWidget(button);
            m_amountButtons.push_back(button);
        }
        _orderTabs();
    }

    const bool sending = _isSending();
    for (std::size_t i = 0; i < m_amountButtons.size(); ++i) {
        styleAmountButton(m_amountButtons[i], m_selectedOption == m_drawnOptions[i]);
        m_amountButtons[i]->setEnabled(!sending);
    }

    m_sendButton->setVisible(m_selectedOption.has_value());
    if (m_selectedOption) {
        const QString text =
            QStringLiteral("Enviar Créditos $") + QString::number(m_selectedOption->label);
        m_sendButton->setText(text);
        m_sendButton->setAccessibleName(text);
    }
    m_sendButton->setEnabled(!sending);
    if (sending && !m_sendSpinner.isActive()) {
        m_sendButton->setIcon(BusyIndicator::frame(sendIconSize, Qt::white, m_spinAngle));
        m_sendSpinner.start();
    } else if (!sending) {
        m_sendSpinner.stop();
        m_sendButton->setIcon(Icons::send(Qt::white));
    }
}

void MachineScreen::_select(const CreditOption& option) {
    if (_isSending())
        return;
    m_selectedOption = option;
    _showCreditArea();
}

void MachineScreen::_onCreditState() {
    const CreditState& state = m_creditBloc->state();
    if (const auto* sent = std::get_if<CreditsSent>(&state)) {
        m_selectedOption.reset();
        _showMessage(sent->message, sent->ackReceived ? Theme::success() : Theme::warning(),
                     resultMessageMs);
    } else if (const auto* failed = std::get_if<CreditsError>(&state)) {
        // Only a credit that surely did not arrive keeps its amount armed for
        // another press; one that may have arrived must not be one press
        // from a second credit.
        if (failed->inDoubt)
            m_selectedOption.reset();
        _showMessage(failed->message, failed->inDoubt ? Theme::warning() : Theme::error(),
                     resultMessageMs);
    }
    const bool result =
        std::holds_alternative<CreditsSent>(state) || std::holds_alternative<CreditsError>(state);
    if (result && m_table)
        m_table->reloadAfterCredit();
    const bool focusHere = isAncestorOf(QApplication::focusWidget());
    _showCreditArea();
    // The send took the focus away from the disabled button: it comes back
    // to the send button for another try, else to the amount just used.
    if (result && (focusHere || !QApplication::focusWidget())) {
        if (m_sendButton->isVisible())
            m_sendButton->setFocus(Qt::OtherFocusReason);
        else
            _focusAmount(m_focusedAmount);
    }
}

void MachineScreen::_sendCredit(const CreditOption& option) {
    // Controls are disabled while a send runs; a click already queued is dropped here.
    if (_isSending())
        return;
    try {
        if (option.machineValue < 1 || option.realValue < 1) {
            _showMessage(QStringLiteral("El monto debe ser mayor a 0"), Theme::error(),
                         shortMessageMs);
            return;
        }
        const QString ip = _ip();
        if (ip.isEmpty()) {
            _showMessage(QStringLiteral("IP de máquina no configurada"), Theme::error(),
                         shortMessageMs);
            return;
        }
        std::optional<QString> machineId;
        try {
            machineId = ConnectionStatusHelper::getMachineIdFromIp(ip);
        } catch (const std::exception& error) {
            _showMessage(QStringLiteral("Error al obtener información de keepalive: ") +
                             ErrorInfo::textOf(error),
                         Theme::error(), MessageBar::standardDurationMs);
            return;
        }
        if (!machineId || machineId->isEmpty()) {
            _showMessage(QStringLiteral("No se encontró información de keepalive para esta "
                                        "máquina. Asegúrese de que la máquina esté enviando "
                                        "keepalives."),
                         Theme::error(), 4000);
            return;
        }
        m_creditBloc->add(SendCredits{*machineId, static_cast<double>(option.machineValue),
                                      static_cast<double>(option.realValue), ip, 8080});
    } catch (const std::exception& error) {
        _showMessage(QStringLiteral("Error inesperado al enviar créditos: ") +
                         ErrorInfo::textOf(error),
                     Theme::error(), MessageBar::standardDurationMs);
    }
}

QCoro::Task<void> MachineScreen::_clearErrors() {
    const QPointer<MachineScreen> self(this);
    try {
        const QString ip = _ip();
        if (ip.isEmpty()) {
            _showMessage(QStringLiteral("IP de máquina no configurada"), Theme::error(),
                         shortMessageMs);
            co_return;
        }
        if (!m_boardMachineId || m_boardMachineId->isEmpty()) {
            try {
                m_boardMachineId = ConnectionStatusHelper::getMachineIdFromIp(ip);
                if (m_table)
                    m_table->setMachineId(m_boardMachineId);
            } catch (const std::exception& error) {
                _showMessage(QStringLiteral("No se pudo obtener machineId: ") +
                                 ErrorInfo::textOf(error),
                             Theme::error(), shortMessageMs);
                co_return;
            }
        }
        if (!m_boardMachineId || m_boardMachineId->isEmpty()) {
            _showMessage(QStringLiteral("MachineId no disponible para esta máquina"),
                         Theme::error(), shortMessageMs);
            co_return;
        }
        // One command at a time from this screen.
        m_clearButton->setEnabled(false);
        const CreditSendingResult result =
            co_await CreditSendingService::sendDiagSwitchOff(*m_boardMachineId, ip);
        if (!self)
            co_return;
        m_clearButton->setEnabled(true);
        _showMessage(result.message, result.success ? Theme::success() : Theme::error(),
                     shortMessageMs);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        m_clearButton->setEnabled(true);
        _showMessage(QStringLiteral("Error al limpiar errores: ") + ErrorInfo::textOf(error),
                     Theme::error(), shortMessageMs);
    }
}

void MachineScreen::_refresh() {
    ++m_refreshCounter;
    _newTicketTable();
    _showMessage(QStringLiteral("Transacciones refrescadas"), Theme::primary(), 1000);
}

void MachineScreen::_newTicketTable() {
    // A fresh table loads anew when it is shown.
    if (m_table) {
        m_table->hide();
        m_table->deleteLater();
    }
    m_table = new TicketTable({.isReport = false, .machineId = m_boardMachineId}, this);
    m_table->setObjectName(QStringLiteral("tickets-") + QString::number(m_refreshCounter));
    m_tableHolder->addWidget(m_table);
    if (m_backButton)
        _orderTabs();
}

void MachineScreen::_showMessage(const QString& text, const QColor& colour, int durationMs) {
    MessageBar::showMessage(this, text, colour, durationMs, MessageBar::Style::Floating);
}
