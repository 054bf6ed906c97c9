#pragma once
// The program's log and console, the one way the program writes messages.
//
// Log messages carry a domain and a level and are formatted printf-style; they go to a replaceable
// sink. The default sink hands them to GLib's structured log (which writes to standard error
// unless the program installs a writer of its own). A null domain, file name, function name or
// marker passes through to the sink as null, never as an empty string.
//
// Levels: 0 critical, 1 warning, 2 message, 3 info, 4 and above debug. GLib shows info and debug
// messages only for the domains named in G_MESSAGES_DEBUG.
//
// The console takes the plain diagnostic lines that parts of the program print as they are
// (the script engine's print function, its lookup failures): standard output unless the program
// sends them elsewhere, as a command whose standard output is its result must.

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string_view>

namespace foundation {

enum LogLevel : int32_t {
    LogLevelCritical = 0,
    LogLevelWarning = 1,
    LogLevelMessage = 2,
    LogLevelInfo = 3,
    LogLevelDebug = 4,
};

// A log destination handle. The log has one destination, so the handle only travels to the sink.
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

// Formats `format` with `args` into the record's message (null when `format` is null) and hands
// the record to the sink.
void logRecord(LogRecord record, const char* format, va_list args);
// Hands `record` to the sink as it is.
void logRecord(const LogRecord& record);

// A message of `domain` at `level`.
void logMessage(const char* domain, int32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Writes `text` to the console as it is (NUL bytes included) and flushes it.
void writeToConsole(std::string_view text);
// Formats and writes a console text, then flushes it.
void printToConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Sends the console to `stream` (standard output at start); answers the stream it replaced.
std::FILE* setConsoleStream(std::FILE* stream);

// Writes a message straight to the unbuffered standard error, past the sink and the console: for
// the last words of a process that is about to end, when whatever else would carry the message may
// be what is broken.
void writeFatalMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace foundation
