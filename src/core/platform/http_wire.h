#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// Just enough HTTP/1.1 for one request per connection: the program's own
// client and the simulated peers write and read messages with it.
namespace HttpWire {

struct Message {
    // "POST /api/v1/credit HTTP/1.1" or "HTTP/1.1 200 OK".
    QByteArray startLine;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Case-insensitive; empty when absent.
    QByteArray header(const QByteArray& name) const;
    // The status of an answer's start line; 0 when it is not one.
    int status() const;
};

enum class Parse { Incomplete, Complete, Malformed };

// Larger requests are refused rather than buffered without end.
constexpr qsizetype maxMessageSize = 1 << 20;
// An answer's header block; its body may be far larger (an installer).
constexpr qsizetype maxHeaderSize = 64 * 1024;
constexpr qsizetype maxAnswerBodySize = qsizetype(1) << 30;

// Takes one complete request (a Content-Length body) off the front of the buffer.
Parse take(QByteArray& buffer, Message& message);

// Takes one complete answer off the front of the buffer: a Content-Length
// body, a chunked body, or, without either, everything up to the close
// (peerClosed says the peer has closed). bodyless: the answer to a HEAD.
Parse takeAnswer(QByteArray& buffer, Message& message, bool peerClosed, bool bodyless = false);

// Host is "name" or "name:port". Content-Length is sent for every body and
// for every method but GET and HEAD; the connection closes after the answer.
QByteArray request(const QByteArray& method, const QByteArray& host, const QByteArray& path,
                   const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& body);
QByteArray response(int status, const QByteArray& body,
                    const QByteArray& contentType = "application/json");

} // namespace HttpWire
