/*
 * Reads and writes single HTTP/1.1 messages held in a byte buffer. take and takeAnswer find the
 * blank line that ends the head, parse the start line and fields through parseHead, then use the
 * fields to find where the body ends. Each returns Incomplete so the caller can append bytes and
 * call again, Complete after removing exactly the consumed bytes from the front of the buffer, or
 * Malformed on bad syntax or past a size limit. request and response build whole messages that
 * each end their head with "Connection: close", so one exchange uses one connection.
 */
#include "core/platform/http_wire.h"

namespace HttpWire {

namespace {

// The start line and header fields before the blank line at headerEnd.
bool parseHead(const QByteArray& buffer, qsizetype headerEnd, Message& parsed) {
    // Splitting on LF and trimming each piece drops the CR of each CRLF. The head stops before the
    // first CRLF CRLF, so none of these lines is the terminating blank one.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    parsed.startLine = lines.first().trimmed();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // A line with no colon, or with an empty name before it, fails the whole message. This
        // includes a stray empty line and a folded continuation line.
        if (colon <= 0)
            return false;
        // Duplicate names are kept in arrival order; header() returns the first of them.
        parsed.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    return true;
}

// A chunked body from `start`: Complete with `end` just past its last
// line, and the decoded bytes in `body` when one is given.
Parse chunked(const QByteArray& buffer, qsizetype start, qsizetype& end, QByteArray* body) {
    // Caps a size line or trailer line that has no CRLF yet, so junk without line ends cannot grow
    // the buffer without limit while waiting.
    constexpr qsizetype maxLine = 4096;
    qsizetype position = start;
    qsizetype total = 0;
    for (;;) {
        const qsizetype lineEnd = buffer.indexOf("\r\n", position);
        if (lineEnd < 0)
            return buffer.size() - position > maxLine ? Parse::Malformed : Parse::Incomplete;
        // Chunk extensions after ';' carry nothing we use.
        QByteArray sizeText = buffer.mid(position, lineEnd - position);
        if (const qsizetype semicolon = sizeText.indexOf(';'); semicolon >= 0)
            sizeText.truncate(semicolon);
        sizeText = sizeText.trimmed();
        bool ok = false;
        // Hex size: "1a" gives 26. An empty or non-hex size line fails toLongLong and is
        // Malformed.
        const qsizetype size = sizeText.toLongLong(&ok, 16);
        // Written as a subtraction from the cap so that the running total plus this chunk can
        // never overflow.
        if (!ok || size < 0 || size > maxAnswerBodySize - total)
            return Parse::Malformed;
        position = lineEnd + 2;
        // The zero-size chunk is the last one; only trailers and the final blank line follow it.
        if (size == 0) {
            // Trailer fields up to a blank line.
            for (;;) {
                const qsizetype trailerEnd = buffer.indexOf("\r\n", position);
                if (trailerEnd < 0)
                    return buffer.size() - position > maxLine ? Parse::Malformed
                                                              : Parse::Incomplete;
                // Trailer lines are skipped, not stored; the first empty line ends the body, and
                // end points just past it.
                const bool blank = trailerEnd == position;
                position = trailerEnd + 2;
                if (blank) {
                    end = position;
                    return Parse::Complete;
                }
            }
        }
        // A chunk needs its data plus the CRLF after it: "5\r\nhello\r\n" takes 3 bytes of size
        // line, then 5 + 2 bytes.
        if (buffer.size() < position + size + 2)
            return Parse::Incomplete;
        if (buffer.mid(position + size, 2) != "\r\n")
            return Parse::Malformed;
        // With no body target the call only scans, so the same walk serves both for checking and
        // for decoding.
        if (body)
            body->append(buffer.constData() + position, size);
        total += size;
        position += size + 2;
    }
}

} // namespace

// Linear search returning the first field whose name matches; no match gives an empty array.
QByteArray Message::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

int Message::status() const {
    // "HTTP/1.1 200 OK"
    const QList<QByteArray> parts = startLine.split(' ');
    if (parts.size() < 2 || !parts[0].startsWith("HTTP/"))
        return 0;
    bool ok = false;
    const int code = parts[1].toInt(&ok);
    return ok && code >= 100 && code <= 599 ? code : 0;
}

Parse take(QByteArray& buffer, Message& message) {
    // A request must finish its head within maxMessageSize, or it is refused.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return buffer.size() > maxMessageSize ? Parse::Malformed : Parse::Incomplete;
    Message parsed;
    if (!parseHead(buffer, headerEnd, parsed))
        return Parse::Malformed;
    bool ok = true;
    const QByteArray lengthText = parsed.header("Content-Length");
    // No Content-Length means an empty body. A value such as "12abc" fails toLongLong and is
    // Malformed. Transfer-Encoding is not read here.
    const qsizetype length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
    if (!ok || length < 0 || length > maxMessageSize)
        return Parse::Malformed;
    // Example: headerEnd 40 and length 10 need 40 + 4 + 10 = 54 bytes before the request is taken.
    const qsizetype total = headerEnd + 4 + length;
    if (buffer.size() < total)
        return Parse::Incomplete;
    parsed.body = buffer.mid(headerEnd + 4, length);
    buffer.remove(0, total);
    message = std::move(parsed);
    return Parse::Complete;
}

Parse takeAnswer(QByteArray& buffer, Message& message, bool peerClosed, bool bodyless) {
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return buffer.size() > maxHeaderSize ? Parse::Malformed : Parse::Incomplete;
    Message parsed;
    // A head that parses but whose start line is not a status line is Malformed, not Incomplete.
    if (!parseHead(buffer, headerEnd, parsed) || parsed.status() == 0)
        return Parse::Malformed;
    const qsizetype bodyStart = headerEnd + 4;
    const int status = parsed.status();
    // 1xx, 204 and 304 answers and HEAD answers end at the blank line, whatever length fields they
    // carry.
    if (bodyless || status < 200 || status == 204 || status == 304) {
        buffer.remove(0, bodyStart);
        message = std::move(parsed);
        return Parse::Complete;
    }
    // Chunked is checked before Content-Length, so chunks win when both are present. Any value
    // containing "chunked" in any case counts.
    if (parsed.header("Transfer-Encoding").toLower().contains("chunked")) {
        qsizetype end = 0;
        // The first pass only finds out whether every chunk has arrived, so an Incomplete or
        // Malformed result copies nothing. Decoding runs only once the whole body is there.
        const Parse scanned = chunked(buffer, bodyStart, end, nullptr);
        if (scanned != Parse::Complete)
            return scanned;
        // Same buffer and start as the scan, so this pass reaches the same Complete and the same
        // end.
        chunked(buffer, bodyStart, end, &parsed.body);
        buffer.remove(0, end);
        message = std::move(parsed);
        return Parse::Complete;
    }
    const QByteArray lengthText = parsed.header("Content-Length");
    if (!lengthText.isEmpty()) {
        bool ok = false;
        const qsizetype length = lengthText.toLongLong(&ok);
        if (!ok || length < 0 || length > maxAnswerBodySize)
            return Parse::Malformed;
        if (buffer.size() < bodyStart + length)
            return Parse::Incomplete;
        parsed.body = buffer.mid(bodyStart, length);
        buffer.remove(0, bodyStart + length);
        message = std::move(parsed);
        return Parse::Complete;
    }
    // Neither length nor chunks: the body ends with the connection.
    if (!peerClosed)
        return buffer.size() - bodyStart > maxAnswerBodySize ? Parse::Malformed : Parse::Incomplete;
    // Everything after the head is body, and the whole buffer is consumed.
    parsed.body = buffer.mid(bodyStart);
    buffer.clear();
    message = std::move(parsed);
    return Parse::Complete;
}

QByteArray request(const QByteArray& method, const QByteArray& host, const QByteArray& path,
                   const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& body) {
    // Host is written right after the request line, ahead of the caller's fields. Path is sent as
    // given.
    QByteArray text = method + ' ' + path + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& [name, value] : headers)
        text += name + ": " + value + "\r\n";
    // POST with an empty body gets "Content-Length: 0"; GET or HEAD with an empty body gets none.
    // The comparison is case-sensitive, so "get" also gets one.
    if (!body.isEmpty() || (method != "GET" && method != "HEAD"))
        text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    text += "Connection: close\r\n\r\n";
    return text + body;
}

QByteArray response(int status, const QByteArray& body, const QByteArray& contentType) {
    QByteArray reason;
    // Only the listed codes get their usual phrase; any other code, such as 403, is sent as "403
    // Status".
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
    // contentType is written as given, and the length always matches the body appended after the
    // blank line.
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
           "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace HttpWire
