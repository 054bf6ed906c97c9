/*
 * A tree of scopes is laid over one JSON document, and questions about names, hashes and positions
 * are answered from it. `make` creates the top scope and then builds the subtree by recursion.
 * Each scope keeps plain pointers into the document and shares its ownership, which keeps those
 * pointers valid. Name and hash lookups climb through the parents, while the search by location
 * goes down through the children.
 */
#include "inference/Scope.h"

#include <algorithm>

namespace inference {

using foundation::Json;

namespace {

const Json& emptyObject()
{
    // Static because scopes keep pointers to it in place of a missing object.
    static const Json empty = Json::object();
    return empty;
}

const Json* objectAt(const Json& description, std::string_view key)
{
    const Json* value = foundation::member(description, key);
    return value && value->is_object() ? value : nullptr;
}

} // namespace

std::shared_ptr<Scope> Scope::make(std::shared_ptr<const Json> description, const std::shared_ptr<Scope>& parent,
                                   std::shared_ptr<const Members> globals)
{
    // Taken before `description` is moved from on the next line.
    const Json* root = description.get();
    auto scope = std::make_shared<Scope>(std::move(description), root, parent, std::move(globals));
    // Cannot be done in the constructor: `weak_from_this` is empty until a shared pointer owns the
    // scope, and the children would get no parent.
    scope->buildChildren();
    return scope;
}

Scope::Scope(std::shared_ptr<const Json> document, const Json* description, std::weak_ptr<Scope> parent,
             std::shared_ptr<const Members> globals)
    : m_document(std::move(document))
    , m_parent(std::move(parent))
    , m_scope(description && description->is_object() ? description : &emptyObject())
    , m_globals(std::move(globals))
{
    const Json* vars = objectAt(*m_scope, "vars");
    const Json* refs = objectAt(*m_scope, "refs");
    // `m_vars` and `m_refs` fall back to the empty object, so they can be read without a null
    // check; `m_typeDict` stays null when absent and must be tested.
    m_vars = vars ? vars : &emptyObject();
    m_refs = refs ? refs : &emptyObject();
    if (const Json* text = foundation::member(*m_scope, "location"); text && text->is_string())
        m_location.fromString(text->get_ref<const std::string&>());
    m_typeDict = objectAt(*m_scope, "typeDict");
}

void Scope::buildChildren()
{
    const Json* children = foundation::member(*m_scope, "children");
    if (!children || !children->is_array())
        return;
    for (const Json& element : *children) {
        // Children get no globals of their own; a lookup reaches them by climbing to the root.
        auto child = std::make_shared<Scope>(m_document, &element, weak_from_this(), nullptr);
        child->buildChildren();
        m_children.push_back(std::move(child));
    }
}

TypePtr Scope::getVariableType(const std::string& name) const
{
    std::vector<std::string> chain;
    return variableType(name, chain);
}

TypePtr Scope::variableType(const std::string& name, std::vector<std::string>& chain) const
{
    if (name.starts_with('#'))
        return getHashType(name);

    TypePtr candidate;
    // A name in this scope's own vars hides the same name further out. The globals are asked last,
    // and only where no parent is alive.
    if (auto it = m_vars->find(name); it != m_vars->end()) {
        candidate = Type::fromAny(&*it);
    } else if (auto parent = m_parent.lock()) {
        candidate = parent->variableType(name, chain);
    } else if (m_globals) {
        if (auto global = m_globals->find(name); global != m_globals->end())
            candidate = global->second;
    }
    if (!candidate)
        return nullptr;

    auto literal = as<Literal>(candidate);
    if (!literal || !(literal->value().starts_with('#') || literal->value().starts_with('@')))
        return candidate;
    // Follow the reference from this same scope, unless it is already being followed.
    if (std::find(chain.begin(), chain.end(), literal->value()) != chain.end())
        return nullptr;
    // With vars {"@a": "@b", "@b": "@a"}, asking for "@a" puts "@b" and then "@a" on the chain;
    // the next answer is "@b" again, so the result is null. The chain is shared with the parents'
    // calls, so a loop running across scopes ends too.
    chain.push_back(literal->value());
    return variableType(literal->value(), chain);
}

TypePtr Scope::getHashType(const std::string& hash) const
{
    if (auto parent = m_parent.lock()) {
        if (auto type = parent->getHashType(hash))
            return type;
    }
    if (m_typeDict) {
        if (auto it = m_typeDict->find(hash); it != m_typeDict->end()) {
            // Types are not changed once handed out, so each entry is read once per compile:
            // completion asks for hundreds of names per request.
            std::lock_guard lock(m_hashTypesMutex);
            // A first request creates a null slot, which marks the entry as not yet read. Later
            // requests get the same type object, which is why it must not be changed.
            auto& type = m_hashTypes[hash];
            if (!type)
                type = Type::fromAny(&*it);
            return type;
        }
    }
    // A hash such as "#x" without an entry becomes a literal of its own text. A parent therefore
    // always answers, and the table above is consulted only in a scope with no live parent.
    return Type::fromAny(Json(hash));
}

bool Scope::containsLocation(const engine::Location& location) const
{
    // The root takes in every location, whatever its description says, so a search started there
    // always finds a scope.
    if (m_parent.expired())
        return true;
    return m_location.contains(location);
}

std::shared_ptr<Scope> Scope::getScopeAt(const engine::Location& location)
{
    if (!containsLocation(location))
        return nullptr;
    for (const auto& child : m_children)
        if (auto found = child->getScopeAt(location))
            return found;
    return shared_from_this();
}

std::shared_ptr<TObject> Scope::asObject() const
{
    std::shared_ptr<TObject> object;
    if (auto parent = m_parent.lock()) {
        object = parent->asObject();
    } else {
        object = std::make_shared<TObject>(Json::object());
        if (m_globals)
            for (const auto& [name, type] : *m_globals)
                if (!name.starts_with('@'))
                    object->mutableMembers()[name] = type;
    }
    // Written after the outer names, so an inner variable replaces an outer one of the same name.
    // References are not followed: a variable described as "#h" is stored as that literal.
    for (auto it = m_vars->begin(); it != m_vars->end(); ++it)
        object->mutableMembers()[it.key()] = Type::fromAny(&it.value());
    return object;
}

Members Scope::variables() const
{
    Members table;
    if (auto parent = m_parent.lock())
        table = parent->variables();
    else if (m_globals)
        table = *m_globals;
    for (auto it = m_vars->begin(); it != m_vars->end(); ++it)
        table[it.key()] = Type::fromAny(&it.value());
    return table;
}

} // namespace inference
