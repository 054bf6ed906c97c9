#include "engine/Logging.h"

#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

#include <glib.h>

namespace engine {

namespace {

LogSink& installedSink()
{
    static LogSink sink;
    return sink;
}

GLogLevelFlags glibLevel(int32_t level)
{
    switch (level) {
    case 0:
        return G_LOG_LEVEL_CRITICAL;
    case 1:
        return G_LOG_LEVEL_WARNING;
    case 2:
        return G_LOG_LEVEL_MESSAGE;
    case 3:
        return G_LOG_LEVEL_INFO;
    default:
        return level < 0 ? G_LOG_LEVEL_CRITICAL : G_LOG_LEVEL_DEBUG;
    }
}

void writeToGLib(const LogRecord& record)
{
    const std::string line = record.lineNumber > 0 ? std::to_string(record.lineNumber) : std::string();
    std::vector<GLogField> fields;
    fields.push_back(GLogField { "MESSAGE", record.message ? record.message : "(null)", -1 });
    if (record.domain)
        fields.push_back(GLogField { "GLIB_DOMAIN", record.domain, -1 });
    if (record.filename)
        fields.push_back(GLogField { "CODE_FILE", record.filename, -1 });
    if (!line.empty())
        fields.push_back(GLogField { "CODE_LINE", line.c_str(), -1 });
    if (record.functionName)
        fields.push_back(GLogField { "CODE_FUNC", record.functionName, -1 });
    const GLogLevelFlags level = record.isMarker ? G_LOG_LEVEL_MESSAGE : glibLevel(record.level);
    g_log_structured_array(level, fields.data(), fields.size());
}

void deliver(LogRecord record, const char* format, va_list args)
{
    std::string message;
    if (format) {
        va_list measure;
        va_copy(measure, args);
        const int size = std::vsnprintf(nullptr, 0, format, measure);
        va_end(measure);
        if (size > 0) {
            message.resize(static_cast<size_t>(size));
            std::vsnprintf(message.data(), message.size() + 1, format, args);
        }
    }
    record.message = format ? message.c_str() : nullptr;
    const LogSink& sink = installedSink();
    if (sink)
        sink(record);
    else
        writeToGLib(record);
}

} // namespace

LogSink setLogSink(LogSink sink)
{
    return std::exchange(installedSink(), std::move(sink));
}

void LogMessage(const char* domain, int32_t level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    deliver(LogRecord { .domain = domain, .level = level }, format, args);
    va_end(args);
}

void LogMessageF(const char* filename, int32_t lineNumber, const char* functionName, const char* domain, int32_t level,
                 const char* format, ...)
{
    va_list args;
    va_start(args, format);
    deliver(LogRecord { .filename = filename, .lineNumber = lineNumber, .functionName = functionName, .domain = domain, .level = level },
            format, args);
    va_end(args);
}

void LogMessageTo(const Logger* logger, const char* domain, int32_t level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    deliver(LogRecord { .logger = logger, .domain = domain, .level = level }, format, args);
    va_end(args);
}

void LogMessageToF(const Logger* logger, const char* filename, int32_t lineNumber, const char* functionName, const char* domain,
                   int32_t level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    deliver(LogRecord { .logger = logger,
                        .filename = filename,
                        .lineNumber = lineNumber,
                        .functionName = functionName,
                        .domain = domain,
                        .level = level },
            format, args);
    va_end(args);
}

void LogMarker(const char* text)
{
    LogRecord record { .message = text, .isMarker = true };
    const LogSink& sink = installedSink();
    if (sink)
        sink(record);
    else
        writeToGLib(record);
}

} // namespace engine
