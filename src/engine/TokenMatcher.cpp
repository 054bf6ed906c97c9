/*
 * Builds token matchers as closures that look at a text from a location in one direction and
 * answer with tokens and the units covered, or with no value. TokenMatcher::match is the way in
 * from outside: it bounds the length once, after which combined matchers call their parts through
 * matches() and pass the same length down. Single-unit matchers ignore the direction, while the
 * combinators use it to choose which part runs first, where the next one starts and how tokens
 * return to text order. Nothing is remembered between runs.
 */
#include "engine/TokenMatcher.h"

#include <algorithm>

namespace engine {

using foundation::UString;
using foundation::UStringView;
using foundation::Utf16Offset;

namespace {

// The length is exclusive: with length 3, locations 0 to 2 are inside, -1 and 3 are not. A
// backward walk leaves the text at -1, so the lower bound matters as much as the upper.
bool outside(Utf16Offset location, Utf16Offset length)
{
    return location.value < 0 || location >= length;
}

// Used for empty patterns, which fail instead of succeeding with zero units; in an alternative the
// other side then still gets its turn.
TokenMatcher neverMatches()
{
    return TokenMatcher([](UStringView, Utf16Offset, Utf16Offset, TokenMatcherDirection) -> TokenMatchResult { return std::nullopt; });
}

// Signed distance to the next unit to examine: after 2 units from location 7, forwards goes on at
// 9 and backwards at 5.
Utf16Offset step(TokenMatcherDirection direction, Utf16Offset units)
{
    return direction == TokenMatcherDirection::Forwards ? units : -units;
}

} // namespace

TokenMatcher::TokenMatcher(MatchFunction matches)
    : m_matches(std::make_shared<const MatchFunction>(std::move(matches)))
{
}

TokenMatchResult TokenMatcher::match(UStringView input, Utf16Offset length, Utf16Offset location, TokenMatcherDirection direction) const
{
    // Matchers index the input directly, so the length they trust must not run past it.
    const Utf16Offset bounded = std::min(length, foundation::length(input));
    // The order changes here to location before length. Both have the same type, so the compiler
    // would not notice a swap.
    return (*m_matches)(input, location, bounded, direction);
}

TokenMatcher singleCharSetMatch(const foundation::CharacterSet& set, TokenType type)
{
    // The set is copied once, so the matcher does not depend on the caller's object, and copies of
    // the closure share that copy.
    auto members = std::make_shared<const foundation::CharacterSet>(set);
    return TokenMatcher([members, type](UStringView input, Utf16Offset location, Utf16Offset length, TokenMatcherDirection) -> TokenMatchResult {
        // Must come before unitAt, since sequences may run a matcher beyond either end.
        if (outside(location, length))
            return std::nullopt;
        const char16_t unit = foundation::unitAt(input, location);
        if (!members->contains(unit))
            return std::nullopt;
        return TokenMatch { { Token { type, location, UString(1, unit) } }, Utf16Offset(1) };
    });
}

TokenMatcher singleCharacterMatch(UStringView character, TokenType type)
{
    if (character.empty())
        return neverMatches();
    // The unit is taken out of the view now, because the viewed text may be gone when the matcher
    // runs.
    const char16_t expected = character.front();
    return TokenMatcher([expected, type](UStringView input, Utf16Offset location, Utf16Offset length, TokenMatcherDirection) -> TokenMatchResult {
        if (outside(location, length) || foundation::unitAt(input, location) != expected)
            return std::nullopt;
        return TokenMatch { { Token { type, location, UString(1, expected) } }, Utf16Offset(1) };
    });
}

// Chains one matcher per unit, so "for" becomes (f + o) + r. Backwards the location must be that
// of the "r", yet the tokens still read f, o, r.
TokenMatcher stringMatch(UStringView text, TokenType)
{
    if (text.empty())
        return neverMatches();
    TokenMatcher joined = singleCharacterMatch(text.substr(0, 1), TokenType::Character);
    for (size_t i = 1; i < text.size(); ++i)
        joined = joined + singleCharacterMatch(text.substr(i, 1), TokenType::Character);
    return joined;
}

// Forwards from 5, a first part covering 2 units puts the second at 7; backwards from 5, a second
// part covering 1 unit puts the first at 4. The nearer part is not retried when the farther one
// fails, so forwards zeroOrMore(a) + a cannot match: the repetition has already taken each "a".
TokenMatcher operator+(const TokenMatcher& first, const TokenMatcher& second)
{
    return TokenMatcher([first, second](UStringView input, Utf16Offset location, Utf16Offset length, TokenMatcherDirection direction) -> TokenMatchResult {
        // The part nearer the start location runs first; the other runs next to it, even when
        // that lies outside the text (each matcher checks its own bounds).
        const bool forwards = direction == TokenMatcherDirection::Forwards;
        const TokenMatcher& nearer = forwards ? first : second;
        const TokenMatcher& farther = forwards ? second : first;
        TokenMatchResult near = nearer.matches()(input, location, length, direction);
        if (!near)
            return std::nullopt;
        TokenMatchResult far = farther.matches()(input, location + step(direction, near->consumed), length, direction);
        if (!far)
            return std::nullopt;
        // Left and right are places in the text, not the order of running, so appending right to
        // left keeps text order in both directions.
        TokenMatch& left = forwards ? *near : *far;
        TokenMatch& right = forwards ? *far : *near;
        left.tokens.insert(left.tokens.end(), std::make_move_iterator(right.tokens.begin()), std::make_move_iterator(right.tokens.end()));
        left.consumed += right.consumed;
        return std::move(left);
    });
}

// The first success wins even if the other side would cover more: forwards on "ab", a | ab covers
// only "a". An empty match is also a success and hides the alternative after it.
TokenMatcher operator|(const TokenMatcher& first, const TokenMatcher& second)
{
    return TokenMatcher([first, second](UStringView input, Utf16Offset location, Utf16Offset length, TokenMatcherDirection direction) -> TokenMatchResult {
        const bool forwards = direction == TokenMatcherDirection::Forwards;
        if (TokenMatchResult result = (forwards ? first : second).matches()(input, location, length, direction))
            return result;
        return (forwards ? second : first).matches()(input, location, length, direction);
    });
}

// Backwards from location 4 in "ab123", a digit matcher succeeds at 4, 3 and 2 and fails at 1,
// giving total 3 and tokens 1, 2, 3.
TokenMatcher repeatedlyMatch(const TokenMatcher& matcher, bool matchZeroEntries)
{
    return TokenMatcher([matcher, matchZeroEntries](UStringView input, Utf16Offset location, Utf16Offset length, TokenMatcherDirection direction) -> TokenMatchResult {
        const TokenMatchResult empty = matchZeroEntries ? TokenMatchResult(TokenMatch {}) : std::nullopt;
        // Starting outside the text counts as zero matches, so an optional repetition still
        // succeeds at either end.
        if (outside(location, length))
            return empty;
        const bool forwards = direction == TokenMatcherDirection::Forwards;
        // Kept per match because tokens within one match are already in text order; reversing a
        // flat list would turn those round too.
        std::vector<std::vector<Token>> runs; // each match's tokens, in the order they were found
        Utf16Offset total { 0 };
        Utf16Offset position = location;
        while (true) {
            TokenMatchResult next = matcher.matches()(input, position, length, direction);
            // A match that covers nothing would repeat at the same place for ever.
            if (!next || next->consumed.value <= 0)
                break;
            total += next->consumed;
            position += step(direction, next->consumed);
            runs.push_back(std::move(next->tokens));
            if (outside(position, length))
                break;
        }
        if (total.value <= 0)
            return empty;
        TokenMatch result { {}, total };
        // Backwards the runs were found right to left; list them left to right.
        if (!forwards)
            std::reverse(runs.begin(), runs.end());
        for (auto& run : runs)
            result.tokens.insert(result.tokens.end(), std::make_move_iterator(run.begin()), std::make_move_iterator(run.end()));
        return result;
    });
}

TokenMatcher oneOrMore(const TokenMatcher& matcher)
{
    return repeatedlyMatch(matcher, false);
}

TokenMatcher zeroOrMore(const TokenMatcher& matcher)
{
    return repeatedlyMatch(matcher, true);
}

// Cannot fail, even outside the text, so a sequence can continue past an absent part.
TokenMatcher maybe(const TokenMatcher& matcher)
{
    return TokenMatcher([matcher](UStringView input, Utf16Offset location, Utf16Offset length, TokenMatcherDirection direction) -> TokenMatchResult {
        if (TokenMatchResult result = matcher.matches()(input, location, length, direction))
            return result;
        return TokenMatch {};
    });
}

// Covers one unit however many the inner matcher would have covered, and fails outside the text,
// so it cannot stand for the end of the input.
TokenMatcher notMatching(const TokenMatcher& matcher)
{
    return TokenMatcher([matcher](UStringView input, Utf16Offset location, Utf16Offset length, TokenMatcherDirection direction) -> TokenMatchResult {
        if (outside(location, length) || matcher.matches()(input, location, length, direction))
            return std::nullopt;
        return TokenMatch { {}, Utf16Offset(1) };
    });
}

// The consumed count stays, so neighbours in a sequence are still placed correctly.
TokenMatcher dropTokens(const TokenMatcher& matcher)
{
    return TokenMatcher([matcher](UStringView input, Utf16Offset location, Utf16Offset length, TokenMatcherDirection direction) -> TokenMatchResult {
        TokenMatchResult result = matcher.matches()(input, location, length, direction);
        if (result)
            result->tokens.clear();
        return result;
    });
}

TokenMatcher flattenMatchers(TokenType type, std::vector<TokenMatcher> matchers)
{
    if (matchers.empty())
        return neverMatches();
    TokenMatcher joined = matchers.front();
    for (size_t i = 1; i < matchers.size(); ++i)
        joined = joined + matchers[i];
    // The text is built from tokens, not cut from the input, so it can be shorter than the match:
    // a dropped quote, letters and a dropped quote over "ab" in quotes give the text ab with 4
    // units consumed.
    return TokenMatcher([joined, type](UStringView input, Utf16Offset location, Utf16Offset length, TokenMatcherDirection direction) -> TokenMatchResult {
        TokenMatchResult result = joined.matches()(input, location, length, direction);
        if (!result)
            return std::nullopt;
        UString text;
        for (const Token& token : result->tokens)
            text += token.text;
        return TokenMatch { { Token { type, location, std::move(text) } }, result->consumed };
    });
}

} // namespace engine
