/*
 * Keeps a per-machine cache of figures current and signals when it changes. Credit and win change
 * notifications, and the day-turn timer, all go through _gather, which starts a single-shot timer
 * whose timeout launches _read. _read runs one read at a time and loops while more reads were
 * asked for during it. It replaces the cache and emits figuresChanged only when the result
 * differs, and then re-arms the day-turn timer.
 */
#include "core/services/machine_figures_watch.h"

#include "core/platform/async.h"
#include "core/platform/clock.h"
#include "core/platform/logger.h"
#include "core/services/transaction_updates.h"

#include <QPointer>

namespace {

Logger& figuresWatchLogger() {
    return Logger::get(QStringLiteral("MachineFiguresWatch"));
}

} // namespace

MachineFiguresWatch::MachineFiguresWatch(QObject* parent)
    : QObject(parent) {
    m_gather.setSingleShot(true);
    m_gather.setInterval(gatherTime);
    // Fired and forgotten: _read itself guards against overlapping reads and against this object
    // being destroyed while it waits.
    connect(&m_gather, &QTimer::timeout, this, [this] { Async::fireAndForget(_read()); });
    m_dayTurn.setSingleShot(true);
    connect(&m_dayTurn, &QTimer::timeout, this, &MachineFiguresWatch::_gather);
    TransactionUpdates& updates = TransactionUpdates::instance();
    connect(&updates, &TransactionUpdates::creditsChanged, this, &MachineFiguresWatch::_gather);
    connect(&updates, &TransactionUpdates::winsChanged, this, &MachineFiguresWatch::_gather);
}

void MachineFiguresWatch::setMachineIds(std::vector<QString> machineIds) {
    // The same ids skip the read only once figures exist; with an empty cache (first call, failed
    // reads, or no ids) the read runs again.
    if (machineIds == m_machineIds && !m_figures.empty())
        return;
    m_machineIds = std::move(machineIds);
    // Reads directly rather than through the gather timer, so new ids show at once.
    Async::fireAndForget(_read());
}

MachineFigures MachineFiguresWatch::figuresOf(const QString& machineId) const {
    const auto found = m_figures.find(machineId);
    return found != m_figures.end() ? found->second : MachineFigures{};
}

void MachineFiguresWatch::_gather() {
    // Not restarted by later changes: a steady stream still shows every tenth
    // of a second.
    if (!m_gather.isActive())
        m_gather.start();
}

void MachineFiguresWatch::_scheduleDayTurn() {
    const QDateTime now = Clock::now();
    // At 23:59:00 midnight is 60000 ms away, so the timer is set to 61000 ms.
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0));
    // A little after, so the read lands on the new day.
    m_dayTurn.start(std::chrono::milliseconds(now.msecsTo(midnight) + 1000));
}

QCoro::Task<void> MachineFiguresWatch::_read() {
    // Returns when a read is already running; the loop below repeats while m_reads.again() reports
    // a request made meanwhile.
    if (!m_reads.start())
        co_return;
    const QPointer<MachineFiguresWatch> self(this);
    do {
        // The ids are copied on each pass, so ids set during a read are used by the next pass.
        std::vector<QString> machineIds = m_machineIds;
        MachineFiguresService::FiguresByMachine figures;
        bool read = true;
        try {
            auto task =
                MachineFiguresService::readFigures(std::move(machineIds), Clock::now().date());
            figures = co_await std::move(task);
        } catch (const std::exception& error) {
            read = false;
            figuresWatchLogger().warning(
                QStringLiteral("Error al leer las cifras de las máquinas: ") +
                    ErrorInfo::textOf(error),
                ErrorInfo::from(error));
        }
        // The object may have been destroyed while suspended, and touching its members then would
        // be invalid.
        if (!self)
            co_return;
        // A failed read keeps the old figures and emits nothing.
        if (read && figures != m_figures) {
            m_figures = std::move(figures);
            emit figuresChanged();
        }
    } while (m_reads.again());
    // start restarts the single-shot timer, so only one day-turn read is ever pending.
    _scheduleDayTurn();
}
