#pragma once
// The structured logging front end: messages with a domain and a level, printf-style formats.
// Messages go to a replaceable sink; the default sink hands them to GLib's structured log (which
// writes to standard error unless the program installs a writer of its own). A null domain, file
// name, function name or marker passes through to the sink as null, never as an empty string.
//
// Levels: 0 critical, 1 warning, 2 message, 3 info, 4 and above debug. GLib shows info and debug
// messages only for the domains named in G_MESSAGES_DEBUG.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {

// A log destination handle for the "To" forms. This front end has one destination, so the
// handle only travels to the sink.
struct Logger {
};

struct LogRecord {
    const Logger* logger = nullptr;
    const char* filename = nullptr;
    int32_t lineNumber = 0;
    const char* functionName = nullptr;
    const char* domain = nullptr;
    int32_t level = 0;
    // The formatted message; for a marker, the marker text (null when none was given).
    const char* message = nullptr;
    bool isMarker = false;
};

using LogSink = std::function<void(const LogRecord&)>;

// Replaces the sink; an empty function goes back to the GLib one. Answers the sink it replaced
// (empty when it was the GLib one). Not synchronised with concurrent logging: set it at start-up
// or in tests.
LogSink setLogSink(LogSink sink);

void LogMessage(const char* domain, int32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
void LogMessageF(const char* filename, int32_t lineNumber, const char* functionName, const char* domain, int32_t level,
                 const char* format, ...) __attribute__((format(printf, 6, 7)));
void LogMessageTo(const Logger* logger, const char* domain, int32_t level, const char* format, ...) __attribute__((format(printf, 4, 5)));
void LogMessageToF(const Logger* logger, const char* filename, int32_t lineNumber, const char* functionName, const char* domain,
                   int32_t level, const char* format, ...) __attribute__((format(printf, 7, 8)));
void LogMarker(const char* text);

} // namespace engine
