// Thirty machines each reporting a prize every second to the program's
// server while the counter's home screen shows their cards: the longest
// event the event-loop thread handled (the longest the window froze), and
// how long a stored prize takes to show in its card's badge.
//
//   prize_burst_bench [seconds]      (default 60; 600 is the ten minutes of a
//                                     busy afternoon)

#include "bench_home.h"
#include "timed_application.h"

#include "core/controllers/hidden_access_controller.h"
#include "core/controllers/machine_controller.h"
#include "core/controllers/screens_controller.h"
#include "core/platform/async.h"
#include "core/platform/deployment.h"
#include "core/platform/service_registry.h"
#include "core/services/database_service.h"
#include "core/services/http_server_service.h"
#include "core/services/machine_figures_watch.h"
#include "core/services/transaction_updates.h"
#include "core/utils/settings_handler.h"
#include "simulators/board_simulator.h"
#include "ui/screens/root_screen.h"
#include "ui/screens/widgets/machine_card.h"
#include "ui/theme/theme.h"
#include "ui/widgets/prize_notice_band.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>
#include <vector>

namespace {

using App = TimedApplicationOf<QApplication>;

constexpr int machineCount = 30;
const QString token = QStringLiteral("bench-token");

// Pumps the event loop, waiting up to 5 ms a turn, until done() is true. It returns false once
// more than limitMs has passed. done() is checked before the limit, so a condition met late still
// counts as success. The limit is only checked between turns, so one long event can overrun it.
bool runUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Keeps the event loop running for ms milliseconds. The extra second on the limit is only a
// backstop, since the condition itself turns true at ms.
void runFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    runUntil([&] { return timer.elapsed() >= ms; }, ms + 1000);
}

// Nearest-rank percentile on a sorted copy: the index is floor(share × n), clamped to n − 1. With
// n = 10, share 0.5 gives index 5, 0.95 gives index 9, and 1.0 gives the largest value. An empty
// list gives 0.
double percentile(std::vector<double> values, double share) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(share * double(values.size())))];
}

// The boards, on a thread of their own as real boards are peers: they report
// a prize in turn, thirty a second in all.
class PrizeRain : public QObject {
public:
    // Board ids run "1" to "30", all with the deployment's token. Each board is a child of this
    // object, so it lives on the same thread. A board whose start() fails is left out, so boards,
    // and the machines built from it in main, can be fewer than machineCount.
    void startBoards(quint16 serverPort) {
        for (int i = 0; i < machineCount; ++i) {
            BoardSimulator::Options options(QString::number(i + 1), token);
            options.serverPort = serverPort;
            auto* board = new BoardSimulator(options, this);
            if (board->start())
                boards.push_back(board);
        }
        // Round robin over the boards: the board comes from m_next before the increment, the
        // amount from it after. The first tick sends 11 from board 0, and amounts stay within 10
        // to 99. sent counts prizes handed off, not prizes received.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            BoardSimulator* board = boards[m_next++ % boards.size()];
            Async::fireAndForget(board->sendWin(double(10 + m_next % 90)));
            ++sent;
        });
    }
    // One keep-alive per board; main waits until the database holds one for every machine.
    void sendKeepAlives() {
        for (BoardSimulator* board : boards)
            Async::fireAndForget(board->sendKeepAlive());
    }
    // Integer interval: 1000 / 30 is 33 ms, so slightly over thirty prizes a second.
    void start() { m_timer.start(1000 / machineCount); }
    void stop() { m_timer.stop(); }

    // main reads this only after a blocking call into this thread has returned, so the boards are
    // already in place.
    std::vector<BoardSimulator*> boards;
    // Atomic because it is incremented on the boards' thread and read by main.
    std::atomic<int> sent{0};

private:
    // A child, so that it moves to the boards' thread with them.
    QTimer m_timer{this};
    std::size_t m_next = 0;
};

// From each prize's storing to the moment its card's badge counts it.
class CardDelays {
public:
    // Queues the time a prize for this machine was stored; queues are matched oldest first.
    void stored(const QString& machineId) { m_stored[machineId].push_back(m_clock.elapsed()); }
    // Runs on every figures change. For each card tied to a board, it matches growth of the card's
    // unpaid count to stored prizes still waiting. For example, if seen is 3, the unpaid count is
    // 5 and two times are waiting, two delays are recorded and seen becomes 5. Cards without a
    // board id are skipped.
    void cardsShown(const std::vector<MachineCard*>& cards) {
        for (MachineCard* card : cards) {
            if (!card->boardMachineId())
                continue;
            std::deque<qint64>& waiting = m_stored[*card->boardMachineId()];
            // Per machine, how many stored prizes a card has already been credited with.
            int& seen = m_seen[*card->boardMachineId()];
            while (seen < card->figures().unpaidCount && !waiting.empty()) {
                delays.push_back(double(m_clock.elapsed() - waiting.front()));
                waiting.pop_front();
                ++seen;
            }
        }
    }
    // One clock for both storing and showing, so the differences are delays in milliseconds.
    CardDelays() { m_clock.start(); }

    std::vector<double> delays;

private:
    QElapsedTimer m_clock;
    QHash<QString, std::deque<qint64>> m_stored;
    QHash<QString, int> m_seen;
};

} // namespace

int main(int argc, char** argv) {
    BenchHome home;
    App app(argc, argv);
    BenchHome::identify();
    Theme::install(app);
    // A non-number or zero becomes 1 second, never 0.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    Deployment::setValuesForTests({{Deployment::machineLinkToken, token}});
    // Port 0 lets the system pick a free port; the real one is read back through serverPort().
    HttpServerService::setPortForTests(0);
    bool started = false;
    // The flag is passed as a coroutine parameter, not a capture. Parameters are kept in the
    // coroutine frame, while captures would die with the temporary lambda after its first
    // suspension.
    Async::fireAndForget([](bool* done) -> QCoro::Task<void> {
        co_await HttpServerService::start();
        *done = true;
    }(&started));
    if (!runUntil([&] { return started && HttpServerService::serverPort() != 0; }, 10000)) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }

    QThread boardsThread;
    boardsThread.start();
    PrizeRain rain;
    // Moving rain also moves its children, the timer and later the boards, onto boardsThread.
    rain.moveToThread(&boardsThread);
    const quint16 port = HttpServerService::serverPort();
    // Blocking, so rain.boards is complete before main reads it below.
    QMetaObject::invokeMethod(
        &rain, [&] { rain.startBoards(port); }, Qt::BlockingQueuedConnection);
    std::vector<Machine> machines;
    // Machine ids i + 1 match the board ids, paired with each board's address.
    for (std::size_t i = 0; i < rain.boards.size(); ++i)
        machines.push_back({qint64(i + 1), QStringLiteral("Máquina de prueba %1").arg(i + 1),
                            rain.boards[i]->ip()});
    SettingsHandler::setMachines(machines);
    // Queued without blocking; the wait below allows up to 10 s, and its result is ignored.
    QMetaObject::invokeMethod(&rain, [&] { rain.sendKeepAlives(); });
    runUntil([&] { return DatabaseService::getAllKeepAlives().size() == machines.size(); }, 10000);

    // The controllers are registered before RootScreen is constructed.
    ServiceRegistry::registerInstance(std::make_shared<ScreensController>());
    ServiceRegistry::registerInstance(std::make_shared<MachineController>());
    ServiceRegistry::registerInstance(std::make_shared<HiddenAccessController>());
    QWidget window;
    window.resize(1366, 768);
    auto* root = new RootScreen(&window);
    root->resize(window.size());
    window.show();
    std::vector<MachineCard*> cards;
    // Waits for one card per machine, each tied to a board, so cardsShown sees every card.
    runUntil(
        [&] {
            const auto found = root->findChildren<MachineCard*>();
            cards.assign(found.begin(), found.end());
            return cards.size() == machines.size() &&
                   std::all_of(cards.begin(), cards.end(),
                               [](MachineCard* card) { return card->boardMachineId(); });
        },
        10000);

    CardDelays delays;
    int stored = 0;
    // Counts prizes as they are stored and queues each one's storing time for its machine.
    QObject::connect(&TransactionUpdates::instance(), &TransactionUpdates::winArrived,
                     [&](const IncomingWin& win) {
                         ++stored;
                         delays.stored(win.machineId);
                     });
    auto* watch = root->findChild<MachineFiguresWatch*>();
    QObject::connect(watch, &MachineFiguresWatch::figuresChanged,
                     [&] { delays.cardsShown(cards); });

    // What setting up cost is not the burst's.
    runFor(500);
    // Resetting after the settle period keeps the slowest setup event out of the figures.
    app.longestEventNs = 0;
    app.longestEventCpuNs = 0;
    QMetaObject::invokeMethod(&rain, [&] { rain.start(); });
    runFor(seconds * 1000);
    // Blocking, so no new prizes are sent after this returns.
    QMetaObject::invokeMethod(
        &rain, [&] { rain.stop(); }, Qt::BlockingQueuedConnection);
    // Up to 5 s for every stored prize to reach its card; stored can still grow while prizes sent
    // before the stop arrive.
    runUntil([&] { return int(delays.delays.size()) >= stored; }, 5000);

    const auto* band = root->prizeNotices();
    int shownRows = 0;
    // isVisibleTo(band) counts rows as visible relative to the band, and each true adds one.
    for (int row = 0; row < PrizeNoticeBand::shownRows; ++row)
        shownRows += band->findChild<QWidget*>(QStringLiteral("prizeNoticeOpen%1").arg(row))
                         ->isVisibleTo(band);
    std::printf("%d machines, %d s: %d prizes sent, %d stored, %zu shown on their cards\n",
                int(machines.size()), seconds, rain.sent.load(), stored, delays.delays.size());
    std::printf("%-48s %9.1f ms   %s\n", "longest event (wall)", double(app.longestEventNs) / 1e6,
                "target < 50 ms");
    std::printf("%-48s %9.1f ms\n", "longest event (thread CPU)",
                double(app.longestEventCpuNs) / 1e6);
    std::printf("%-48s %9.1f ms\n", "card update delay, median", percentile(delays.delays, 0.5));
    std::printf("%-48s %9.1f ms\n", "card update delay, 95th percentile",
                percentile(delays.delays, 0.95));
    std::printf("%-48s %9.1f ms\n", "card update delay, longest", percentile(delays.delays, 1.0));
    std::printf("notices kept %zu, lines shown %d (of at most %d)\n", band->notices().size(),
                shownRows, PrizeNoticeBand::shownRows);
    // Needed because _Exit below does not flush stdio buffers.
    std::fflush(stdout);

    // The boards are deleted on their own thread, and main waits for it.
    QMetaObject::invokeMethod(
        &rain,
        [&] {
            qDeleteAll(rain.boards);
            rain.boards.clear();
        },
        Qt::BlockingQueuedConnection);
    boardsThread.quit();
    boardsThread.wait();
    // Ends without running destructors for the window, the application or the registry.
    std::_Exit(0);
}
