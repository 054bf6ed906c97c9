#pragma once
// Some colouring rules found in a line by a direct scan instead of the regular-expression engine:
// the same ranges as the rule's pattern gives (the colouring tests compare the two on every
// arrangement of the characters involved), in one pass and without a time limit.
//
// The comment rule's pattern, (["'].*#.*["'])|(\/.*#.*\/)|(#.*) with group 3 coloured, backtracks
// from every quote or slash over the whole rest of the line, which is quadratic on a long line
// full of quotes, although what it matches is simple:
//
// - at a quote, the first alternative reaches the last quote of the line's dot-run (the characters
//   up to the next line terminator, which "." does not take) when a "#" lies between the two, and
//   colours nothing;
// - at a slash, the second alternative does the same with the last slash;
// - at a "#", the third takes the rest of the dot-run, which is coloured.
//
// The string rule, ["].*?["]|['].*?['], takes a quote to the next same quote in its dot-run; the
// operator rule, [+/*-], each of those characters; the comparator rule [!=|<>&]{2}|[<>] two
// characters of the first set, or else one "<" or ">". Every search goes on after each match, as
// the engine's does; a long line costs these rules one reading each.

#include "platform/foundation/Range.h"
#include "platform/foundation/UString.h"

#include <vector>

namespace editor {

// The comment ranges (group 3) of the comment rule's matches in `searched` of `text`, in order.
std::vector<foundation::Range> commentRuleRanges(foundation::UStringView text, foundation::Range searched);
// The matches of the string rule, of the operator rule and of the symbol comparator rule.
std::vector<foundation::Range> stringRuleRanges(foundation::UStringView text, foundation::Range searched);
std::vector<foundation::Range> operatorRuleRanges(foundation::UStringView text, foundation::Range searched);
std::vector<foundation::Range> comparatorSymbolRuleRanges(foundation::UStringView text, foundation::Range searched);

} // namespace editor
