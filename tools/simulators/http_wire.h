#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// Just enough HTTP/1.1 for the simulated peers: one message with a
// Content-Length body at a time, answered and then closed.
namespace HttpWire {

struct Message {
    // "POST /api/v1/credit HTTP/1.1" or "HTTP/1.1 200 OK".
    QByteArray startLine;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Case-insensitive; empty when absent.
    QByteArray header(const QByteArray& name) const;
};

enum class Parse { Incomplete, Complete, Malformed };

// Larger messages are refused rather than buffered without end.
constexpr qsizetype maxMessageSize = 1 << 20;

// Takes one complete message off the front of the buffer.
Parse take(QByteArray& buffer, Message& message);

QByteArray request(const QByteArray& method, const QByteArray& host, const QByteArray& path,
                   const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& body);
QByteArray response(int status, const QByteArray& body,
                    const QByteArray& contentType = "application/json");

} // namespace HttpWire
