#include "core/platform/server_response.h"

namespace {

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

} // namespace

ServerResponse ServerResponse::withBody(int status, const QByteArray& contentType,
                                        const QByteArray& body) {
    return ServerResponse{status, {{"content-type", contentType}}, body};
}

QByteArray ServerResponse::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

void ServerResponse::setHeader(const QByteArray& name, const QByteArray& value) {
    headers.removeIf([&](const QPair<QByteArray, QByteArray>& entry) {
        return entry.first.compare(name, Qt::CaseInsensitive) == 0;
    });
    headers.append({name, value});
}

QByteArray ServerResponse::toWire(bool includeBody, bool closeConnection) const {
    // Appended piece by piece into one buffer: every answer passes here.
    QByteArray wire;
    wire.reserve(256 + (includeBody ? body.size() : 0));
    wire.append("HTTP/1.1 ").append(QByteArray::number(status)).append(' ');
    wire.append(reasonPhrase(status)).append("\r\n");
    for (const auto& [key, value] : headers)
        wire.append(key).append(": ").append(value).append("\r\n");
    wire.append("content-length: ").append(QByteArray::number(body.size())).append("\r\n");
    if (closeConnection)
        wire.append("connection: close\r\n");
    wire.append("\r\n");
    if (includeBody)
        wire.append(body);
    return wire;
}
