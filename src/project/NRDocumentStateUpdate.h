#pragma once
// One report of the preview on the last attempt to show the user's program: it ran, or it failed
// to compile, at run time, or in a module. Posted on the default centre as
// "NRDocumentStateUpdateNotification" with the document as object and the report itself under
// "update": it never leaves the process, so it travels as this record, never as JSON.

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Units.h"

#include <cstdint>
#include <optional>
#include <string>

namespace app {

inline constexpr const char* NRDocumentStateUpdateNotification = "NRDocumentStateUpdateNotification";
inline constexpr const char* NRDocumentStateOk = "NRDocumentStateOk";
inline constexpr const char* NRDocumentStateError = "NRDocumentStateError";

// The kinds of failure.
inline constexpr const char* kStateTypeSyntax = "syntax";
inline constexpr const char* kStateTypeRuntime = "runtime";
inline constexpr const char* kStateTypeModule = "module";

struct NRDocumentStateUpdate {
    std::optional<std::string> type; // none for a success
    std::string state = NRDocumentStateOk;
    std::optional<double> duration; // seconds; none for failures
    // Where the failure is, as the editor marks it: a line and a column counted from 1, never below
    // 0; line 0 marks no line. (The fields keep the names the other subsystems know them by.)
    foundation::LineNumber lineIndex;
    foundation::ColumnNumber columnIndex;
    std::optional<std::string> message;
    uint64_t clientCodeId = 0;

    // Any state other than the error state counts as a success.
    bool isError() const { return state == NRDocumentStateError; }

    // The reports as the preview makes them. Positions given here may be anything the page or
    // the compiler sent; one that would fall below zero becomes zero.
    static NRDocumentStateUpdate success(double duration, uint64_t clientCodeId = 0);
    // From the compiler's 0-based "first_line" and "first_column": shown 1-based.
    static NRDocumentStateUpdate syntaxError(std::string message, int64_t firstLine, int64_t firstColumn);
    // From the page's "lineNumber" and "colNumber": each less one, the position the editor marks.
    static NRDocumentStateUpdate runtimeError(std::string message, int64_t lineNumber, int64_t columnNumber);
    // A module build error: "ModuleBuildError: " and the builder's text, shortened to
    // "FILE near 'LINE'" (last path component of its first line, its second line) when it has
    // two or more lines.
    static NRDocumentStateUpdate moduleError(const std::string& builderMessage, int64_t line);

    // Posts this report for `document`, under "update".
    void post(const void* document) const;
    // The report carried by a notification under "update", or none when it holds none.
    static std::optional<NRDocumentStateUpdate> fromNotification(const foundation::Notification& notification);
};

} // namespace app
