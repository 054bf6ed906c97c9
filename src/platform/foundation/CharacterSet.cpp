/*
 * Wraps an ICU UnicodeSet and mirrors its answers for the first 128 code points in a flat table,
 * so that asking about ASCII text is an array read. Factories and mutators change the ICU set
 * first and then call refreshAsciiTable, since a stale table would give wrong answers for ASCII.
 * Units from 128 up go to the ICU set through containsSlow: a tab (9) is read from the table, a
 * no-break space (160) is looked up.
 */
#include "platform/foundation/CharacterSet.h"

#include <unicode/uniset.h>

namespace foundation {

namespace {
std::unique_ptr<icu::UnicodeSet> setFromPattern(const char16_t* pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    auto set = std::make_unique<icu::UnicodeSet>(icu::UnicodeString(pattern), status);
    // A pattern ICU cannot parse gives an empty set, which contains nothing, rather than a null
    // pointer.
    if (U_FAILURE(status))
        return std::make_unique<icu::UnicodeSet>();
    return set;
}
}

CharacterSet::CharacterSet() : m_set(std::make_unique<icu::UnicodeSet>()) {}
CharacterSet::~CharacterSet() = default;
CharacterSet::CharacterSet(std::unique_ptr<icu::UnicodeSet> set) : m_set(std::move(set)) { refreshAsciiTable(); }
CharacterSet::CharacterSet(const CharacterSet& other) : m_set(std::make_unique<icu::UnicodeSet>(*other.m_set)) { refreshAsciiTable(); }
CharacterSet& CharacterSet::operator=(const CharacterSet& other)
{
    if (this != &other) {
        m_set = std::make_unique<icu::UnicodeSet>(*other.m_set);
        refreshAsciiTable();
    }
    return *this;
}

const CharacterSet& CharacterSet::whitespace()
{
    static const CharacterSet set(setFromPattern(u"[[:Zs:]\\u0009]"));
    return set;
}

const CharacterSet& CharacterSet::newlines()
{
    static const CharacterSet set(setFromPattern(u"[\\u000A-\\u000D\\u0085\\u2028\\u2029]"));
    return set;
}

const CharacterSet& CharacterSet::alphanumerics()
{
    static const CharacterSet set(setFromPattern(u"[[:L:][:M:][:N:]]"));
    return set;
}

CharacterSet CharacterSet::fromCharacters(UStringView characters)
{
    CharacterSet set;
    set.addCharacters(characters);
    return set;
}

void CharacterSet::addCharacters(UStringView characters)
{
    // Units are added one by one, so a surrogate pair goes in as two surrogate code points,
    // matching how contains asks.
    for (char16_t unit : characters)
        m_set->add(static_cast<UChar32>(unit));
    refreshAsciiTable();
}

void CharacterSet::formUnion(const CharacterSet& other)
{
    m_set->addAll(*other.m_set);
    refreshAsciiTable();
}

bool CharacterSet::containsSlow(char16_t unit) const
{
    return m_set->contains(static_cast<UChar32>(unit));
}

void CharacterSet::refreshAsciiTable()
{
    for (int c = 0; c < 128; ++c)
        m_ascii[c] = m_set->contains(c);
}

} // namespace foundation
