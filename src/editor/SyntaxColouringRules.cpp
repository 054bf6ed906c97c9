#include "editor/SyntaxColouringRules.h"

#include "editor/DirectRuleScans.h"

#include <iterator>

namespace editor {

namespace {

// Every keyword's letters, and the at sign.
constexpr const char* kKeywordNeeds = "@ null this new delete typeof in instanceof return throw break continue debugger yield if else "
                                      "switch for while do try catch finally class extends super undefined then unless until loop of by when";

// The rules with a scan (DirectRuleScans.h) are found by it, not by the engine; their patterns say
// what the scans find.
constexpr ColouringRule kLineRules[] = {
    { "operator", uR"re([+/*-])re", 0, "+ / * -", false, nullptr, 2, operatorRuleRanges },
    { "comparator", uR"re(\b(is|isnt|not|and|or)(?=\b))re", 0, "is not and or", false, "is not and or" },
    { "comparator", uR"re([!=|<>&]{2}|[<>])re", 0, "! = | < > &", false, nullptr, 2, comparatorSymbolRuleRanges },
    // Hexadecimal digits are lower case only: "0xFF" stays uncoloured.
    { "number", uR"re(\b(\d+(\.\d+)?(e(\+|\-)?\d+)?(f|d)?|0x[\da-f]+)\b)re", 0, "0 1 2 3 4 5 6 7 8 9", true },
    { "boolean", uR"re(\b(true|false)\b)re", 0, "true false" },
    // An object key with its colon.
    { "key", uR"re([0-9a-zA-Z_]+:)re", 0, ":", false, nullptr, 4 },
    // Every at sign too; the name after it keeps the text colour. The words are grouped by their
    // first letters, which finds exactly what the plain list of words finds (a match is a whole
    // word, so at most one of them matches at a place) with half the backtracking.
    { "keyword",
      uR"re(\b(n(?:ull|ew)|t(?:his|ypeof|hrow|ry|hen)|d(?:elete|ebugger|o)|i(?:n|nstanceof|f)|return|b(?:reak|y)|c(?:ontinue|atch|lass)|yield|e(?:lse|xtends)|s(?:witch|uper)|f(?:or|inally)|w(?:hile|hen)|un(?:defined|less|til)|loop|of)(?=\b)|@)re",
      0, kKeywordNeeds, false, kKeywordNeeds, 8 },
    // The dot and the name after it.
    { "property", uR"re(\.[a-zA-Z_]{1}[a-zA-Z0-9_]*)re", 0, "." },
    // The range operators ".." and "...".
    { "comprehension", uR"re([\.]{2,3})re", 0, "." },
    { "function", uR"re([-|=]>)re", 0, "-> |> =>" },
    { "constructor", uR"re(\b(new)\s(\w*))re", 0, "new" },
    // A quoted run on one line, shortest match.
    { "string", uR"re(["].*?["]|['].*?['])re", 0, "\" '", false, nullptr, 2, stringRuleRanges },
    // Only regular expressions whose first character is a caret.
    { "regex", uR"re(/\^.*?/)re", 0, "/^" },
    // String interpolations.
    { "format", uR"re(#[{].*?[}])re", 0, "#{}" },
    // A "#" inside a quoted run or between slashes is taken by the first two alternatives, whose
    // group 3 takes no part, so it is not coloured as a comment. Every alternative needs a "#".
    // The engine would try every quote against the rest of the line.
    { "comment", uR"re((["'].*#.*["'])|(\/.*#.*\/)|(#.*))re", 3, "#", false, nullptr, 2, commentRuleRanges },
};

} // namespace

std::span<const ColouringRule> lineColouringRules() { return kLineRules; }

const ColouringRule& formatColouringRule() { return kLineRules[13]; }

} // namespace editor
