/*
 * Records a text's characters in one pass, then answers pattern questions from the bit set without
 * reading the text again.
 */
#include "editor/CharactersPresent.h"

namespace editor {

CharactersPresent::CharactersPresent(foundation::UStringView text)
{
    for (char16_t unit : text) {
        if (unit < 128)
            m_ascii.set(unit);
        else
            m_nonAscii = true;
    }
}

bool CharactersPresent::holdsAllOfOneOf(std::string_view alternatives) const
{
    bool holdsAll = true;
    bool started = false;
    for (char c : alternatives) {
        if (c == ' ') {
            // Requiring a started alternative keeps leading or doubled spaces from counting as a
            // match. For "ton" and "is not", "is" fails, the space resets the state, and "not"
            // holds.
            if (started && holdsAll)
                return true;
            holdsAll = true;
            started = false;
            continue;
        }
        started = true;
        const auto unit = static_cast<unsigned char>(c);
        holdsAll = holdsAll && unit < 128 && m_ascii.test(unit);
    }
    return started && holdsAll;
}

} // namespace editor
