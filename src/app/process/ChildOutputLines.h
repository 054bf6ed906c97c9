#pragma once
// How one output stream of a child process becomes lines, apart from the pipe it is read from:
// the bytes are cut at every line feed, and what follows the last one is held back until the next
// read, so that a line cut by a read boundary (and a UTF-8 character split between two reads)
// arrives whole. Each line is then read as plain text or as a JSON object.

#include "platform/foundation/Json.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// Answers true to go on, false when the receiver has gone.
using ChildOutputLineReceiver = std::function<bool(std::string_view line)>;

// Appends `bytes` to `pending` (what earlier reads held back) and hands every line now complete to
// `deliver`, in order, without its "\n"; `pending` keeps what follows the last line feed. When
// `deliver` answers false the lines not yet handed out and the held-back bytes are dropped, and so
// is this answer. `deliver` must not feed the same `pending`.
bool feedChildOutputLines(std::string& pending, std::string_view bytes, const ChildOutputLineReceiver& deliver);

// One line as the runner hands it out: its text, and the object it holds when it is a structured
// message.
struct ChildOutputLine {
    // The line without its "\n". A NUL byte, which a C string or a text view would cut the line
    // at, is replaced by U+FFFD, so that the whole line arrives.
    std::string text;
    // Set when the line begins with "{" and is a JSON object (read through foundation::parseJson,
    // so one nested too deeply for it is plain text).
    std::optional<foundation::Json> object;
};

// Reads one non-empty line cut by feedChildOutputLines; none when it is not UTF-8 (such output is
// dropped: the line protocol carries text only).
std::optional<ChildOutputLine> readChildOutputLine(std::string_view line);

} // namespace app
