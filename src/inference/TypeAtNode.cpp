/*
 * A syntax node is turned into a type by trying four tree shapes in a fixed order. Each shape is a
 * matcher that climbs from the node and leaves the nodes it accepted in `matched`, which the
 * branches read by position. The branch then picks a name or type hash, preferring what the tree
 * already carries, and resolves it in the scope found at a node's location. Only property accesses
 * without a usable recorded type are worked out member by member.
 */
#include "inference/TypeAtNode.h"

#include "inference/Members.h"
#include "inference/NamedMatchers.h"

namespace inference {

using foundation::Json;

namespace {

// identifier ^^ Value
const Matcher& identifierAtValueBase()
{
    // Built on the first call and reused by later ones; initialisation of a local static is
    // thread-safe.
    static const Matcher m = thenParent(NMIdentifier(), NMValue());
    return m;
}

// identifier ^^ (Access ^^ (Expressions ^^ Value))
const Matcher& identifierInAccess()
{
    // The nesting fixes the positions read later: identifier 0, access 1, access list 2, value 3.
    // Changing the pattern means changing those indexes.
    static const Matcher m = thenParent(NMIdentifier(), thenParent(NMAccess(), thenParent(NMExpressions(), NMValue())));
    return m;
}

// Call ^|| Block ^|| Arr ^|| Obj ^|| Literal
const Matcher& typedNode()
{
    static const Matcher m = either(NMCall(), either(NMBlock(), either(NMArr(), either(NMObj(), NMLiteral()))));
    return m;
}

// Expressions ^^ ((Arr ^|| Obj) ^^ Value)
const Matcher& literalElementList()
{
    static const Matcher m = thenParent(NMExpressions(), thenParent(either(NMArr(), NMObj()), NMValue()));
    return m;
}

const Json* typePathOf(const NodePtr& value)
{
    const Json* data = value->data();
    const Json* path = data ? foundation::member(*data, "typePath") : nullptr;
    // Anything but an array counts as no path, so callers may index the result once they have
    // checked its size.
    return path && path->is_array() ? path : nullptr;
}

// The final step shared by the patterns: resolve `name` in the scope around the value node.
std::optional<TypeAtNode> resolveName(const Json& name, const NodePtr& value, Scope& globalScope)
{
    auto scope = globalScope.getScopeAt(value->location());
    if (!scope)
        return std::nullopt;
    // A result is returned even when the type is null, which tells the caller that the shape was
    // recognised.
    return TypeAtNode { typeForAnyObject(name, *scope), value, scope };
}

// The type of a value's whole access chain, resolved member by member from its base name.
std::optional<TypeAtNode> resolveChain(const NodePtr& value, Scope& globalScope)
{
    NodePtr base = value->getChild(0);
    auto properties = std::dynamic_pointer_cast<ASTArray>(value->getChild(1));
    if (!base || !properties)
        return std::nullopt;
    auto scope = globalScope.getScopeAt(base->location());
    if (!scope)
        return std::nullopt;
    const Json* baseName = base->data();
    if (!baseName || !baseName->is_string())
        return std::nullopt;
    // Members can be looked up only on an object type, so any other base ends the attempt with no
    // result.
    auto object = as<TObject>(scope->getVariableType(baseName->get_ref<const std::string&>()));
    if (!object)
        return std::nullopt;

    std::vector<std::string> path;
    for (int64_t index = 0; index < properties->count(); ++index) {
        NodePtr item = properties->getChild(index);
        NodePtr name = item ? item->getChild(0) : nullptr;
        if (name && name->data() && name->data()->is_string())
            path.push_back(name->data()->get<std::string>());
    }
    // With no names to follow, the answer is the type of the base itself.
    TypePtr type = object;
    if (!path.empty()) {
        PathResult result = object->resolvePath(path, *scope);
        // A remainder means that the path could not be followed to its end; the type is then null
        // rather than that of the last member reached.
        type = result.remainder.empty() ? result.type : nullptr;
    }
    return TypeAtNode { type, value, scope };
}

} // namespace

std::optional<NMOutput> matchToAST(const Matcher& matcher, const NodePtr& ast)
{
    if (!matcher || !ast)
        return std::nullopt;
    // Each run has its own output, so records left by a failed pattern never reach the next one.
    NMOutput output;
    if (!matcher->matches(NMInput { ast, ast->location() }, output))
        return std::nullopt;
    return output;
}

std::optional<TypeAtNode> getTypeFromAST(const NodePtr& node, Scope& globalScope)
{
    if (!node)
        return std::nullopt;

    if (auto match = matchToAST(identifierAtValueBase(), node)) {
        const NodePtr& identifier = match->matched[0];
        const NodePtr& value = match->matched[1];
        const Json* path = typePathOf(value);
        if (path && !path->empty() && (*path)[0].is_string())
            return resolveName((*path)[0], value, globalScope);
        // Without a usable path the identifier's own text is the name, and the identifier takes
        // the value's place both in the scope search and in the result.
        return resolveName(*identifier->data(), identifier, globalScope);
    }

    if (auto match = matchToAST(identifierInAccess(), node)) {
        const NodePtr& accessList = match->matched[2];
        const NodePtr& value = match->matched[3];
        if (const Json* path = typePathOf(value)) {
            int64_t size = static_cast<int64_t>(path->size());
            // Entry 0 of the path belongs to the base, so access i pairs with entry i + 1. For
            // ["#a", "#b", "#c"] and two accesses, a node in the second one (index 1) gets "#c".
            // The bound on `size` covers a path shorter than the access list.
            for (int64_t index = 0; index < accessList->count() && index + 1 < size; ++index) {
                NodePtr access = accessList->getChild(index);
                if (!access)
                    continue;
                const Json& entry = (*path)[static_cast<size_t>(index + 1)];
                if (!entry.is_string() || !access->containsLocation(node->location()))
                    continue;
                // "?" reads as the unknown type, so it is passed over and the chain is resolved
                // from its base name instead.
                if (entry.get_ref<const std::string&>() == "?")
                    continue;
                return resolveName(entry, value, globalScope);
            }
        }
        return resolveChain(value, globalScope);
    }

    if (auto match = matchToAST(typedNode(), node)) {
        const NodePtr& typed = match->matched[0];
        if (!typed->typeHash())
            return std::nullopt;
        // The hash is wrapped as JSON text so that it takes the same route as a name.
        return resolveName(Json(*typed->typeHash()), typed, globalScope);
    }

    if (auto match = matchToAST(literalElementList(), node)) {
        // The hash comes from the enclosing value at position 2, not from the array or object node
        // at position 1.
        const NodePtr& value = match->matched[2];
        if (!value->typeHash())
            return std::nullopt;
        return resolveName(Json(*value->typeHash()), value, globalScope);
    }

    return std::nullopt;
}

} // namespace inference
