#pragma once
// Which ASCII characters a piece of text holds, and whether it holds any other, gathered in one
// pass. Enough to tell at once that a pattern needing a "#" cannot match a line without one, so
// colouring skips the search instead of running it over a line where it can find nothing.

#include "platform/foundation/UString.h"

#include <bitset>
#include <string_view>

namespace editor {

class CharactersPresent {
public:
    explicit CharactersPresent(foundation::UStringView text);

    // True when the text holds every character of at least one of `alternatives`: ASCII
    // characters, the alternatives separated by spaces ("is not" holds for a text with an "i" and
    // an "s", or with an "n", an "o" and a "t").
    bool holdsAllOfOneOf(std::string_view alternatives) const;
    bool holdsNonAscii() const { return m_nonAscii; }

private:
    std::bitset<128> m_ascii;
    bool m_nonAscii = false;
};

} // namespace editor
