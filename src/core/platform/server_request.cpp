/*
 * Lookups over a ServerRequest's raw fields: headers by name without regard to case, query
 * parameters decoded only when asked for, and the remote address as IPv4 text.
 */
#include "core/platform/server_request.h"

#include <QUrlQuery>

std::optional<QByteArray> ServerRequest::header(QByteArrayView name) const {
    // A plain scan in received order, so the first of several headers with the same name wins.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

std::optional<QString> ServerRequest::queryValue(const QString& key) const {
    if (!query)
        return std::nullopt;
    const QUrlQuery items(*query);
    if (!items.hasQueryItem(key))
        return std::nullopt;
    return items.queryItemValue(key, QUrl::FullyDecoded);
}

std::optional<QString> ServerRequest::ipv4Text(const QHostAddress& address) {
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    if (!isIPv4)
        return std::nullopt;
    return QHostAddress(ipv4).toString();
}
