/*
 * Keeps a newest-first deque of prize notices fed by transaction updates and draws them into three
 * rows built once; when there are more than three, the third row folds that notice and every older
 * one. A win pushes to the front, is trimmed to the kept limit, announced and sounded; a payment
 * removes its notice by win id. Board keep-alives and configured machines are reread
 * asynchronously, one read at a time, to resolve each notice's board to a machine. Every change to
 * the deque ends in _redraw, which alone sets the rows' text and the band's visibility.
 */
#include "ui/widgets/prize_notice_band.h"

#include "core/platform/async.h"
#include "core/services/database_service.h"
#include "core/services/machine_updates.h"
#include "core/services/transaction_updates.h"
#include "core/utils/machine_alias.h"
#include "core/utils/settings_handler.h"
#include "ui/theme/alert_role.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Many prizes at once sound once.
constexpr qint64 soundGapMs = 1000;

// Without a resolved machine the board id stands in; with one, the configured number, then the
// trimmed name if any. Example: id 3 named " Ruleta " gives "Máquina 3 Ruleta"; an empty name
// gives "Máquina 3".
QString machineLabel(const PrizeNoticeBand::Notice& notice) {
    if (!notice.machine)
        return QStringLiteral("Máquina ") + notice.boardId;
    const QString name = notice.machine->name.trimmed();
    const QString number = QStringLiteral("Máquina ") + QString::number(notice.machine->id);
    return name.isEmpty() ? number : number + QLatin1Char(' ') + name;
}

} // namespace

PrizeNoticeBand::PrizeNoticeBand(QWidget* parent)
    : QFrame(parent) {
    AlertRole::mark(this);
    setObjectName(QStringLiteral("prizeNoticeBand"));
    setAccessibleName(QStringLiteral("Premios reportados"));
    Theme::fillBackground(this, QColor(0xFF, 0xF3, 0xE0));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 4, 16, 4);
    column->setSpacing(0);
    // The rows are built once and reused; _redraw only changes their text and visibility, so each
    // button's captured index keeps meaning "the notice in this row".
    for (int index = 0; index < shownRows; ++index) {
        m_rows[std::size_t(index)] = buildRow(index);
        column->addWidget(m_rows[std::size_t(index)].row);
    }
    // Starts hidden; _redraw shows the band once a notice exists.
    hide();

    connect(&TransactionUpdates::instance(), &TransactionUpdates::winArrived, this,
            &PrizeNoticeBand::_add);
    connect(&TransactionUpdates::instance(), &TransactionUpdates::winPaid, this,
            &PrizeNoticeBand::_remove);
    MachineUpdates& boards = MachineUpdates::instance();
    // Either change can alter which board answers to which machine, so both reread the boards;
    // _readBoards keeps the reads from overlapping.
    connect(&boards, &MachineUpdates::keepAliveChanged, this,
            [this] { Async::fireAndForget(_readBoards()); });
    connect(&boards, &MachineUpdates::machinesChanged, this,
            [this] { Async::fireAndForget(_readBoards()); });
    // First read, so notices arriving early get their machines once it finishes.
    Async::fireAndForget(_readBoards());
}

PrizeNoticeBand::Row PrizeNoticeBand::buildRow(int index) {
    Row row;
    row.row = new QWidget(this);
    auto* line = new QHBoxLayout(row.row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    row.open = new QPushButton(Icons::trophy(Theme::warningText()), QString(), row.row);
    row.open->setObjectName(QStringLiteral("prizeNoticeOpen%1").arg(index));
    row.open->setIconSize(QSize(22, 22));
    Theme::styleTextButton(row.open, 18, Theme::warningText());
    QFont bold = row.open->font();
    bold.setBold(true);
    row.open->setFont(bold);
    row.open->setFocusPolicy(Qt::TabFocus);
    // The row index is captured, not a notice: a click acts on whatever notice that row shows at
    // that moment.
    connect(row.open, &QPushButton::clicked, this, [this, index] { _open(index); });
    line->addWidget(row.open, 0, Qt::AlignLeft);
    line->addStretch();
    row.dismiss = new QPushButton(row.row);
    row.dismiss->setObjectName(QStringLiteral("prizeNoticeDismiss%1").arg(index));
    row.dismiss->setIcon(Icons::close(Theme::warningText()));
    row.dismiss->setToolTip(QStringLiteral("Descartar aviso"));
    row.dismiss->setAccessibleName(QStringLiteral("Descartar aviso"));
    row.dismiss->setFocusPolicy(Qt::TabFocus);
    Theme::styleTextButton(row.dismiss, 16, Theme::warningText());
    connect(row.dismiss, &QPushButton::clicked, this, [this, index] { _dismiss(index); });
    line->addWidget(row.dismiss);
    return row;
}

QString PrizeNoticeBand::noticeText(const Notice& notice) {
    return QStringLiteral("Premio de %1 en %2").arg(notice.amount.text(), machineLabel(notice));
}

QString PrizeNoticeBand::foldedText(std::size_t count, Money total) {
    return QStringLiteral("%1 %2 por %3")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("premio más") : QStringLiteral("premios más"),
             total.text());
}

void PrizeNoticeBand::_add(const IncomingWin& win) {
    // The machine is resolved from the boards of the last read and stays empty until a later read
    // resolves it.
    m_notices.push_front(Notice{win.winId, win.machineId, win.amount, _machineOf(win.machineId)});
    // Caps the deque at keptNotices by dropping the oldest, which is at the back.
    if (m_notices.size() > keptNotices)
        m_notices.pop_back();
    _redraw();
    // Read out at once: the newest notice by its own words.
    setAccessibleName(noticeText(m_notices.front()));
    AlertRole::announce(this);
    _sound();
}

void PrizeNoticeBand::_sound() {
    // A settings read that throws counts as sound off.
    try {
        if (!SettingsHandler::getPrizeSound())
            return;
    } catch (const std::exception&) {
        return;
    }
    // An invalid timer means nothing has sounded yet. Within a second of the last beep nothing
    // sounds, so ten wins arriving together beep once; the timer restarts only when a beep is
    // made.
    if (m_lastSound.isValid() && m_lastSound.elapsed() < soundGapMs)
        return;
    m_lastSound.start();
    QApplication::beep();
}

void PrizeNoticeBand::_remove(qint64 winId) {
    // Matched by win id; a payment for a win whose notice was already opened, dismissed or trimmed
    // is ignored.
    const auto paid = std::find_if(m_notices.begin(), m_notices.end(),
                                   [winId](const Notice& notice) { return notice.winId == winId; });
    if (paid == m_notices.end())
        return;
    m_notices.erase(paid);
    _redraw();
}

void PrizeNoticeBand::openNewest() {
    if (!m_notices.empty())
        _open(0);
}

void PrizeNoticeBand::_open(int row) {
    // With more than three notices the last row is the folded line: it only asks for the machines
    // view and keeps every notice.
    if (_folds() && row == shownRows - 1) {
        emit machinesChosen();
        return;
    }
    // A row without a notice does nothing.
    if (row >= int(m_notices.size()))
        return;
    // Copied before the erase, which would invalidate a reference into the deque.
    const Notice notice = m_notices[std::size_t(row)];
    m_notices.erase(m_notices.begin() + row);
    _redraw();
    // Its board may have reported from a new address since.
    const std::optional<Machine> machine =
        notice.machine ? notice.machine : _machineOf(notice.boardId);
    if (machine)
        emit prizeChosen(*machine, notice.winId);
    else
        emit machinesChosen();
}

// Dismissing the folded line drops that row's notice and every older one, leaving the two newest;
// any other row drops only its own notice.
void PrizeNoticeBand::_dismiss(int row) {
    if (_folds() && row == shownRows - 1)
        m_notices.erase(m_notices.begin() + row, m_notices.end());
    else if (row < int(m_notices.size()))
        m_notices.erase(m_notices.begin() + row);
    _redraw();
}

void PrizeNoticeBand::_redraw() {
    const bool folds = _folds();
    for (int index = 0; index < shownRows; ++index) {
        const Row& row = m_rows[std::size_t(index)];
        const bool shown = index < int(m_notices.size());
        row.row->setVisible(shown);
        if (!shown)
            continue;
        QString text;
        if (folds && index == shownRows - 1) {
            // Sums the amount of the folded row's notice and all older ones. Example: five notices
            // give a count of 5 - 2 = 3, the sum of notices 2, 3 and 4.
            Money rest;
            for (std::size_t older = std::size_t(index); older < m_notices.size(); ++older)
                rest += m_notices[older].amount;
            text = foldedText(m_notices.size() - std::size_t(index), rest);
            row.open->setToolTip(QStringLiteral("Ver las máquinas"));
        } else {
            text = noticeText(m_notices[std::size_t(index)]);
            // Only the newest row mentions F2, the key that openNewest serves.
            row.open->setToolTip(index == 0 ? QStringLiteral("Abrir la máquina para pagar (F2)")
                                            : QStringLiteral("Abrir la máquina para pagar"));
        }
        row.open->setText(text);
        row.open->setAccessibleName(text);
    }
    // The band hides once the last notice is gone.
    setVisible(!m_notices.empty());
}

std::optional<Machine> PrizeNoticeBand::_machineOf(const QString& boardId) const {
    // A board resolves in two steps: its keep-alive gives an address, and the address gives the
    // configured machine owning it; either step may find nothing.
    const std::optional<QString> address = MachineAlias::addressOf(boardId, m_keepAlives);
    return address ? MachineAlias::ownerOf(*address, m_machines) : std::nullopt;
}

// The boards' addresses off the event loop, again whenever a board reports
// a new one or the machines are saved; notices still without a machine get
// theirs.
QCoro::Task<void> PrizeNoticeBand::_readBoards() {
    // Only one read runs at a time: when start() refuses, this call ends at once, and the running
    // read loops again while m_boardReads.again() holds.
    if (!m_boardReads.start())
        co_return;
    // The band may be destroyed during the await, so the guarded pointer is checked before any
    // member is touched.
    const QPointer<PrizeNoticeBand> self(this);
    do {
        std::vector<Json> keepAlives;
        try {
            keepAlives = co_await DatabaseService::readAllKeepAlives();
        } catch (const std::exception&) {
            // The notices name the board's own number meanwhile.
        }
        if (!self)
            co_return;
        // After a failed read the list is empty, so no board resolves and notices show their board
        // ids.
        m_keepAlives = std::move(keepAlives);
        try {
            m_machines = SettingsHandler::getMachines();
        } catch (const std::exception&) {
            // Settings that throw leave no machines, so no board resolves.
            m_machines.clear();
        }
        // Every notice is resolved again, so a notice already named follows its board to a new
        // address or loses a machine that no longer owns it.
        for (Notice& notice : m_notices)
            notice.machine = _machineOf(notice.boardId);
        _redraw();
    } while (m_boardReads.again());
}
