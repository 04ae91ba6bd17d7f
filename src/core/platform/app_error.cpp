#include "core/platform/app_error.h"

#include <QStringList>
#include <typeinfo>

#if defined(__GNUC__)
#include <cstdlib>
#include <cxxabi.h>
#endif
#if defined(__linux__)
#include <execinfo.h>
#endif

AppError::AppError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_stackTrace(captureStackTrace()) {}

QString demangledTypeName(const std::exception& error) {
    const char* raw = typeid(error).name();
#if defined(__GNUC__)
    int status = 0;
    char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    if (status == 0 && demangled) {
        QString name = QString::fromLatin1(demangled);
        std::free(demangled);
        return name;
    }
#endif
    QString name = QString::fromLatin1(raw);
    name.remove(QStringLiteral("class "));
    return name;
}

QString captureStackTrace() {
#if defined(__linux__)
    void* frames[32];
    const int count = backtrace(frames, 32);
    char** symbols = backtrace_symbols(frames, count);
    if (!symbols)
        return {};
    QStringList lines;
    // Frame 0 is this function, frame 1 the AppError constructor.
    for (int i = 2; i < count; ++i)
        lines << QStringLiteral("#%1 %2").arg(i - 2).arg(QString::fromLocal8Bit(symbols[i]));
    std::free(symbols);
    return lines.join(QLatin1Char('\n'));
#else
    return {};
#endif
}
