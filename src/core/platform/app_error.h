#pragma once

#include "core/platform/stack_trace.h"

#include <QString>
#include <stdexcept>

// Base of the program's own failures: carries a Spanish text that reads well
// after a "...: " prefix and the stack where it was raised.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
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
