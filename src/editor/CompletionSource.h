#pragma once
// What the code view asks of a completion engine when one is attached: the range of the partial
// word before the caret and the words that complete it. Without one, the text view answers from
// its own text (base word completion).

#include "platform/foundation/UString.h"

#include <vector>

namespace editor {

class CompletionSource {
public:
    virtual ~CompletionSource() = default;
    virtual foundation::Range rangeForUserCompletion() = 0;
    virtual std::vector<foundation::UString> completionsForPartialWordRange(foundation::Range range, long* indexOfSelectedItem) = 0;
};

} // namespace editor
