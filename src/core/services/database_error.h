#pragma once

#include "core/platform/app_error.h"

#include <QString>
#include <utility>

class DatabaseError : public AppError {
public:
    DatabaseError(const QString& message, QString nativeCode = {})
        : AppError(message)
        , m_nativeCode(std::move(nativeCode)) {}
    const QString& nativeCode() const { return m_nativeCode; }
    // A sentence by SQLite's result code; the statement stays in the log.
    QString peopleText() const override;

private:
    QString m_nativeCode;
};
