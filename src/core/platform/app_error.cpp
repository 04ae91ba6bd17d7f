/*
 * Builds the base error from its message and the stack at the point of construction. It also gives
 * helpers that name an exception's dynamic type and capture the current stack.
 */
#include "core/platform/app_error.h"

#include <QStringList>
#include <typeinfo>

#if defined(__GNUC__)
#include <cstdlib>
#include <cxxabi.h>
#endif

AppError::AppError(const QString& message)
    : std::runtime_error(message.toStdString())
    // Leaves out this constructor.
    , m_stackTrace(StackTrace::capture(1)) {}

QString demangledTypeName(const std::exception& error) {
    const char* raw = typeid(error).name();
#if defined(__GNUC__)
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so it is copied and then released with
    // free.
    char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    if (status == 0 && demangled) {
        QString name = QString::fromLatin1(demangled);
        std::free(demangled);
        return name;
    }
#endif
    QString name = QString::fromLatin1(raw);
    // Without demangling, a name such as MSVC's "class TimeoutError" loses its prefix.
    name.remove(QStringLiteral("class "));
    return name;
}

QString captureStackTrace() {
    // The 1 drops this function's own frame, so the trace starts at its caller.
    return StackTrace::capture(1).text();
}
