#pragma once
// The vocabulary of node matchers: one matcher per node type the code intelligence cares about,
// identifiers, the "new" operator, expression lists, the root and any node, and three functions
// that make matchers. Each named matcher is built once, on first use (thread-safe statics).
//
// A named matcher that accepts a node appends it to `matched` and makes it `last`; `NMAny` only
// sets `last`. A rejecting matcher leaves the output untouched.

#include "inference/NodeMatcher.h"

#include <string>

namespace inference {

const Matcher& NMLiteral();
const Matcher& NMBlock();
const Matcher& NMParens();
const Matcher& NMArr();
const Matcher& NMObj();
const Matcher& NMAccess();
const Matcher& NMBlockComment();
const Matcher& NMAssign();
const Matcher& NMValue();
const Matcher& NMCall();
// A "Literal" with data; data that is text must be an identifier. Captures "literal".
const Matcher& NMIdentifier();
// An "Op" / a "Call" whose data is the text "new".
const Matcher& NMNew();
const Matcher& NMNewCall();
// A node of type "Expressions" (every array node); captures the children around the input
// location as "precursor" and "sucessor".
const Matcher& NMExpressions();
// A node without parent.
const Matcher& NMRoot();
// Any node; sets `last` only.
const Matcher& NMAny();

// A matcher accepting nodes whose type is `typeName`.
Matcher NMTypeMatcher(std::string typeName);

// The nearest node, from the input node up through its ancestors, for which `predicate(node,
// value)` holds.
template<typename Value>
Matcher NMParentTypeOf(std::function<bool(const NodePtr&, const Value&)> predicate, Value value)
{
    auto test = makeMatcher([predicate, value](const NMInput& input, NMOutput& output) {
        if (!input.node || !predicate(input.node, value))
            return false;
        output.matched.push_back(input.node);
        output.last = input.node;
        return true;
    });
    return climbUntil(NMAny(), test);
}

// Accepts the input node when `m` rejects it (run on a scratch output, so nothing of the failed
// attempt is recorded); records the input node on acceptance.
Matcher NMNot(Matcher m);

// Whether `text` is an identifier: one of _ $ A-Z a-z U+00A0..U+FFFF, then any of those or digits.
bool isIdentifierText(std::string_view text);

} // namespace inference
