#pragma once
// How one output stream of a child process becomes lines, apart from the pipe it is read from:
// the bytes are cut at every line feed, and what follows the last one is held back until the next
// read, so that a line cut by a read boundary (and a UTF-8 character split between two reads)
// arrives whole.

#include <functional>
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

} // namespace app
