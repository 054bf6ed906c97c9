/*
 * JSON type descriptions become a tree of type objects here. `Type::fromAny` chooses the class,
 * and the constructors call it again for each nested description, so reading is recursive.
 * Malformed input does not stop the reading: what cannot be recognised becomes `Unknown`, while
 * optional object parts that are absent stay null. That difference matters later, because equality
 * lets null equal only null.
 */
#include "inference/Types.h"

#include <string_view>

namespace inference {

using foundation::Json;

namespace {

constexpr std::string_view kReservedPrefix = "__reserved__";

// The text form of an optional type inside `toInspect`: nil, or Optional("...") with the nested
// text quoted the way a string literal is.
std::string inspectOptional(const TypePtr& type)
{
    if (!type)
        return "nil";
    std::string quoted = "Optional(\"";
    for (char c : type->toInspect()) {
        // A nested text a"b is written as Optional("a\"b"). Each further level escapes the result
        // again, so one level up the same quote appears as \\\".
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\")";
}

const Json* key(const Json& object, std::string_view name) { return foundation::member(object, name); }

} // namespace

TypePtr Type::fromAny(const Json* value)
{
    // Null is accepted so that the result of a key lookup can be passed straight in; the answer
    // itself is never null.
    if (!value)
        return std::make_shared<Unknown>();
    if (value->is_string()) {
        const auto& text = value->get_ref<const std::string&>();
        if (text == "*")
            return std::make_shared<Any>();
        if (text == "?")
            return std::make_shared<Unknown>();
        // Any other text is kept as it stands, including "#" and "@" references, which are
        // followed only when a scope looks a name up.
        return std::make_shared<Literal>(text);
    }
    if (value->is_object()) {
        const Json* id = key(*value, "id");
        if (!id || !id->is_string())
            return std::make_shared<Unknown>();
        const auto& kind = id->get_ref<const std::string&>();
        if (kind == "func")
            return std::make_shared<TFunc>(*value);
        if (kind == "object")
            return std::make_shared<TObject>(*value);
        if (kind == "enum")
            return std::make_shared<TEnum>(*value);
        if (kind == "array")
            return std::make_shared<TArray>(*value);
    }
    // Reached by an object with an unfamiliar "id" and by numbers, booleans, arrays and JSON null.
    return std::make_shared<Unknown>();
}

Members Type::fromDictionaryToMembers(const Json& object)
{
    Members members;
    if (!object.is_object())
        return members;
    for (auto it = object.begin(); it != object.end(); ++it) {
        std::string name = it.key();
        // "__reserved__x" is stored as "x". If the object also has a plain "x", both share one
        // slot and the one read later stays.
        if (name.starts_with(kReservedPrefix))
            name.erase(0, kReservedPrefix.size());
        members[name] = fromAny(&it.value());
    }
    return members;
}

TObject::TObject(const Json& input)
{
    // Only presence is tested here, so a value of the wrong kind gives `Unknown`, not null. For
    // "ctor" below, a value that is not text leaves the field null.
    if (const Json* v = key(input, "xtends"))
        m_xtends = fromAny(v);
    if (const Json* v = key(input, "ctor"); v && v->is_string())
        m_ctor = fromAny(v);
    if (const Json* v = key(input, "name"); v && v->is_string())
        m_name = v->get<std::string>();
    if (const Json* v = key(input, "members"); v && v->is_object())
        m_members = fromDictionaryToMembers(*v);
    if (const Json* v = key(input, "asDictOfType"))
        m_asDictOfType = fromAny(v);
    if (const Json* v = key(input, "aliasOf"))
        m_aliasOf = fromAny(v);
    if (const Json* v = key(input, "annotations"))
        m_annotations = *v;
}

std::string TObject::toInspect() const
{
    return name() + " xtends:" + inspectOptional(m_xtends) + " aliasOf:" + inspectOptional(m_aliasOf)
        + " asDictOfType:" + inspectOptional(m_asDictOfType);
}

// Reading order between the function keys and the object keys has no visible effect (reading has
// no side effects), so the object part is read by the base constructor first.
TFunc::TFunc(const Json& input)
    : TObject(input)
{
    // An entry that cannot be read still adds an `Unknown`, so later parameters keep their
    // positions.
    if (const Json* v = key(input, "paramTypes"); v && v->is_array())
        for (const Json& entry : *v)
            m_paramTypes.push_back(fromAny(&entry));
    // A parameter name that is not text is read as empty text, so names stay aligned with types.
    if (const Json* v = key(input, "paramNames"); v && v->is_array())
        for (const Json& entry : *v)
            m_paramNames.push_back(entry.is_string() ? entry.get<std::string>() : std::string());
    if (const Json* v = key(input, "isConstructor"); v && v->is_boolean())
        m_isCTOR = v->get<bool>();
    // A missing "returns" gives `Unknown`, so the result type is set for every function read from
    // JSON.
    m_returns = fromAny(key(input, "returns"));
    setDefaultName("function");
}

std::shared_ptr<TFunc> TFunc::ctorOfType(TypePtr type)
{
    // The empty object yields a function without parameters; its `Unknown` result is replaced
    // below, by `Any` when no type was given.
    auto function = std::make_shared<TFunc>(Json::object());
    function->setDefaultName("object");
    function->m_returns = type ? std::move(type) : std::make_shared<Any>();
    function->m_isCTOR = true;
    return function;
}

TArray::TArray(const Json& input)
    : TObject(input)
    , m_type(fromAny(key(input, "type")))
{
    setDefaultName("array");
}

TEnum::TEnum(const Json& input)
{
    m_type = fromAny(key(input, "type"));
    if (const Json* v = key(input, "values"); v && v->is_array()) {
        for (const Json& entry : *v) {
            m_values.push_back(entry);
            // The identity is the entry's address in the input, not in the copy stored above. Two
            // enumerations read from the same JSON therefore have equal identities, while the same
            // values in another document do not. The input has to outlive the type for these
            // addresses to keep their meaning.
            m_valueIdentities.push_back(&entry);
        }
    }
}

} // namespace inference
