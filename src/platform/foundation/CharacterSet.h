#pragma once
// A set of Unicode code points, asked one UTF-16 unit at a time as the platform's character sets
// are (a lone surrogate unit is a member only when the set holds that surrogate code point).

#include "platform/foundation/UString.h"

#include <memory>

#include <unicode/uversion.h>
U_NAMESPACE_BEGIN class UnicodeSet; U_NAMESPACE_END

namespace foundation {

class CharacterSet {
public:
    CharacterSet();
    ~CharacterSet();
    CharacterSet(const CharacterSet&);
    CharacterSet& operator=(const CharacterSet&);

    // Space separators (Unicode category Zs) and the tab: the platform's whitespace set.
    static const CharacterSet& whitespace();
    // U+000A to U+000D, U+0085, U+2028 and U+2029.
    static const CharacterSet& newlines();
    // Letters, marks and numbers (Unicode categories L, M and N).
    static const CharacterSet& alphanumerics();
    static CharacterSet fromCharacters(UStringView characters);

    bool contains(char16_t unit) const { return unit < 128 ? m_ascii[unit] : containsSlow(unit); }

    void addCharacters(UStringView characters);
    void formUnion(const CharacterSet& other);

private:
    explicit CharacterSet(std::unique_ptr<icu::UnicodeSet>);
    bool containsSlow(char16_t unit) const;
    void refreshAsciiTable();

    std::unique_ptr<icu::UnicodeSet> m_set;
    bool m_ascii[128] = {};
};

} // namespace foundation
