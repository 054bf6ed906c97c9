/*
 * Builds the table of token matchers, from single characters up to object keys and the `new`
 * operator. Each matcher is a function-local constant made on its first call, and the larger ones
 * call the functions of the smaller, so every part exists before it is used, whatever the start-up
 * order. That holds only while no matcher refers back to itself, directly or through others:
 * re-entering a static's initialization is undefined. `TMLineIndent` runs one of the matchers on a
 * line instead of returning one.
 */
#include "engine/MatcherTable.h"

namespace engine {

using foundation::CharacterSet;
using foundation::UStringView;
using foundation::Utf16Offset;

const CharacterSet& csWhitespace()
{
    return CharacterSet::whitespace();
}

const CharacterSet& csNewLine()
{
    return CharacterSet::newlines();
}

const CharacterSet& csAlphanumeric()
{
    // The two characters are added to a copy, so the set that `CharacterSet` hands out stays as it
    // is. With them, names such as `$el` and `my_var` count as one word.
    static const CharacterSet set = [] {
        CharacterSet s = CharacterSet::alphanumerics();
        s.addCharacters(u"_$");
        return s;
    }();
    return set;
}

const TokenMatcher& TMStart()
{
    // Looks only at the location: it matches at -1, the position before the first unit, and
    // consumes nothing. The text and the direction play no part.
    static const TokenMatcher m([](UStringView, Utf16Offset location, Utf16Offset, TokenMatcherDirection) -> TokenMatchResult {
        if (location.value != -1)
            return std::nullopt;
        return TokenMatch { { Token { TokenType::Start, Utf16Offset(0), {} } }, Utf16Offset(0) };
    });
    return m;
}

// Each single-unit matcher below is one function-local constant.
#define VORLEN_SINGLE_CHARACTER(name, character, type)              \
    const TokenMatcher& name()                                      \
    {                                                               \
        static const TokenMatcher m = singleCharacterMatch(character, TokenType::type); \
        return m;                                                   \
    }

// The third argument is a bare enumerator name, which the macro qualifies with `TokenType::`.
VORLEN_SINGLE_CHARACTER(TMTab, u"\t", Tab)
VORLEN_SINGLE_CHARACTER(TMSpace, u" ", Space)
VORLEN_SINGLE_CHARACTER(TMComma, u",", Comma)
VORLEN_SINGLE_CHARACTER(TMDot, u".", Dot)
VORLEN_SINGLE_CHARACTER(TMColon, u":", Colon)
VORLEN_SINGLE_CHARACTER(TMEquals, u"=", Equals)
VORLEN_SINGLE_CHARACTER(TMDoubleQuote, u"\"", DoubleQuote)
VORLEN_SINGLE_CHARACTER(TMSingleQuote, u"'", SingleQuote)
VORLEN_SINGLE_CHARACTER(TMParensOpen, u"(", ParensOpen)
VORLEN_SINGLE_CHARACTER(TMParensClose, u")", ParensClose)
VORLEN_SINGLE_CHARACTER(TMBlockOpen, u"[", BlockOpen)
VORLEN_SINGLE_CHARACTER(TMBlockClose, u"]", BlockClose)
VORLEN_SINGLE_CHARACTER(TMCurlyOpen, u"{", CurlyOpen)
VORLEN_SINGLE_CHARACTER(TMCurlyClose, u"}", CurlyClose)

#undef VORLEN_SINGLE_CHARACTER

const TokenMatcher& TMNewline()
{
    static const TokenMatcher m = singleCharSetMatch(csNewLine(), TokenType::Newline);
    return m;
}

const TokenMatcher& TMAlphaNumeric()
{
    static const TokenMatcher m = singleCharSetMatch(csAlphanumeric(), TokenType::Alphanumeric);
    return m;
}

const TokenMatcher& TMNewlines()
{
    // The run is built from the one-unit matcher but reported under a token type of its own,
    // Newlines instead of Newline. Tabs, spaces and alphanumerics follow the same pattern.
    static const TokenMatcher m = flattenMatchers(TokenType::Newlines, { oneOrMore(TMNewline()) });
    return m;
}

const TokenMatcher& TMTabs()
{
    static const TokenMatcher m = flattenMatchers(TokenType::Tabs, { oneOrMore(TMTab()) });
    return m;
}

const TokenMatcher& TMSpaces()
{
    static const TokenMatcher m = flattenMatchers(TokenType::Spaces, { oneOrMore(TMSpace()) });
    return m;
}

const TokenMatcher& TMAlphaNumerics()
{
    static const TokenMatcher m = flattenMatchers(TokenType::Alphanumerics, { oneOrMore(TMAlphaNumeric()) });
    return m;
}

const TokenMatcher& TMNew()
{
    static const TokenMatcher m = stringMatch(u"new", TokenType::New);
    return m;
}

const TokenMatcher& TMWordBoundry()
{
    // A boundary is normally at least one unit that is not part of a word. A word at the very
    // beginning of the text has no such unit before it, so the first alternative accepts the start
    // position with none or more of them after it.
    static const TokenMatcher m = (TMStart() + zeroOrMore(notMatching(TMAlphaNumeric()))) | oneOrMore(notMatching(TMAlphaNumeric()));
    return m;
}

const TokenMatcher& TMSomeTabsAndOrSpaces()
{
    // Needs at least one tab or space, whereas `TMAnyTabsAndOrSpaces` also matches where there is
    // none.
    static const TokenMatcher m = oneOrMore(TMTab() | TMSpace());
    return m;
}

const TokenMatcher& TMAnyTabsAndOrSpaces()
{
    static const TokenMatcher m = zeroOrMore(TMTab() | TMSpace());
    return m;
}

const TokenMatcher& TMSomeWhitespace()
{
    // Whitespace here means the newline set, tab and space; `csWhitespace()` is not consulted.
    static const TokenMatcher m = oneOrMore((TMNewline() | TMTab()) | TMSpace());
    return m;
}

const TokenMatcher& TMAnyWhitespace()
{
    static const TokenMatcher m = zeroOrMore((TMNewline() | TMTab()) | TMSpace());
    return m;
}

namespace {
// Whitespace is optional on both sides and may include newlines, so a dot that begins an indented
// continuation line matches too. The result is a new matcher, which each caller keeps in its own
// static.
TokenMatcher spaced(const TokenMatcher& mark)
{
    return (TMAnyWhitespace() + mark) + TMAnyWhitespace();
}
}

const TokenMatcher& TMSpacedDot()
{
    static const TokenMatcher m = spaced(TMDot());
    return m;
}

const TokenMatcher& TMSpacedComma()
{
    static const TokenMatcher m = spaced(TMComma());
    return m;
}

const TokenMatcher& TMSpacedColon()
{
    static const TokenMatcher m = spaced(TMColon());
    return m;
}

const TokenMatcher& TMSpacedEquals()
{
    static const TokenMatcher m = spaced(TMEquals());
    return m;
}

const TokenMatcher& TMSpacedParensOpen()
{
    static const TokenMatcher m = spaced(TMParensOpen());
    return m;
}

const TokenMatcher& TMSpacedCurlyOpen()
{
    static const TokenMatcher m = spaced(TMCurlyOpen());
    return m;
}

const TokenMatcher& TMSpacedParensAndCurlyOpen()
{
    // The whitespace after the parenthesis and before the brace may both be absent, so "({"
    // matches as well as "( {".
    static const TokenMatcher m = TMSpacedParensOpen() + TMSpacedCurlyOpen();
    return m;
}

const TokenMatcher& TMObjectKey()
{
    // The colon is required for a match, but it and the whitespace before it go through
    // `dropTokens`, so that the name is what remains of "name :".
    static const TokenMatcher m = TMAlphaNumerics() + dropTokens(TMAnyWhitespace() + TMColon());
    return m;
}

const TokenMatcher& TMObjectKeys()
{
    // At least one key is required. Each key before the last must be followed by whitespace, while
    // after the last it is optional: in "a: b:" the repeated part covers "a: " and the final key
    // is "b:".
    static const TokenMatcher m = ((dropTokens(TMAnyWhitespace()) + zeroOrMore(TMObjectKey() + dropTokens(TMSomeWhitespace())))
                                      + TMObjectKey())
        + dropTokens(TMAnyWhitespace());
    return m;
}

const TokenMatcher& TMNewOperator()
{
    // The boundaries on both sides keep `new` from matching inside a longer word: in "renew Foo"
    // the unit before it is a letter.
    static const TokenMatcher m = (TMWordBoundry() + TMNew()) + TMWordBoundry();
    return m;
}

Utf16Offset TMLineIndent(UStringView line)
{
    const Utf16Offset length = foundation::length(line);
    // The matcher accepts zero units, so a line without indentation gives 0. Tabs are not
    // expanded: a tab and two spaces give 3.
    TokenMatchResult result = TMAnyTabsAndOrSpaces().match(line, length, Utf16Offset(0), TokenMatcherDirection::Forwards);
    return result ? result->consumed : Utf16Offset(0);
}

} // namespace engine
