#pragma once
// Which other visible occurrences of the selected word get a box. Only the visible lines are
// searched, so this stays cheap on every selection change in long files.

#include "platform/foundation/UString.h"

#include <optional>
#include <vector>

namespace editor {

// The words ("(?<!\w)[\d\w]+") inside `visibleLineRange` of the text, as ranges of the text.
std::vector<foundation::Range> rangesForVisibleWords(foundation::UStringView text, foundation::Range visibleLineRange);

struct EqualWords {
    // The selected word; none when the selection is empty or not exactly one visible word (then
    // every box is hidden).
    std::optional<foundation::UString> selectedName;
    // The other visible occurrences of it, in text order: one box each.
    std::vector<foundation::Range> boxes;
};

EqualWords equalWordsToSelection(foundation::UStringView text, const std::vector<foundation::Range>& visibleWords,
                                 foundation::Range selection);

} // namespace editor
