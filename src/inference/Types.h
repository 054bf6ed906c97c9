#pragma once
// The inferred types of the compiled program. The inferencer script describes every type as a JSON
// value (a "type description"); `Type::fromAny` turns one into a type object. Types are shared
// freely (std::shared_ptr) and not changed once handed out; the one exception is the object view of
// a scope, which fills `members` of a fresh object before anyone else sees it.
//
// Description forms read by `fromAny`:
//   "*" -> Any, "?" -> Unknown, other text -> Literal (a type name, "#hash" or "@name" reference)
//   {"id": "object" | "func" | "array" | "enum", ...} -> TObject / TFunc / TArray / TEnum
//   anything else (absent, null, numbers, booleans, arrays, other ids) -> Unknown

#include "platform/foundation/Json.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace inference {

class Type;
class TObject;
using TypePtr = std::shared_ptr<Type>;
// Own members of an object type, and the global type table: member name to type.
using Members = std::map<std::string, TypePtr>;

class Type : public std::enable_shared_from_this<Type> {
public:
    virtual ~Type() = default;

    // `value` null stands for an absent description; the answer is never null.
    static TypePtr fromAny(const foundation::Json* value);
    static TypePtr fromAny(const foundation::Json& value) { return fromAny(&value); }
    // A JSON object of name -> description; a leading "__reserved__" is dropped from each name.
    // Anything but an object gives an empty table.
    static Members fromDictionaryToMembers(const foundation::Json& object);

    virtual std::string name() const { return "Type"; }
    virtual bool equals(const TypePtr& other) const { return false; }
    virtual TypePtr returnType() const { return nullptr; }
    virtual std::string toInspect() const { return "Type"; }
};

// Equality through `equals` of the left side; an absent right side is never equal.
bool operator==(const Type& lhs, const TypePtr& rhs);

class Unknown final : public Type {
public:
    std::string name() const override { return "Unknown"; }
    bool equals(const TypePtr& other) const override;
    std::string toInspect() const override { return "?"; }
};

class Any final : public Type {
public:
    std::string name() const override { return "Any"; }
    bool equals(const TypePtr& other) const override;
    std::string toInspect() const override { return "*"; }
};

class Language final : public Type {
public:
    std::string name() const override { return "Language"; }
    bool equals(const TypePtr& other) const override;
};

// A named type, or a reference the scope resolves ("#hash", "@name").
class Literal final : public Type {
public:
    explicit Literal(std::string input) : m_value(std::move(input)) {}

    const std::string& value() const { return m_value; }

    std::string name() const override { return "Literal"; }
    bool equals(const TypePtr& other) const override;
    std::string toInspect() const override { return m_value; }

private:
    std::string m_value;
};

class Scope;
struct PathResult;

class TObject : public Type {
public:
    explicit TObject(const foundation::Json& input);

    const TypePtr& xtends() const { return m_xtends; }
    const TypePtr& ctor() const { return m_ctor; }
    const std::optional<std::string>& name_() const { return m_name; }
    const TypePtr& asDictOfType() const { return m_asDictOfType; }
    const TypePtr& aliasOf() const { return m_aliasOf; }

    const Members& members() const { return m_members; }
    void setMembers(Members members) { m_members = std::move(members); }
    Members& mutableMembers() { return m_members; }

    const std::optional<foundation::Json>& annotations() const { return m_annotations; }
    void setAnnotations(std::optional<foundation::Json> annotations) { m_annotations = std::move(annotations); }

    const std::string& defaultName() const { return m_defaultName; }
    void setDefaultName(std::string name) { m_defaultName = std::move(name); }

    std::string name() const override { return m_name ? *m_name : m_defaultName; }
    bool equals(const TypePtr& other) const override;
    TypePtr returnType() const override { return m_asDictOfType; }
    std::string toInspect() const override;

    // Follows a dotted path of member names from this object (defined with the member helpers).
    PathResult resolvePath(const std::vector<std::string>& path, const Scope& scope);

protected:
    // The object part of equality, shared by the subclasses.
    bool objectPartEquals(const TObject& other) const;

private:
    TypePtr m_xtends;
    TypePtr m_ctor;
    std::optional<std::string> m_name;
    TypePtr m_asDictOfType;
    TypePtr m_aliasOf;
    Members m_members;
    std::optional<foundation::Json> m_annotations;
    std::string m_defaultName = "object";
};

class TFunc final : public TObject {
public:
    explicit TFunc(const foundation::Json& input);
    // A constructor returning `type` (a new Any when absent), with every object field at its default.
    static std::shared_ptr<TFunc> ctorOfType(TypePtr type);

    const std::vector<TypePtr>& paramTypes() const { return m_paramTypes; }
    const std::vector<std::string>& paramNames() const { return m_paramNames; }
    const TypePtr& returns() const { return m_returns; }
    bool isCTOR() const { return m_isCTOR; }

    bool equals(const TypePtr& other) const override;
    TypePtr returnType() const override { return m_returns; }

private:
    std::vector<TypePtr> m_paramTypes;
    std::vector<std::string> m_paramNames;
    TypePtr m_returns;
    bool m_isCTOR = false;
};

class TArray final : public TObject {
public:
    explicit TArray(const foundation::Json& input);

    const TypePtr& type() const { return m_type; }

    bool equals(const TypePtr& other) const override;
    TypePtr returnType() const override { return m_type; }

private:
    TypePtr m_type;
};

// A type plus a fixed list of allowed values. Values compare by identity: two enumerations are
// equal only when their values were read from the same JSON value objects.
class TEnum final : public Type {
public:
    explicit TEnum(const foundation::Json& input);

    const TypePtr& type() const { return m_type; }
    const std::vector<foundation::Json>& values() const { return m_values; }
    const std::vector<const void*>& valueIdentities() const { return m_valueIdentities; }

    std::string name() const override { return "enum"; }
    bool equals(const TypePtr& other) const override;

private:
    TypePtr m_type;
    std::vector<foundation::Json> m_values;
    std::vector<const void*> m_valueIdentities;
};

// Equality helpers.
bool typesAreEqual(const TypePtr& a, const TypePtr& b);
bool objectMembersAreEqual(const Members& a, const Members& dictB);
// Compares the given types pair by pair (same object, or `equals`).
bool typeArraysAreEqual(const std::vector<TypePtr>& a, const std::vector<TypePtr>& listB);
bool valueArraysAreEqual(const std::vector<const void*>& a, const std::vector<const void*>& arrB);
bool typeArrayIsSubsetOf(const std::vector<TypePtr>& a, const std::vector<TypePtr>& listB);

// Kind tests and casts, so callers need not spell out the pointer casts.
template<typename T>
std::shared_ptr<T> as(const TypePtr& type) { return std::dynamic_pointer_cast<T>(type); }
template<typename T>
bool is(const TypePtr& type) { return dynamic_cast<const T*>(type.get()) != nullptr; }

} // namespace inference
