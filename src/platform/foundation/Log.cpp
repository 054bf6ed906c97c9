/*
 * Sends log records to one destination at a time: the installed sink if there is one, otherwise
 * GLib's structured log. The formatting entry points build the message text first and then pass a
 * complete record down to the single-record `logRecord`, which makes that choice. Console text
 * takes a separate path to a replaceable stream and never reaches the sink.
 */
#include "platform/foundation/Log.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include <glib.h>

namespace foundation {

namespace {

LogSink& installedSink()
{
    static LogSink sink;
    return sink;
}

std::atomic<std::FILE*>& consoleStream()
{
    static std::atomic<std::FILE*> stream { stdout };
    return stream;
}

GLogLevelFlags glibLevel(int32_t level)
{
    switch (level) {
    case LogLevelCritical:
        return G_LOG_LEVEL_CRITICAL;
    case LogLevelWarning:
        return G_LOG_LEVEL_WARNING;
    case LogLevelMessage:
        return G_LOG_LEVEL_MESSAGE;
    case LogLevelInfo:
        return G_LOG_LEVEL_INFO;
    default:
        // Levels without a name still map: a negative one counts as critical, any other as debug.
        return level < 0 ? G_LOG_LEVEL_CRITICAL : G_LOG_LEVEL_DEBUG;
    }
}

void writeToGLib(const LogRecord& record)
{
    // Declared outside the branch below because the field keeps only a pointer to these
    // characters, which must last until GLib has been called.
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
    // A marker goes out as a message whatever its own level says.
    const GLogLevelFlags level = record.isMarker ? G_LOG_LEVEL_MESSAGE : glibLevel(record.level);
    g_log_structured_array(level, fields.data(), fields.size());
}

std::string formatted(const char* format, va_list args)
{
    std::string text;
    va_list measure;
    // The measuring pass uses up its argument list, so it works on a copy and leaves `args` for
    // the second pass.
    va_copy(measure, args);
    const int size = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (size > 0) {
        text.resize(static_cast<size_t>(size));
        // "abc" measures 3; the extra byte is for the terminator, which lands on the string's own.
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    }
    return text;
}

} // namespace

LogSink setLogSink(LogSink sink)
{
    return std::exchange(installedSink(), std::move(sink));
}

void logRecord(const LogRecord& record)
{
    const LogSink& sink = installedSink();
    if (sink)
        sink(record);
    else
        writeToGLib(record);
}

void logRecord(LogRecord record, const char* format, va_list args)
{
    // Owns the text the record points to, so a sink that keeps the message beyond its call must
    // copy it.
    std::string message;
    if (format)
        message = formatted(format, args);
    record.message = format ? message.c_str() : nullptr;
    logRecord(record);
}

void logMessage(const char* domain, int32_t level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logRecord(LogRecord { .domain = domain, .level = level }, format, args);
    va_end(args);
}

void writeToConsole(std::string_view text)
{
    std::FILE* stream = consoleStream().load();
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

void printToConsole(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = formatted(format, args);
    va_end(args);
    writeToConsole(text);
}

std::FILE* setConsoleStream(std::FILE* stream)
{
    return consoleStream().exchange(stream);
}

void writeFatalMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

} // namespace foundation
