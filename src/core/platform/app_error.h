#pragma once

#include "core/platform/stack_trace.h"

#include <QString>
#include <stdexcept>

// Base of the program's own failures: carries a Spanish text that reads well
// after a "...: " prefix and the stack where it was raised.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& message);
    virtual ~AppError() = default;
    QString message() const { return QString::fromUtf8(what()); }
    // The text a screen shows; the message itself unless a failure's message
    // is not for people (a statement, a library's own words).
    virtual QString peopleText() const { return message(); }
    QString stackTrace() const { return m_stackTrace.text(); }

private:
    StackTrace m_stackTrace;
};

// A request that ran past its time limit.
class TimeoutError : public AppError {
public:
    using AppError::AppError;
};

// A value the program needs from deployment.json is missing.
class DeploymentError : public AppError {
public:
    using AppError::AppError;
};

QString demangledTypeName(const std::exception& error);
// The caller's stack as text, one frame a line.
QString captureStackTrace();
