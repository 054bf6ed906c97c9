#pragma once
// The regular expressions that colour CoffeeScript, in the order they are applied, with the
// characters each one needs to find anything in a line.

#include "platform/foundation/Range.h"
#include "platform/foundation/UString.h"

#include <span>
#include <vector>

namespace editor {

struct ColouringRule {
    const char* colourKey;
    // Written exactly as it must run: a quote character inside a pattern is part of it.
    const char16_t* pattern;
    // The capture group that takes the colour; 0 is the whole match.
    int matchGroup;
    // What a line must hold for the pattern to match there at all: alternatives separated by
    // spaces, each a set of ASCII characters that must all be present (CharactersPresent). A line
    // that holds none of them cannot match, so the search is skipped.
    const char* needs;
    // The pattern's digit class also takes the digits of other scripts: any non-ASCII character
    // counts as one of them.
    bool nonAsciiMayMatch = false;
    // When set, a finer test after `needs`: words separated by spaces, one of which the line must
    // hold as written for the pattern to match there (a keyword rule cannot match a line that
    // holds none of its keywords, however many of their letters it has).
    const char* words = nullptr;
    // The backtracking states a search of this rule may save per character searched before it
    // gives up (MatchTimeLimit). Two let the rules' linear work through; the key and keyword rules
    // try a name or a list of words at every word start and need more on a long line of code.
    int statesPerCharacter = 2;
    // When set, finds in a line exactly what the pattern colours there (the ranges of its group),
    // in one linear pass and without a time limit: for a pattern that backtracks on long lines
    // although what it matches is simple.
    std::vector<foundation::Range> (*scan)(foundation::UStringView text, foundation::Range line) = nullptr;
};

// The single-line rules, in order. None of their matches runs past the end of a line, except that
// the constructor rule's blank may be the line feed itself (and the name then stays uncoloured).
std::span<const ColouringRule> lineColouringRules();
// The string-interpolation rule, which runs again after block strings are coloured.
const ColouringRule& formatColouringRule();

// A block string runs from three quotes to the next three quotes, or to the end of the text; the
// dot takes line separators.
inline constexpr const char16_t* kBlockStringPattern = uR"re((["']{3}.*?["']{3})|(["']{3}.*))re";
// A block comment runs from a line starting with "###" to the next "###" and the rest of its
// line; the dot takes line separators, "^" and "$" match at every line.
inline constexpr const char16_t* kBlockCommentPattern = uR"re(^###.*?###[^\n]*$)re";

} // namespace editor
