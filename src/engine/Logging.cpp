/*
 * Each printf-style call packs its fixed arguments into a `LogRecord` and passes it with the
 * format and a `va_list` to `foundation::logRecord`; a marker goes there as a record alone. Record
 * fields that a call does not name keep their defaults.
 */
#include "engine/Logging.h"

#include <cstdarg>

namespace engine {

using foundation::logRecord;

void LogMessage(const char* domain, int32_t level, const char* format, ...)
{
    va_list args;
    // `va_start` has to name the last fixed parameter, and `va_end` must follow in this same
    // function. The list is used up by one `logRecord` call and cannot be passed on a second time.
    va_start(args, format);
    logRecord(LogRecord { .domain = domain, .level = level }, format, args);
    va_end(args);
}

void LogMessageF(const char* filename, int32_t lineNumber, const char* functionName, const char* domain, int32_t level,
                 const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logRecord(LogRecord { .filename = filename, .lineNumber = lineNumber, .functionName = functionName, .domain = domain, .level = level },
              format, args);
    va_end(args);
}

void LogMessageTo(const Logger* logger, const char* domain, int32_t level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logRecord(LogRecord { .logger = logger, .domain = domain, .level = level }, format, args);
    va_end(args);
}

void LogMessageToF(const Logger* logger, const char* filename, int32_t lineNumber, const char* functionName, const char* domain,
                   int32_t level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The initializers must keep the order in which `LogRecord` declares its members, or this does
    // not compile.
    logRecord(LogRecord { .logger = logger,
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
    // The text travels in the message field and not as a format, as there are no arguments for
    // conversions to read.
    logRecord(LogRecord { .message = text, .isMarker = true });
}

} // namespace engine
