/*
 * Builds HTTP/1.1 answers from a status, a list of header pairs and a block of headers already in
 * wire form, and turns them into bytes with toWire. header, setHeader and setHeaderLines treat the
 * pairs and the block as one set of headers, matching names without regard to case. forEachLine
 * parses the block back into name and value so that it can be searched and filtered. toWire writes
 * the pairs first, then the block, then a content-length it always computes itself.
 */
#include "core/platform/server_response.h"

namespace {

// Only the statuses listed here get their own phrase; any other code gets the word "Status", so
// the status line still has all three parts.
QByteArrayView reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Calls visit(name, value, line) for every line of a header block in wire form.
template <typename Visit> void forEachLine(QByteArrayView lines, Visit visit) {
    while (!lines.isEmpty()) {
        // The last line may lack a CRLF and then runs to the end; for "A: 1\r\nB: 2", A is visited
        // with "A: 1\r\n" as its line and B with "B: 2".
        qsizetype end = lines.indexOf("\r\n");
        if (end < 0)
            end = lines.size();
        const QByteArrayView line = lines.first(end);
        const qsizetype colon = line.indexOf(':');
        // colon > 0 skips lines with no colon and lines with an empty name, such as a blank line.
        if (colon > 0)
            visit(line.first(colon), line.sliced(colon + 1).trimmed(),
                  lines.first(qMin(end + 2, lines.size())));
        // qMin keeps the slice inside the block when the last line has no CRLF, which ends the
        // loop.
        lines = lines.sliced(qMin(end + 2, lines.size()));
    }
}

bool sameName(QByteArrayView a, QByteArrayView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

ServerResponse ServerResponse::withBody(int status, const QByteArray& contentType,
                                        const QByteArray& body) {
    // Only content-type is set here; content-length is added by toWire.
    return ServerResponse{status, {{"content-type", contentType}}, {}, body};
}

QByteArray ServerResponse::header(QByteArrayView name) const {
    // The pairs are searched before the block, so a name present in both returns the pair's value.
    for (const auto& [key, value] : headers) {
        if (sameName(key, name))
            return value;
    }
    QByteArray found;
    bool seen = false;
    forEachLine(headerLines, [&](QByteArrayView key, QByteArrayView value, QByteArrayView) {
        // seen keeps the first match; later lines with the same name are ignored. Nothing found
        // leaves found empty.
        if (!seen && sameName(key, name)) {
            found = value.toByteArray();
            seen = true;
        }
    });
    return found;
}

void ServerResponse::setHeader(const QByteArray& name, const QByteArray& value) {
    headers.removeIf(
        [&](const QPair<QByteArray, QByteArray>& entry) { return sameName(entry.first, name); });
    // The block is rebuilt only when there is one, keeping each whole line whose name differs.
    if (!headerLines.isEmpty()) {
        QByteArray kept;
        forEachLine(headerLines, [&](QByteArrayView key, QByteArrayView, QByteArrayView line) {
            if (!sameName(key, name))
                kept.append(line);
        });
        headerLines = kept;
    }
    headers.append({name, value});
}

void ServerResponse::setHeaderLines(const QByteArray& lines) {
    forEachLine(lines, [this](QByteArrayView name, QByteArrayView, QByteArrayView) {
        headers.removeIf([&](const QPair<QByteArray, QByteArray>& entry) {
            return sameName(entry.first, name);
        });
    });
    // Shared, not copied, when the answer had none of its own.
    if (headerLines.isEmpty())
        headerLines = lines;
    else
        headerLines.append(lines);
}

// Same "Name: value\r\n" format that toWire writes for the pairs, so a block built here can be
// passed to setHeaderLines.
QByteArray ServerResponse::wireLines(const QList<QPair<QByteArray, QByteArray>>& headers) {
    QByteArray lines;
    for (const auto& [key, value] : headers)
        lines.append(key).append(": ").append(value).append("\r\n");
    return lines;
}

QByteArray ServerResponse::toWire(bool includeBody, bool closeConnection) const {
    // Appended piece by piece into one buffer: every answer passes here.
    QByteArray wire;
    // A rough allowance for the status line and the fixed headers; going past it only makes the
    // buffer grow.
    wire.reserve(128 + headerLines.size() + (includeBody ? body.size() : 0));
    wire.append("HTTP/1.1 ").append(QByteArray::number(status)).append(' ');
    wire.append(reasonPhrase(status)).append("\r\n");
    for (const auto& [key, value] : headers)
        wire.append(key).append(": ").append(value).append("\r\n");
    wire.append(headerLines);
    wire.append("content-length: ").append(QByteArray::number(body.size())).append("\r\n");
    if (closeConnection)
        wire.append("connection: close\r\n");
    // The empty line ends the headers; the body bytes follow it directly.
    wire.append("\r\n");
    if (includeBody)
        wire.append(body);
    return wire;
}
