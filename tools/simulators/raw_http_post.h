#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>

// A POST sent from a chosen local address. A board reports from its own
// address, which the program reads as the machine's IP; QNetworkAccessManager
// cannot choose the source address, so this writes HTTP/1.1 by hand.
class RawHttpPost : public QObject {
    Q_OBJECT
public:
    struct Answer {
        // 0 when no answer came.
        int status = 0;
        QByteArray body;
        QString error;
    };

    static QCoro::Task<Answer> send(QHostAddress source, QString host, quint16 port,
                                    QByteArray path, QByteArray authorization, QByteArray body,
                                    std::chrono::milliseconds limit);

signals:
    void finished();

private:
    RawHttpPost() = default;
    void onReadyRead();
    void finish(const QString& error = {});

    QTcpSocket m_socket;
    QTimer m_limit;
    QByteArray m_buffer;
    Answer m_answer;
    bool m_done = false;
};
