#include "core/platform/stack_trace.h"

#include <QStringList>
#include <boost/stacktrace.hpp>
#include <mutex>

struct StackTrace::Data {
    QList<const void*> frames;
    std::once_flag named;
    QString text;
};

StackTrace StackTrace::capture(int skip) {
    StackTrace trace;
    try {
        // One more frame: this function itself.
        const boost::stacktrace::stacktrace stack(static_cast<std::size_t>(skip) + 1, maxFrames);
        auto data = std::make_shared<Data>();
        data->frames.reserve(static_cast<qsizetype>(stack.size()));
        for (const boost::stacktrace::frame& frame : stack)
            data->frames.append(frame.address());
        trace.m_data = std::move(data);
    } catch (...) {
        // Without memory there is no trace; the failure itself still counts.
    }
    return trace;
}

bool StackTrace::isEmpty() const {
    return !m_data || m_data->frames.isEmpty();
}

QString StackTrace::text() const {
    if (!m_data)
        return {};
    Data& data = *m_data;
    std::call_once(data.named, [&data] {
        QStringList lines;
        for (qsizetype i = 0; i < data.frames.size(); ++i) {
            // Each frame is a return address, which can lie past the end of
            // its call's function: the byte before it is still in the call.
            const auto* address = static_cast<const char*>(data.frames[i]);
            const boost::stacktrace::frame frame(address ? address - 1 : address);
            lines << QStringLiteral("#%1 %2").arg(i).arg(
                QString::fromStdString(boost::stacktrace::to_string(frame)));
        }
        data.text = lines.join(QLatin1Char('\n'));
    });
    return data.text;
}
