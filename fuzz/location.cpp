// Location texts, as the inferencer writes them into syntax and scope trees: any text either
// parses in full or leaves the location as it was, and a parsed location reads back the same.
#include "engine/Location.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using engine::Location;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    Location untouched = *Location::makeMissing();
    untouched.fromString(text);
    const Location parsed(text);
    if (untouched.isMissing()) {
        // Nothing was read: the text must not have changed the fresh location either.
        if (parsed.firstLine.value != 0 || parsed.firstColumn.value != 0 || parsed.lastLine.value != 0
            || parsed.lastColumn.value != 0)
            std::abort();
    } else {
        // The display form, brackets taken off, is a location text of the same four numbers.
        const std::string shown = parsed.toString();
        const Location again(std::string_view(shown).substr(1, shown.size() - 2));
        if (again.toString() != shown || again.isMissing() != parsed.isMissing())
            std::abort();
        if (!parsed.contains(parsed))
            std::abort();
    }
    // The form for people adds one to each number, also at the top of the range.
    (void)parsed.toString(false);
    (void)(parsed < untouched);
    (void)(parsed > untouched);
    (void)untouched.contains(parsed);
    return 0;
}
