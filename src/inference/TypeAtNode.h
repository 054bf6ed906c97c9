#pragma once
// The type of the expression at a syntax node, and one matcher run from a node.

#include "inference/AST.h"
#include "inference/NodeMatcher.h"
#include "inference/Scope.h"

#include <optional>

namespace inference {

// What `getTypeFromAST` found: the type (null when the shape was recognised but the type did not
// resolve), the node that carries the expression, and the scope the type was resolved in.
struct TypeAtNode {
    TypePtr type;
    NodePtr value;
    std::shared_ptr<Scope> localScope;
};

// Runs `matcher` from `ast` (with the node's own location) on a fresh output; the output when it
// matched.
std::optional<NMOutput> matchToAST(const Matcher& matcher, const NodePtr& ast);

// Recognises, in this order: an identifier at the base of a value, an identifier in one property
// access of a value, a call / block / array / object / literal node, and the element list of an
// array or object literal at the base of a value. The first shape that matches decides alone.
std::optional<TypeAtNode> getTypeFromAST(const NodePtr& node, Scope& globalScope);

} // namespace inference
