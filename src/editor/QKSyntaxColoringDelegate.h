#pragma once
// CoffeeScript colouring by a fixed, ordered list of regular expressions. Colours go to the text
// view as temporary foreground colours, so colouring never edits, undoes or saves anything.
//
// A recolour first takes the temporary colour off the range, then applies every rule in order,
// each replacing the colour on what it matches: later rules win, which is how strings override
// keywords inside them and comments override everything before them on their line. Single-line
// rules search only the range (the code view hands over whole lines), line by line; block strings
// and block comments are searched in the whole text whenever the range shows one of their
// delimiters. The rules paint into a table of the range's colours, which goes to the text view in
// one step at the end: a long line's tokens cost the view's colour runs one pass, not one per rule.
//
// The cost of a recolour is bounded: a rule is not searched in a line that lacks the characters
// it needs; the comment, string, operator and symbol comparator rules are found by direct scans
// (DirectRuleScans.h), linear however long the line; and every other search runs under a time
// limit that lets linear work through (a couple of backtracking states per character) but cuts
// off the backtracking some rules fall into on long lines (the key rule over a long name). A line
// where a rule runs out of time keeps none of that rule's colour; every other line and rule
// colours as before.

#include "editor/QKSyntaxColouringDelegate.h"
#include "platform/foundation/RegularExpression.h"

#include <map>
#include <string>

namespace editor {

class QKSyntaxColoringDelegate : public QKSyntaxColouringDelegate {
public:
    // Colour key ("comment", "string", "keyword", …) to the attributes it sets. Built once.
    static const std::map<std::string, SyntaxTextAttributes>& syntaxColors();

    void textView(SyntaxColouringTarget& textView, foundation::Range range) override;

    // Sets `attributes` on capture group `matchGroup` (0: the whole match) of every match of
    // `regex`, compiled with `options`, within `range` of the text view's text. A match whose
    // group took no part is skipped. Patterns are compiled once per process. A search that runs
    // out of time colours nothing.
    static void setTextAttributes(const SyntaxTextAttributes& attributes, foundation::UStringView regex, int matchGroup,
                                  uint32_t options, foundation::Range range, SyntaxColouringTarget& textView);
};

} // namespace editor
