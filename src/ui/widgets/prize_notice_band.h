#pragma once

#include "core/models/incoming_win.h"
#include "core/models/machine.h"
#include "core/platform/json.h"
#include "core/platform/one_at_a_time.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFrame>
#include <array>
#include <deque>
#include <optional>
#include <vector>

class QPushButton;

// The notices of the prizes machines report, a band between the top bar and
// the screen, so a customer walking to the counter with a ticket is expected:
// "Premio de $250.00 en Máquina 3 Ruleta", one per prize, newest first. Past
// three, the older ones fold into one line. Opening a notice (a click, Enter,
// or F2 for the newest) opens its machine with the prize chosen; a notice
// goes when opened, dismissed, or when its prize is paid anywhere. Screen
// readers hear each new notice; it also sounds when the setting says so.
class PrizeNoticeBand : public QFrame {
    Q_OBJECT
public:
    static constexpr int shownRows = 3;
    // Older notices than these go: the cards still show every prize owed.
    static constexpr std::size_t keptNotices = 500;

    struct Notice {
        qint64 winId = 0;
        QString boardId;
        Money amount;
        // The configured machine of the board, once known.
        std::optional<Machine> machine;
    };

    explicit PrizeNoticeBand(QWidget* parent = nullptr);

    // Newest first.
    const std::deque<Notice>& notices() const { return m_notices; }
    // "Premio de $250.00 en Máquina 3 Ruleta"; "Máquina 7" for a board no
    // configured machine answers to.
    static QString noticeText(const Notice& notice);
    // "5 premios más por $1,250.00".
    static QString foldedText(std::size_t count, Money total);
    void openNewest();

signals:
    void prizeChosen(const Machine& machine, qint64 winId);
    // The folded line, or a prize of a board no machine answers to: the home
    // screen's cards show where prizes wait.
    void machinesChosen();

private:
    struct Row {
        QWidget* row = nullptr;
        QPushButton* open = nullptr;
        QPushButton* dismiss = nullptr;
    };

    Row buildRow(int index);
    void _add(const IncomingWin& win);
    void _remove(qint64 winId);
    void _open(int row);
    void _dismiss(int row);
    void _redraw();
    void _sound();
    QCoro::Task<void> _readBoards();
    std::optional<Machine> _machineOf(const QString& boardId) const;
    bool _folds() const { return m_notices.size() > std::size_t(shownRows); }

    std::deque<Notice> m_notices;
    std::array<Row, shownRows> m_rows;
    // Which configured machine each board is: its keep-alive's address.
    std::vector<Json> m_keepAlives;
    std::vector<Machine> m_machines;
    OneAtATime m_boardReads;
    QElapsedTimer m_lastSound;
};
