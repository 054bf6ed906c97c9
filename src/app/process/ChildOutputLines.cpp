/*
 * Cuts a child's output into lines, then reads each line on its own; the unfinished part lives in
 * the caller's `pending`, so nothing is remembered here between calls.
 */
#include "app/process/ChildOutputLines.h"

#include <glib.h>

#include <algorithm>

namespace app {

bool feedChildOutputLines(std::string& pending, std::string_view bytes, const ChildOutputLineReceiver& deliver)
{
    pending.append(bytes);
    size_t start = 0;
    bool open = true;
    for (size_t end; open && (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
        open = deliver(std::string_view(pending).substr(start, end - start));
    if (!open) {
        pending.clear();
        return false;
    }
    // Erased only after the loop, since the views given to `deliver` point into `pending`: "ab"
    // held back plus "c\nd" delivers "abc" and keeps "d".
    pending.erase(0, std::min(start, pending.size()));
    return true;
}

std::optional<ChildOutputLine> readChildOutputLine(std::string_view line)
{
    ChildOutputLine read;
    read.text.reserve(line.size());
    for (const char c : line) {
        if (c == '\0')
            read.text += "\xEF\xBF\xBD"; // U+FFFD
        else
            read.text += c;
    }
    // Must follow the NUL replacement: g_utf8_validate refuses a NUL within the given length.
    if (!g_utf8_validate(read.text.data(), static_cast<gssize>(read.text.size()), nullptr))
        return std::nullopt;
    if (!read.text.empty() && read.text.front() == '{') {
        if (std::optional<foundation::Json> value = foundation::parseJson(read.text); value && value->is_object())
            read.object = std::move(value);
    }
    return read;
}

} // namespace app
