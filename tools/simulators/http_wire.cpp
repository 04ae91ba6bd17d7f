/*
 * Reads and writes single HTTP/1.1 messages as raw bytes: take pulls one Content-Length-framed
 * message off the front of a receive buffer, while request and response build outgoing text that
 * always ends with Connection: close.
 */
#include "simulators/http_wire.h"

namespace HttpWire {

QByteArray Message::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Returns Incomplete and leaves the buffer alone until the blank line and the whole body have
// arrived; only on Complete is the message removed from the buffer and written out.
Parse take(QByteArray& buffer, Message& message) {
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return buffer.size() > maxMessageSize ? Parse::Malformed : Parse::Incomplete;
    // Splitting on '\n' leaves a trailing '\r' on each line, which trimmed() removes; a header
    // line with no colon, or with the colon first, makes the whole message Malformed.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    Message parsed;
    parsed.startLine = lines.first().trimmed();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0)
            return Parse::Malformed;
        parsed.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    bool ok = true;
    const QByteArray lengthText = parsed.header("Content-Length");
    // A missing Content-Length means an empty body; text that is not a number fails through ok.
    const qsizetype length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
    if (!ok || length < 0 || length > maxMessageSize)
        return Parse::Malformed;
    // For example, headerEnd 40 and length 10 need 54 bytes: the 40 header bytes, the four
    // terminator bytes, then the body.
    const qsizetype total = headerEnd + 4 + length;
    if (buffer.size() < total)
        return Parse::Incomplete;
    parsed.body = buffer.mid(headerEnd + 4, length);
    buffer.remove(0, total);
    message = std::move(parsed);
    return Parse::Complete;
}

QByteArray request(const QByteArray& method, const QByteArray& host, const QByteArray& path,
                   const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& body) {
    QByteArray text = method + ' ' + path + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& [name, value] : headers)
        text += name + ": " + value + "\r\n";
    text += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    return text + body;
}

QByteArray response(int status, const QByteArray& body, const QByteArray& contentType) {
    QByteArray reason;
    switch (status) {
    case 200:
        reason = "OK";
        break;
    case 400:
        reason = "Bad Request";
        break;
    case 401:
        reason = "Unauthorized";
        break;
    case 404:
        reason = "Not Found";
        break;
    case 405:
        reason = "Method Not Allowed";
        break;
    case 500:
        reason = "Internal Server Error";
        break;
    default:
        reason = "Status";
    }
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
           "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace HttpWire
