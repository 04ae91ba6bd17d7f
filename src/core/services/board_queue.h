#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>

// One request at a time to each board, whoever asks: a send that finds its
// board busy waits for its turn instead of reaching the board beside another.
class BoardQueue : public QObject {
    Q_OBJECT
public:
    // Held while the requests of one operation go out; the next waiter goes
    // on when it is released.
    class Turn {
    public:
        Turn() = default;
        Turn(BoardQueue* queue, QString board);
        Turn(Turn&& other) noexcept;
        Turn& operator=(Turn&& other) noexcept;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn();

    private:
        void release();
        // A queue freed with its run (the registry cleared) is not released into.
        QPointer<BoardQueue> m_queue;
        QString m_board;
    };

    // Told true when the board is busy and the caller waits, then false when
    // its turn has come.
    using Notice = std::function<void(bool waiting)>;

    explicit BoardQueue(QObject* parent = nullptr);

    QCoro::Task<Turn> take(QString board, Notice notice = {});
    bool isBusy(const QString& board) const;

signals:
    void released(const QString& board);

private:
    static QString keyOf(const QString& board);
    QSet<QString> m_busy;
};
