#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// One request received by the machine-facing server, as a plain value so that
// routing and handlers can be exercised without sockets.
struct ServerRequest {
    QByteArray method = "GET"; // upper case
    // As received: not percent-decoded, no "." or "/" folded.
    QString path = QStringLiteral("/");
    // The query as received (still percent-encoded), without the "?".
    std::optional<QString> query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QHostAddress remoteAddress;

    // First header of that name, compared without regard to case.
    std::optional<QByteArray> header(QByteArrayView name) const;
    // Decoded value of a query parameter.
    std::optional<QString> queryValue(const QString& key) const;
    // The caller's address in dotted IPv4 form; an IPv4-mapped IPv6 address
    // counts as its IPv4 form.
    std::optional<QString> remoteIPv4() const { return ipv4Text(remoteAddress); }

    static std::optional<QString> ipv4Text(const QHostAddress& address);
};
