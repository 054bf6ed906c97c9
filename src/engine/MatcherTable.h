#pragma once
// The named token matchers and character sets: whitespace runs, punctuation with optional
// whitespace around it, words, object keys followed by colons and the operator "new". Each is
// built on first use, once per process (thread-safe), and lives until the process ends.
//
// Every definition below is written with the combinators of TokenMatcher.h.

#include "engine/TokenMatcher.h"

namespace engine {

// Space, tab and the other Unicode space separators.
const foundation::CharacterSet& csWhitespace();
// U+000A to U+000D, U+0085, U+2028, U+2029.
const foundation::CharacterSet& csNewLine();
// The word characters: Unicode letters, marks and numbers, plus "_" and "$".
const foundation::CharacterSet& csAlphanumeric();

// Matches only at location -1 (a backward match that has run past the first unit): one `Start`
// token at 0 with empty text, consuming nothing.
const TokenMatcher& TMStart();
const TokenMatcher& TMNewline();
const TokenMatcher& TMTab();
const TokenMatcher& TMSpace();
const TokenMatcher& TMComma();
const TokenMatcher& TMDot();
const TokenMatcher& TMColon();
const TokenMatcher& TMEquals();
const TokenMatcher& TMDoubleQuote();
const TokenMatcher& TMSingleQuote();
const TokenMatcher& TMParensOpen();
const TokenMatcher& TMParensClose();
const TokenMatcher& TMBlockOpen();
const TokenMatcher& TMBlockClose();
const TokenMatcher& TMCurlyOpen();
const TokenMatcher& TMCurlyClose();
const TokenMatcher& TMAlphaNumeric();

// Runs reported as one token each.
const TokenMatcher& TMNewlines();
const TokenMatcher& TMTabs();
const TokenMatcher& TMSpaces();
// A whole word as one `Alphanumerics` token.
const TokenMatcher& TMAlphaNumerics();
// "n", "e", "w" as three `Character` tokens.
const TokenMatcher& TMNew();
// (TMStart + zeroOrMore(notMatching(TMAlphaNumeric))) | oneOrMore(notMatching(TMAlphaNumeric))
const TokenMatcher& TMWordBoundry();
const TokenMatcher& TMSomeTabsAndOrSpaces();
const TokenMatcher& TMAnyTabsAndOrSpaces();
const TokenMatcher& TMSomeWhitespace();
const TokenMatcher& TMAnyWhitespace();

// (TMAnyWhitespace + mark) + TMAnyWhitespace: a mark with optional whitespace (newlines
// included) on both sides.
const TokenMatcher& TMSpacedDot();
const TokenMatcher& TMSpacedComma();
const TokenMatcher& TMSpacedColon();
const TokenMatcher& TMSpacedEquals();
const TokenMatcher& TMSpacedParensOpen();
const TokenMatcher& TMSpacedCurlyOpen();
// TMSpacedParensOpen + TMSpacedCurlyOpen
const TokenMatcher& TMSpacedParensAndCurlyOpen();
// A word, optional whitespace and a colon; reports the word only.
const TokenMatcher& TMObjectKey();
// The chain of nested implicit object keys before a position, reported key by key:
// ((dropTokens(TMAnyWhitespace) + zeroOrMore(TMObjectKey + dropTokens(TMSomeWhitespace)))
//   + TMObjectKey) + dropTokens(TMAnyWhitespace)
const TokenMatcher& TMObjectKeys();
// "new" standing as a whole word: (TMWordBoundry + TMNew) + TMWordBoundry
const TokenMatcher& TMNewOperator();

// The number of leading tabs and spaces of `line` (each tab counts 1).
foundation::Utf16Offset TMLineIndent(foundation::UStringView line);

} // namespace engine
