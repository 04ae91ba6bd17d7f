#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QString>
#include <chrono>

// A POST sent from a chosen local address. A board reports from its own
// address, which the program reads as the machine's IP.
class RawHttpPost {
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
};
