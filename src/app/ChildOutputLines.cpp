/*
 * Joins held-back bytes with new ones and cuts lines: with "ab" pending, "c\nd" delivers "abc" and
 * leaves "d".
 */
#include "app/ChildOutputLines.h"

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
    // Erased only after the loop, since the delivered views point into `pending`.
    pending.erase(0, std::min(start, pending.size()));
    return true;
}

} // namespace app
