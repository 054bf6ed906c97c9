#pragma once
// Questions about object types asked in the context of a scope: the member table with inheritance
// along `xtends`, the type a name or reference stands for, the end of an alias chain, and the type a
// dotted path of member names leads to. Every answer is computed anew on each call.
//
// Cycles (an object inheriting from itself, aliases leading back to themselves, directly or
// through "#"/"@" references) end the walk: inheritance stops at the first type already on the
// chain, and `resolveAlias` answers null.

#include "inference/Types.h"

#include <map>
#include <string>
#include <vector>

namespace inference {

class Scope;

// A member's type and the object whose own members declare it.
struct MemberInfo {
    TypePtr type;
    std::shared_ptr<TObject> parent;
};
using MemberTable = std::map<std::string, MemberInfo>;

struct PathResult {
    TypePtr type;
    std::vector<std::string> remainder;
};

MemberTable membersForObject(const std::shared_ptr<TObject>& object, const Scope& scope);
// A name, a Literal or any other type, resolved first with `typeForAnyObject`.
MemberTable membersForType(const std::string& name, const Scope& scope);
MemberTable membersForType(const TypePtr& type, const Scope& scope);
MemberTable membersForType(const foundation::Json& value, const Scope& scope);
inline MemberTable membersForType(const char* name, const Scope& scope) { return membersForType(std::string(name), scope); }

// A name or Literal text through the scope's `getVariableType`; any other type is itself.
TypePtr typeForAnyObject(const std::string& name, const Scope& scope);
TypePtr typeForAnyObject(const TypePtr& type, const Scope& scope);
// Text is looked up as a name; any other JSON value gives nothing.
TypePtr typeForAnyObject(const foundation::Json& value, const Scope& scope);
inline TypePtr typeForAnyObject(const char* name, const Scope& scope) { return typeForAnyObject(std::string(name), scope); }

// The type an alias finally stands for (the type itself when it is no alias, or when the alias
// does not resolve); null when the chain of aliases comes back on itself.
TypePtr resolveAlias(const TypePtr& type, const Scope& scope);
bool typeIsAliasOf(const TypePtr& alias, const TypePtr& type);
// The class a construction-site type was made from (an object the inferencer marks "madeAt": one
// layer made at one place of the program), found in `scope`; any other type as it is.
TypePtr classOfConstructionSite(const TypePtr& type, const Scope& scope);

MemberTable& extendTypeDict(MemberTable& table, const MemberTable& with);
MemberTable& extendTypeDict(MemberTable& table, const Members& with, const std::shared_ptr<TObject>& parent);

// The value itself when it is a JSON object, else an empty object.
const foundation::Json& ensureDictionaryMembers(const foundation::Json* value);

} // namespace inference
