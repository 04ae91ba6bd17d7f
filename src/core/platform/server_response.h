#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// One answer of the machine-facing server, as a plain value.
struct ServerResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Further headers already in their wire form ("Name: value\r\n" each),
    // written after `headers`: headers that every answer carries are built
    // once and shared, not formatted again for each answer.
    QByteArray headerLines;
    QByteArray body;

    static ServerResponse withBody(int status, const QByteArray& contentType,
                                   const QByteArray& body);

    // First header of that name, compared without regard to case; empty when absent.
    QByteArray header(QByteArrayView name) const;
    // Replaces every header of that name (any case) by this one.
    void setHeader(const QByteArray& name, const QByteArray& value);
    // Adds headers in their wire form, replacing those of the same names.
    void setHeaderLines(const QByteArray& lines);

    // Headers in their wire form, one "Name: value\r\n" each.
    static QByteArray wireLines(const QList<QPair<QByteArray, QByteArray>>& headers);

    // The bytes sent on the wire. Content-Length always tells the body's size,
    // also when the body is left out (HEAD).
    QByteArray toWire(bool includeBody, bool closeConnection) const;
};
