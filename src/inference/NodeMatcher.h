#pragma once
// Node matchers: small pattern programs that look at a syntax node, may record what they saw in an
// output record, and answer whether they matched. They climb the tree from a node through parents.
//
// The combining operators are named functions:
//
//   operator  function                       meaning
//   a ^^ b    thenParent(a, b)               a here, then b at the parent of what a accepted last
//   a *^ b    climbUntil(a, b)               b here, or climb through unbroken a matches until b
//   m ^+      oneOrMoreUp(m)                 m here, then again at each parent while it matches
//   m --      keepLast(m)                    run m on a fresh output; keep only its `last`
//   a ^|| b   either(a, b)                   a, else b on the same input (a's records stay)
//   a ^> b    thenChildBefore(a, b)          a here, then b at the child just before the location
//   a ^&& b   both(a, b)                     a, then b on the same input
//   m ^?      optional(m)                    m, matching whatever m answered
//
// Records are never undone: when a composite fails after one of its parts matched, what the part
// recorded stays in the output, and an alternative tried next sees it.
//
// `*^` and `^+` step up from the `last` their operand left. A step that comes back to a node the
// climb has already run on (an operand that matched without moving `last` up) ends the climb as
// if there were no parent, instead of going round for ever.

#include "inference/AST.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace inference {

struct NMInput {
    NodePtr node;
    engine::Location location;
};

// A capture: a syntax node, or a JSON value taken from a node's data.
using NMCapture = std::variant<NodePtr, foundation::Json>;

struct NMOutput {
    explicit NMOutput(NodePtr lastNode = nullptr) : last(std::move(lastNode)) {}

    std::map<std::string, NMCapture> data;
    std::vector<NodePtr> matched;
    NodePtr last;

    // The capture under `key` as a node, or null.
    NodePtr nodeAt(const std::string& key) const;
    // The capture under `key` as JSON, or null.
    const foundation::Json* jsonAt(const std::string& key) const;
};

class NodeMatcher {
public:
    using MatchFunction = std::function<bool(const NMInput&, NMOutput&)>;

    explicit NodeMatcher(MatchFunction matches) : m_matches(std::move(matches)) {}

    bool matches(const NMInput& input, NMOutput& output) const { return m_matches(input, output); }

private:
    MatchFunction m_matches;
};

using Matcher = std::shared_ptr<const NodeMatcher>;

Matcher makeMatcher(NodeMatcher::MatchFunction matches);

Matcher thenParent(Matcher lhs, Matcher rhs);
Matcher climbUntil(Matcher lhs, Matcher rhs);
Matcher oneOrMoreUp(Matcher m);
Matcher keepLast(Matcher m);
Matcher either(Matcher lhs, Matcher rhs);
Matcher thenChildBefore(Matcher lhs, Matcher rhs);
Matcher both(Matcher lhs, Matcher rhs);
Matcher optional(Matcher m);

} // namespace inference
