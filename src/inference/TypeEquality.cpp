// Type equality. Function types compare their constructor flag, result and parameter types as
// well as their object part, but not their parameter names (a callback written `(e, l) ->` is the
// handler type `(event, layer)`), and array types their element type: completion
// ranking asks whether a candidate's type is the expected one, and two functions with different
// results must not pass for the same type. A plain object type equals only plain object types.
// Enumerations compare their values by identity.

#include "inference/Types.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace inference {

namespace {

// Texts that are canonically equivalent (composed and decomposed accents) name the same type.
bool isAscii(const std::string& text)
{
    for (unsigned char c : text) {
        if (c >= 0x80)
            return false;
    }
    return true;
}

bool canonicallyEqual(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    // ASCII texts are their own canonical forms. Ranking compares type names thousands of times
    // per list, nearly all ASCII: normalizing them all would take milliseconds.
    if (isAscii(a) && isAscii(b))
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return false;
    icu::UnicodeString left = nfc->normalize(icu::UnicodeString::fromUTF8(a), status);
    icu::UnicodeString right = nfc->normalize(icu::UnicodeString::fromUTF8(b), status);
    return U_SUCCESS(status) && left == right;
}

} // namespace

bool operator==(const Type& lhs, const TypePtr& rhs) { return lhs.equals(rhs); }

bool Unknown::equals(const TypePtr& other) const { return is<Unknown>(other); }
bool Any::equals(const TypePtr& other) const { return is<Any>(other); }
bool Language::equals(const TypePtr& other) const { return is<Language>(other); }

bool Literal::equals(const TypePtr& other) const
{
    auto literal = as<Literal>(other);
    return literal && canonicallyEqual(m_value, literal->value());
}

bool TObject::objectPartEquals(const TObject& other) const
{
    return typesAreEqual(m_xtends, other.m_xtends) && typesAreEqual(m_ctor, other.m_ctor)
        && typesAreEqual(m_asDictOfType, other.m_asDictOfType) && objectMembersAreEqual(m_members, other.m_members);
}

// A plain object type never equals a function or array type, so that equality stays symmetric
// now that those two compare their own parts.
bool TObject::equals(const TypePtr& other) const
{
    // A type is itself: ranking compares many offers of one shared class type.
    if (other.get() == this)
        return true;
    auto object = as<TObject>(other);
    return object && !is<TFunc>(other) && !is<TArray>(other) && objectPartEquals(*object);
}

bool TFunc::equals(const TypePtr& other) const
{
    if (other.get() == this)
        return true;
    auto function = as<TFunc>(other);
    if (!function)
        return false;
    return m_isCTOR == function->m_isCTOR && typesAreEqual(m_returns, function->m_returns)
        && typeArraysAreEqual(m_paramTypes, function->m_paramTypes)
        && objectPartEquals(*function);
}

bool TArray::equals(const TypePtr& other) const
{
    if (other.get() == this)
        return true;
    auto array = as<TArray>(other);
    return array && typesAreEqual(m_type, array->m_type) && objectPartEquals(*array);
}

bool TEnum::equals(const TypePtr& other) const
{
    auto enumeration = as<TEnum>(other);
    return enumeration && typesAreEqual(m_type, enumeration->m_type)
        && valueArraysAreEqual(m_valueIdentities, enumeration->m_valueIdentities);
}

bool typesAreEqual(const TypePtr& a, const TypePtr& b)
{
    if (!a || !b)
        return !a && !b;
    if (a == b)
        return true;
    return a->equals(b);
}

bool objectMembersAreEqual(const Members& a, const Members& dictB)
{
    if (a.size() != dictB.size())
        return false;
    for (const auto& [name, type] : a) {
        auto it = dictB.find(name);
        if (it == dictB.end() || !typesAreEqual(type, it->second))
            return false;
    }
    return true;
}

bool typeArraysAreEqual(const std::vector<TypePtr>& a, const std::vector<TypePtr>& listB)
{
    if (a.size() != listB.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!typesAreEqual(a[i], listB[i]))
            return false;
    return true;
}

bool valueArraysAreEqual(const std::vector<const void*>& a, const std::vector<const void*>& arrB)
{
    return a == arrB;
}

bool typeArrayIsSubsetOf(const std::vector<TypePtr>& a, const std::vector<TypePtr>& listB)
{
    if (a.size() > listB.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!typesAreEqual(a[i], listB[i]))
            return false;
    return true;
}

} // namespace inference
