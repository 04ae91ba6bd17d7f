#include "core/platform/server_response.h"

namespace {

QByteArray reasonPhrase(int status) {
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
    QByteArray wire;
    wire.reserve(256 + (includeBody ? body.size() : 0));
    wire += "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto& [key, value] : headers)
        wire += key + ": " + value + "\r\n";
    wire += "content-length: " + QByteArray::number(body.size()) + "\r\n";
    if (closeConnection)
        wire += "connection: close\r\n";
    wire += "\r\n";
    if (includeBody)
        wire += body;
    return wire;
}
