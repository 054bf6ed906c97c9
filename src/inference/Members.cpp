#include "inference/Members.h"

#include "inference/Scope.h"

#include <algorithm>
#include <set>

namespace inference {

using foundation::Json;

namespace {

// Inheritance chains of real programs are a handful of levels deep; the limit only cuts off
// pathological input whose cycle goes through freshly built type objects.
constexpr size_t kMaxChainLength = 128;

// Remembers what a walk along `xtends` or `aliasOf` has visited: type objects by identity and
// references by their text, since every lookup of a reference builds a new type object.
class ChainGuard {
public:
    // False when `type` (or the reference it came from) was visited already.
    bool enter(const TypePtr& type, const TypePtr& reference)
    {
        if (m_steps++ >= kMaxChainLength)
            return false;
        if (!m_objects.insert(type).second)
            return false;
        if (auto literal = as<Literal>(reference); literal && !m_names.insert(literal->value()).second)
            return false;
        return true;
    }

private:
    size_t m_steps = 0;
    // Held, not just compared, so that a freed object's address cannot come back as a false repeat.
    std::set<TypePtr> m_objects;
    std::set<std::string> m_names;
};

void collectMembers(const std::shared_ptr<TObject>& object, const Scope& scope, ChainGuard& guard, MemberTable& table)
{
    if (const TypePtr& xtends = object->xtends()) {
        auto base = as<TObject>(typeForAnyObject(xtends, scope));
        if (base && guard.enter(base, xtends))
            collectMembers(base, scope, guard, table);
    }
    extendTypeDict(table, object->members(), object);

    if (!object->annotations() || !object->annotations()->is_object())
        return;
    const Json* excluded = foundation::member(*object->annotations(), "excludeInherited");
    if (!excluded || !excluded->is_array())
        return;
    bool allText = std::all_of(excluded->begin(), excluded->end(), [](const Json& v) { return v.is_string(); });
    if (!allText)
        return;
    for (const Json& name : *excluded)
        table.erase(name.get<std::string>());
}

} // namespace

MemberTable membersForObject(const std::shared_ptr<TObject>& object, const Scope& scope)
{
    MemberTable table;
    if (!object)
        return table;
    ChainGuard guard;
    guard.enter(object, nullptr);
    collectMembers(object, scope, guard, table);
    return table;
}

MemberTable membersForType(const std::string& name, const Scope& scope)
{
    return membersForObject(as<TObject>(typeForAnyObject(name, scope)), scope);
}

MemberTable membersForType(const TypePtr& type, const Scope& scope)
{
    return membersForObject(as<TObject>(typeForAnyObject(type, scope)), scope);
}

MemberTable membersForType(const Json& value, const Scope& scope)
{
    return membersForObject(as<TObject>(typeForAnyObject(value, scope)), scope);
}

TypePtr typeForAnyObject(const std::string& name, const Scope& scope) { return scope.getVariableType(name); }

TypePtr typeForAnyObject(const TypePtr& type, const Scope& scope)
{
    if (auto literal = as<Literal>(type))
        return scope.getVariableType(literal->value());
    return type;
}

TypePtr typeForAnyObject(const Json& value, const Scope& scope)
{
    if (value.is_string())
        return scope.getVariableType(value.get_ref<const std::string&>());
    return nullptr;
}

TypePtr resolveAlias(const TypePtr& type, const Scope& scope)
{
    ChainGuard guard;
    TypePtr current = type;
    guard.enter(current, nullptr);
    while (true) {
        auto object = as<TObject>(current);
        if (!object || !object->aliasOf())
            return current;
        TypePtr next = typeForAnyObject(object->aliasOf(), scope);
        if (!next)
            return current;
        if (!guard.enter(next, object->aliasOf()))
            return nullptr;
        current = next;
    }
}

bool typeIsAliasOf(const TypePtr& alias, const TypePtr& type)
{
    auto object = as<TObject>(alias);
    return object && object->aliasOf() && object->aliasOf()->equals(type);
}

TypePtr classOfConstructionSite(const TypePtr& type, const Scope& scope)
{
    auto object = as<TObject>(type);
    if (!object || !object->xtends() || !object->annotations() || !object->annotations()->is_object()
        || !object->annotations()->contains("madeAt"))
        return type;
    TypePtr made = typeForAnyObject(object->xtends(), scope);
    return made ? made : type;
}

MemberTable& extendTypeDict(MemberTable& table, const MemberTable& with)
{
    for (const auto& [name, info] : with)
        table[name] = info;
    return table;
}

MemberTable& extendTypeDict(MemberTable& table, const Members& with, const std::shared_ptr<TObject>& parent)
{
    for (const auto& [name, type] : with)
        table[name] = MemberInfo { type, parent };
    return table;
}

const Json& ensureDictionaryMembers(const Json* value)
{
    static const Json empty = Json::object();
    return value && value->is_object() ? *value : empty;
}

PathResult TObject::resolvePath(const std::vector<std::string>& path, const Scope& scope)
{
    // Iterative form of the recursive walk: one object per consumed name, so a path is as long as
    // the text it came from and needs no cycle guard.
    auto object = std::static_pointer_cast<TObject>(shared_from_this());
    size_t index = 0;
    while (true) {
        if (index == path.size())
            return { object, {} };
        TypePtr next;
        if (object->asDictOfType()) {
            next = object->asDictOfType();
        } else {
            MemberTable table = membersForObject(object, scope);
            auto it = table.find(path[index]);
            if (it == table.end())
                return { object, std::vector<std::string>(path.begin() + static_cast<long>(index), path.end()) };
            next = it->second.type;
        }
        if (auto literal = as<Literal>(next))
            next = scope.getVariableType(literal->value());
        ++index;
        auto nextObject = as<TObject>(next);
        if (!nextObject)
            return { next, std::vector<std::string>(path.begin() + static_cast<long>(index), path.end()) };
        object = nextObject;
    }
}

} // namespace inference
