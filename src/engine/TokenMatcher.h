#pragma once
// Small patterns run over a text next to a position, usually backwards from a cursor, and the
// combinators that build larger patterns from smaller ones.
//
// Conventions of every matcher: only units at indices 0 to length - 1 are examined, and a matcher
// that must examine a unit fails when the location is outside them. Forwards, the location is the
// first unit examined and a match covers [location, location + consumed); backwards, it is the
// last unit examined and a match covers [location - consumed + 1, location]. Tokens are listed in
// text order in both directions. Matchers never throw and have no side effects.
//
// A TokenMatcher is an immutable handle: copies share one match function, and a combined matcher
// keeps the matchers it is built from alive. The operations and how they are written here:
//
//   a + b           sequence: a, then b next to it (the part nearer the start location first)
//   a | b           alternative: forwards a then b, backwards b then a; the first match wins
//   oneOrMore(m)    m repeated, at least once (greedy, never backtracks)
//   zeroOrMore(m)   m repeated, possibly no times
//   maybe(m)        m, or an empty match
//   notMatching(m)  one unit at which m does not match; reports no token
//   dropTokens(m)   m, with its tokens dropped but its units still consumed
//   flattenMatchers(type, {m...})   the sequence of the matchers, reported as one token of `type`

#include "engine/Token.h"
#include "platform/foundation/CharacterSet.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace engine {

class TokenMatcher {
public:
    using MatchFunction = std::function<TokenMatchResult(foundation::UStringView input, foundation::Utf16Offset location,
                                                         foundation::Utf16Offset length, TokenMatcherDirection direction)>;

    explicit TokenMatcher(MatchFunction matches);

    // Runs the matcher over `input`, of which the first `length` units may be examined (a length
    // beyond the input is cut to it). Note the order: length before location.
    TokenMatchResult match(foundation::UStringView input, foundation::Utf16Offset length, foundation::Utf16Offset location,
                           TokenMatcherDirection direction) const;

    const MatchFunction& matches() const { return *m_matches; }

private:
    std::shared_ptr<const MatchFunction> m_matches;
};

// One unit that is a member of `set`.
TokenMatcher singleCharSetMatch(const foundation::CharacterSet& set, TokenType type);
// One unit equal to the first unit of `character` (never matches when it is empty).
TokenMatcher singleCharacterMatch(foundation::UStringView character, TokenType type);
// The units of `text` in order, one `Character` token per unit; `type` is not reported by any
// token. An empty text never matches.
TokenMatcher stringMatch(foundation::UStringView text, TokenType type);

TokenMatcher operator+(const TokenMatcher& first, const TokenMatcher& second);
TokenMatcher operator|(const TokenMatcher& first, const TokenMatcher& second);

// As many consecutive matches of `matcher` as possible. A match of `matcher` that consumes
// nothing ends the repetition (its tokens are not added), so a repetition always ends.
TokenMatcher repeatedlyMatch(const TokenMatcher& matcher, bool matchZeroEntries);
TokenMatcher oneOrMore(const TokenMatcher& matcher);
TokenMatcher zeroOrMore(const TokenMatcher& matcher);
TokenMatcher maybe(const TokenMatcher& matcher);
TokenMatcher notMatching(const TokenMatcher& matcher);
TokenMatcher dropTokens(const TokenMatcher& matcher);
// One token of `type` at the start location whose text joins the texts of all tokens of the
// sequence; never matches when `matchers` is empty.
TokenMatcher flattenMatchers(TokenType type, std::vector<TokenMatcher> matchers);
inline TokenMatcher flattenMatchers(TokenType type, std::initializer_list<TokenMatcher> matchers)
{
    return flattenMatchers(type, std::vector<TokenMatcher>(matchers));
}

} // namespace engine
