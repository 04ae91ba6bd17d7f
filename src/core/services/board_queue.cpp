/*
 * Lets one request at a time reach each board. take waits while the board's key is in m_busy, then
 * inserts it and hands back a Turn. The Turn removes the key and emits released when it is
 * destroyed or assigned over. Keys are names with surrounding spaces trimmed, so " A" and "A"
 * share a queue. Turn is move-only, so one holder releases each key.
 */
#include "core/services/board_queue.h"

#include <QCoro/QCoroSignal>
#include <utility>

BoardQueue::Turn::Turn(BoardQueue* queue, QString board)
    : m_queue(queue)
    , m_board(std::move(board)) {}

// The moved-from Turn loses its queue, so its destructor releases nothing.
BoardQueue::Turn::Turn(Turn&& other) noexcept
    : m_queue(std::exchange(other.m_queue, nullptr))
    , m_board(std::move(other.m_board)) {}

BoardQueue::Turn& BoardQueue::Turn::operator=(Turn&& other) noexcept {
    if (this != &other) {
        // The turn held before is given up before this one takes over another's.
        release();
        m_queue = std::exchange(other.m_queue, nullptr);
        m_board = std::move(other.m_board);
    }
    return *this;
}

BoardQueue::Turn::~Turn() {
    release();
}

void BoardQueue::Turn::release() {
    // The exchange makes release act once; a null QPointer, left by a destroyed queue, ends it
    // here.
    BoardQueue* queue = std::exchange(m_queue, nullptr);
    if (!queue)
        return;
    queue->m_busy.remove(m_board);
    emit queue->released(m_board);
}

BoardQueue::BoardQueue(QObject* parent)
    : QObject(parent) {}

QString BoardQueue::keyOf(const QString& board) {
    return board.trimmed();
}

bool BoardQueue::isBusy(const QString& board) const {
    return m_busy.contains(keyOf(board));
}

QCoro::Task<BoardQueue::Turn> BoardQueue::take(QString board, Notice notice) {
    const QString key = keyOf(board);
    bool waited = false;
    // Every waiter wakes on a release; the first to run takes the turn and
    // the others wait again, in the order they started waiting.
    while (m_busy.contains(key)) {
        // The notice says true once, on the first wait, and false only if the caller waited.
        if (!waited && notice)
            notice(true);
        waited = true;
        // After a wake-up the loop tests again, since another waiter may have taken the board
        // first.
        co_await qCoro(this, &BoardQueue::released);
    }
    m_busy.insert(key);
    if (waited && notice)
        notice(false);
    co_return Turn(this, key);
}
