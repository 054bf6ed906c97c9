#pragma once
// Finding a search string in the code: every occurrence, without regard to letter case (as the
// find bars of desktop editors do by default), and which of them a step forward or backward from
// the selection goes to, wrapping around the text's ends.

#include "platform/foundation/Range.h"
#include "platform/foundation/UString.h"

#include <optional>
#include <vector>

namespace editor {

// The occurrences of `needle` in `text`, left to right, not overlapping; none for an empty needle.
std::vector<foundation::Range> findMatches(foundation::UStringView text, foundation::UStringView needle);

// The match a step goes to from `selection`: forward, the first one that starts at or after the
// selection's end, else the first; backward, the last one that ends at or before the selection's
// start, else the last. With `fromStart` forward it is the first one starting at or after the
// selection's start (incremental search keeps the match it is on while the string grows). None
// when there are no matches.
std::optional<size_t> matchIndexFrom(const std::vector<foundation::Range>& matches, foundation::Range selection, bool forward,
                                     bool fromStart = false);

} // namespace editor
