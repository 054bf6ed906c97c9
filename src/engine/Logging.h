#pragma once
// The structured logging front end: five calls that hand messages with a domain and a level,
// printf-style formats, to the program's log (platform/foundation/Log.h), which owns the sink and
// its GLib default. A null domain, file name, function name or marker passes through to the sink
// as null, never as an empty string.
//
// Levels: 0 critical, 1 warning, 2 message, 3 info, 4 and above debug. GLib shows info and debug
// messages only for the domains named in G_MESSAGES_DEBUG.

#include "platform/foundation/Log.h"

#include <cstdint>

namespace engine {

using Logger = foundation::Logger;
using LogRecord = foundation::LogRecord;
using LogSink = foundation::LogSink;
using foundation::setLogSink;

void LogMessage(const char* domain, int32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
void LogMessageF(const char* filename, int32_t lineNumber, const char* functionName, const char* domain, int32_t level,
                 const char* format, ...) __attribute__((format(printf, 6, 7)));
void LogMessageTo(const Logger* logger, const char* domain, int32_t level, const char* format, ...) __attribute__((format(printf, 4, 5)));
void LogMessageToF(const Logger* logger, const char* filename, int32_t lineNumber, const char* functionName, const char* domain,
                   int32_t level, const char* format, ...) __attribute__((format(printf, 7, 8)));
void LogMarker(const char* text);

} // namespace engine
