/*
 * Checks how names, references and locations are resolved in nested scopes, and how members,
 * aliases and paths are then worked out from the types found. Scopes are built from JSON literals,
 * with a table of globals where a test needs one. A lookup starts in one scope, goes outwards to
 * the root and then to the globals; "@" names and "#" hashes lead on to further entries. The
 * second half takes objects from a root's type table and follows their "xtends" and "aliasOf"
 * links through the same scope, so most of its calls need both a type and a scope. Broken or
 * circular input must give a defined answer.
 */
#include "inference/Members.h"
#include "inference/Scope.h"

#include "InferenceTestInputs.h"

#include <gtest/gtest.h>

using namespace inference;
using foundation::Json;
using inferencetest::at;

namespace {

// Builds a root, as the parent is null. The globals are taken by value and moved into a table that
// the scope sees as const.
std::shared_ptr<Scope> makeScope(const char* text, Members globals = {})
{
    return Scope::make(std::make_shared<const Json>(Json::parse(text)), nullptr,
                       std::make_shared<const Members>(std::move(globals)));
}

// Puts three outcomes into one comparable string: a literal gives its bare value, any other type
// its name in angle brackets, and no type "<absent>". So "number" and "<Any>" cannot be confused.
std::string literalText(const TypePtr& type)
{
    auto literal = as<Literal>(type);
    return literal ? literal->value() : (type ? "<" + type->name() + ">" : "<absent>");
}

// A program with a function scope at lines 2-4 holding a nested scope at line 3, and a sibling
// function scope at lines 2-6 that overlaps the first.
const char* kProgram = R"({
    "vars": {"x": "number", "shadow": "string", "ref": "#1", "at": "@Layer", "loop": "@a"},
    "typeDict": {"#1": {"id": "object", "name": "Hashed"}},
    "location": "9:9-9:9",
    "children": [
        {"vars": {"shadow": "boolean"}, "location": "2:2-4:5",
         "children": [{"vars": {"inner": "?"}, "location": "3:0-3:10"}]},
        {"vars": {"second": "?"}, "location": "2:0-6:0"},
        7
    ]
})";

} // namespace

TEST(Scopes, EmptyRootAnswersNothingButHashes)
{
    auto root = Scope::make();
    EXPECT_TRUE(root->vars().empty());
    EXPECT_TRUE(root->children().empty());
    EXPECT_FALSE(root->globals());
    EXPECT_FALSE(root->getVariableType("x"));
    // An unknown hash is answered with a literal holding the hash itself, where an unknown plain
    // name gives nothing.
    EXPECT_EQ(literalText(root->getVariableType("#h")), "#h");
    // A root accepts any location, even with no text behind it.
    EXPECT_EQ(root->getScopeAt(at("100:1-100:1")), root);
    EXPECT_TRUE(root->variables().empty());
}

TEST(Scopes, NamesResolveInnermostFirstThenGlobals)
{
    // "Layer" and "@Layer" are separate entries with different names, so the test can tell which
    // of them a reference reached.
    Members globals = Type::fromDictionaryToMembers(Json::parse(
        R"({"Layer": {"id": "object", "name": "Layer"}, "@Layer": {"id": "object", "name": "LayerInstance"}, "print": "*"})"));
    auto root = makeScope(kProgram, globals);
    ASSERT_EQ(root->children().size(), 3u);
    auto function = root->children()[0];
    auto inner = function->children()[0];

    struct Case {
        std::shared_ptr<Scope> from;
        const char* name;
        const char* expected;
    };
    // "shadow" is declared in the root and again in the function scope, so the answer depends on
    // where the lookup starts: the nested scope has none of its own and takes the function's
    // boolean. "print" is found in no scope and comes from the globals.
    const Case cases[] = {
        { inner, "shadow", "boolean" },
        { root, "shadow", "string" },
        { inner, "x", "number" },
        { inner, "print", "<Any>" },
        { inner, "missing", "<absent>" },
        { inner, "#missing", "#missing" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(literalText(c.from->getVariableType(c.name)), c.expected) << c.name;

    EXPECT_EQ(inner->getVariableType("ref")->name(), "Hashed");
    // The variable holds "@Layer", and the sign is part of the key: the answer is the global
    // "@Layer" and not "Layer".
    EXPECT_EQ(inner->getVariableType("at")->name(), "LayerInstance");
    EXPECT_EQ(root->getHashType("#1")->name(), "Hashed");
    // Only the root has a type table, so the nested scope has to pass the hash on outwards.
    EXPECT_EQ(inner->getHashType("#1")->name(), "Hashed");
    EXPECT_TRUE(is<Unknown>(inner->getHashType("?")));
}

TEST(Scopes, AtReferenceCyclesAnswerAbsent)
{
    // "loop" leads to "@a", then "@b", then "@a" again; "@self" leads straight to itself. The
    // lookup has to notice the repeat and give up, with no type as its answer.
    auto root = makeScope(R"({"vars": {"loop": "@a", "@a": "@b", "@b": "@a", "self": "@self", "@self": "@self"}})");
    EXPECT_FALSE(root->getVariableType("loop"));
    EXPECT_FALSE(root->getVariableType("self"));
    EXPECT_FALSE(root->getVariableType("@a"));
}

TEST(Scopes, ScopeAtLocation)
{
    auto root = makeScope(kProgram);
    auto first = root->children()[0];
    auto nested = first->children()[0];
    struct Case {
        const char* location;
        std::shared_ptr<Scope> expected;
    };
    // Children are tried in order and the first that holds the location wins, going as deep as it
    // can. 3:5 lies in both siblings, so the first one's nested scope (3:0-3:10) answers. 2:1 is
    // one column before the first sibling's 2:2 but inside the second, which starts at 2:0. 20:0
    // is in no child and falls to the root, whatever the root's own location says.
    const Case cases[] = {
        { "3:5-3:5", nested },       // inside both siblings: the first one's deepest scope
        { "2:2-2:2", first },        // the first position counts as inside
        { "4:5-4:5", first },        // so does the last
        { "2:1-2:1", root->children()[1] }, // a column before the first one's start
        { "20:0-20:0", root },
    };
    for (const auto& c : cases)
        EXPECT_EQ(root->getScopeAt(at(c.location)), c.expected) << c.location;
    // A scope with a parent answers only inside its own range, so 20:0 gives nothing here.
    EXPECT_FALSE(first->getScopeAt(at("20:0-20:0")));
    // An element that is no object becomes an empty scope.
    auto odd = root->children()[2];
    EXPECT_TRUE(odd->vars().empty());
    // The bare number 7 in the children list still takes up its index, with the default location.
    EXPECT_EQ(odd->location().toString(), "[0:0-0:0]");
}

TEST(Scopes, ObjectViewAndVariables)
{
    // "x" is declared here as well as in the program, to show that the program's own "number" wins
    // over the global.
    Members globals = Type::fromDictionaryToMembers(Json::parse(R"({"Layer": "*", "@Layer": "?", "x": "?"})"));
    auto root = makeScope(kProgram, globals);
    auto inner = root->children()[0]->children()[0];

    auto object = inner->asObject();
    // The object view leaves out globals whose name begins with "@", while variables() below keeps
    // them.
    EXPECT_EQ(object->members().count("@Layer"), 0u);
    EXPECT_EQ(object->members().count("Layer"), 1u);
    EXPECT_EQ(literalText(object->members().at("x")), "number");
    EXPECT_EQ(literalText(object->members().at("shadow")), "boolean");
    // Object view and variables keep references unfollowed.
    EXPECT_EQ(literalText(object->members().at("ref")), "#1");

    Members visible = inner->variables();
    EXPECT_EQ(visible.count("@Layer"), 1u);
    EXPECT_EQ(visible.count("inner"), 1u);
    EXPECT_EQ(literalText(visible.at("shadow")), "boolean");
}

// A scope does not keep its parent alive. Once the root is gone, the nested scope still knows its
// own variables but no longer finds the root's "x".
TEST(Scopes, InnerScopeOutlivingItsRootAnswersAsARoot)
{
    std::shared_ptr<Scope> inner;
    {
        auto root = makeScope(kProgram);
        inner = root->children()[0]->children()[0];
    }
    EXPECT_FALSE(inner->parent());
    EXPECT_FALSE(inner->getVariableType("x"));
    EXPECT_EQ(literalText(inner->getVariableType("inner")), "<Unknown>");
    // With no parent left it accepts any location, though its own range is only 3:0-3:10.
    EXPECT_TRUE(inner->containsLocation(at("50:0-50:0")));
}

TEST(Scopes, MalformedPartsTakeDefaults)
{
    // Each part has the wrong kind: a list for an object, a text for an object, a number for a
    // location. Each falls back on its own, and the scope is built all the same.
    auto root = makeScope(R"({"vars": [1], "refs": "x", "location": 5, "typeDict": [], "children": {"a": 1}})");
    EXPECT_TRUE(root->vars().empty());
    EXPECT_TRUE(root->refs().empty());
    EXPECT_FALSE(root->typeDict());
    EXPECT_TRUE(root->children().empty());
    // With no usable type table the hash still comes back as a literal, as in an empty root.
    EXPECT_EQ(literalText(root->getHashType("#x")), "#x");
}

// ---- members, aliases and paths ----

namespace {

// A root whose type table holds a three-level chain C xtends B xtends A and a few odd objects.
const char* kTypes = R"({
    "typeDict": {
        "#A": {"id": "object", "name": "A", "members": {"a": "number", "x": "string"}},
        "#B": {"id": "object", "name": "B", "xtends": "#A", "members": {"x": "number", "b": "#A"}},
        "#C": {"id": "object", "name": "C", "xtends": "#B", "members": {"x": "boolean"}},
        "#Loop1": {"id": "object", "name": "Loop1", "xtends": "#Loop2", "members": {"one": "?"}},
        "#Loop2": {"id": "object", "name": "Loop2", "xtends": "#Loop1", "members": {"two": "?"}},
        "#Self": {"id": "object", "name": "Self", "xtends": "#Self"},
        "#Alias1": {"id": "object", "aliasOf": "#Alias2"},
        "#Alias2": {"id": "object", "aliasOf": "#A"},
        "#AliasLoop": {"id": "object", "aliasOf": "#AliasLoop"},
        "#Dict": {"id": "object", "asDictOfType": "*"},
        "#Excluding": {"id": "object", "xtends": "#A", "members": {"x": "?"}, "annotations": {"excludeInherited": ["x", "a"]}},
        "#ExcludingText": {"id": "object", "xtends": "#A", "annotations": {"excludeInherited": "x"}}
    },
    "vars": {"a": "#A", "c": "#C", "named": {"id": "object", "xtends": "AName"}, "AName": "#A"}
})";

// Null when the hash is unknown, since that gives a literal and not an object; the tests pass only
// hashes listed in the table above.
std::shared_ptr<TObject> hashed(Scope& scope, const char* hash) { return as<TObject>(scope.getHashType(hash)); }

// Names the object in the chain that supplied the member, which shows which of several
// declarations won.
std::string parentName(const MemberTable& table, const std::string& member)
{
    auto it = table.find(member);
    return it == table.end() ? "<none>" : it->second.parent->name();
}

} // namespace

TEST(Members, InheritanceAlongTheChain)
{
    auto scope = makeScope(kTypes);
    MemberTable table = membersForObject(hashed(*scope, "#C"), *scope);
    // The chain declares "x" three times, but the nearest declaration hides the others, leaving x
    // from C, b from B and a from A.
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(parentName(table, "x"), "C");
    EXPECT_EQ(parentName(table, "b"), "B");
    EXPECT_EQ(parentName(table, "a"), "A");
    EXPECT_EQ(literalText(table.at("x").type), "boolean");

    // The parent is given here by a variable name: "named" extends "AName", which holds "#A", so
    // two lookups come before the members.
    EXPECT_EQ(membersForType(std::string("named"), *scope).count("a"), 1u);
    // A value that names no type, an unknown name, and a parent that is Any or cannot be found all
    // give an empty table, so callers need no check of their own first.
    EXPECT_TRUE(membersForType(Json(5), *scope).empty());
    EXPECT_TRUE(membersForType(std::string("nothing"), *scope).empty());
    EXPECT_TRUE(membersForType(Type::fromAny(Json::parse(R"({"id": "object", "xtends": "*"})")), *scope).empty());
    EXPECT_TRUE(membersForType(Type::fromAny(Json::parse(R"({"id": "object", "xtends": "Nobody"})")), *scope).empty());
}

TEST(Members, ExclusionAnnotations)
{
    auto scope = makeScope(kTypes);
    MemberTable excluding = membersForObject(hashed(*scope, "#Excluding"), *scope);
    // The excluded names are "x" and "a". That removes both members of the parent, and the
    // object's own "x" does not appear either.
    EXPECT_TRUE(excluding.empty());
    MemberTable text = membersForObject(hashed(*scope, "#ExcludingText"), *scope);
    // The annotation counts only as a list. Given as the text "x" it has no effect, and both of
    // A's members remain.
    EXPECT_EQ(text.size(), 2u);
}

TEST(Members, InheritanceCyclesEnd)
{
    auto scope = makeScope(kTypes);
    MemberTable loop = membersForObject(hashed(*scope, "#Loop1"), *scope);
    // From Loop1 the chain goes to Loop2 and back to Loop1, where it stops; the members of both
    // are collected once.
    EXPECT_EQ(loop.size(), 2u);
    EXPECT_EQ(parentName(loop, "one"), "Loop1");
    EXPECT_EQ(parentName(loop, "two"), "Loop2");
    EXPECT_TRUE(membersForObject(hashed(*scope, "#Self"), *scope).empty());
}

TEST(Members, AliasResolution)
{
    auto scope = makeScope(kTypes);
    // Two links are followed, from Alias1 to Alias2 and on to A.
    EXPECT_EQ(resolveAlias(hashed(*scope, "#Alias1"), *scope)->name(), "A");
    auto plain = hashed(*scope, "#A");
    // A type without an alias comes back as the same pointer, not as a copy.
    EXPECT_EQ(resolveAlias(plain, *scope), plain);
    auto literal = Type::fromAny(Json("number"));
    EXPECT_EQ(resolveAlias(literal, *scope), literal);
    auto unresolved = Type::fromAny(Json::parse(R"({"id": "object", "aliasOf": "Nobody"})"));
    // An alias that leads to no type gives back the type it started from, whereas the circular one
    // below gives nothing, so callers must be ready for null.
    EXPECT_EQ(resolveAlias(unresolved, *scope), unresolved);
    EXPECT_FALSE(resolveAlias(hashed(*scope, "#AliasLoop"), *scope));

    auto layerAlias = Type::fromAny(Json::parse(R"({"id": "object", "aliasOf": "Layer"})"));
    EXPECT_TRUE(typeIsAliasOf(layerAlias, Type::fromAny(Json("Layer"))));
    EXPECT_FALSE(typeIsAliasOf(layerAlias, Type::fromAny(Json::parse(R"({"id": "object"})"))));
    // Equality is not enough: the first type must itself have an "aliasOf", and a plain literal
    // has none, even next to the same name.
    EXPECT_FALSE(typeIsAliasOf(Type::fromAny(Json("Layer")), Type::fromAny(Json("Layer"))));
}

TEST(Members, PathResolution)
{
    auto scope = makeScope(kTypes);
    auto c = hashed(*scope, "#C");
    struct Case {
        std::vector<std::string> path;
        const char* type;
        std::vector<std::string> remainder;
    };
    // `remainder` holds the names the walk did not use, and `type` is where it stood. From C, "b"
    // is inherited from B and leads to A. In { b, zz, y } A has no "zz", so A is returned with {
    // zz, y } left over. A first name that is unknown leaves the whole path over and the type at
    // C.
    const Case cases[] = {
        { {}, "C", {} },
        { { "nope", "b" }, "C", { "nope", "b" } },
        { { "b" }, "A", {} },
        // "number" names no variable, so the walk ends there with no type.
        { { "b", "a" }, "<absent>", {} },
        { { "b", "a", "more" }, "<absent>", { "more" } },
        { { "b", "zz", "y" }, "A", { "zz", "y" } },
    };
    for (const auto& item : cases) {
        PathResult result = c->resolvePath(item.path, *scope);
        // No type and a literal go through literalText; other types give their plain name without
        // brackets, which is why the table says "A" and not "<A>".
        std::string name = !result.type || is<Literal>(result.type) ? literalText(result.type) : result.type->name();
        EXPECT_EQ(name, item.type);
        EXPECT_EQ(result.remainder, item.remainder);
    }
    PathResult anyMember = as<TObject>(Type::fromAny(Json::parse(R"({"id": "object", "members": {"a": "*"}})")))
                               ->resolvePath({ "a", "b" }, *scope);
    // The walk stops at Any, which has no members to look in, and "b" is left over.
    EXPECT_TRUE(is<Any>(anyMember.type));
    EXPECT_EQ(anyMember.remainder, std::vector<std::string> { "b" });
    // "#Dict" declares no members; its "asDictOfType" answers for a name it has never seen, and
    // that name counts as used.
    PathResult dict = hashed(*scope, "#Dict")->resolvePath({ "anything" }, *scope);
    EXPECT_TRUE(is<Any>(dict.type));
    EXPECT_TRUE(dict.remainder.empty());
    PathResult dangling = as<TObject>(Type::fromAny(Json::parse(R"({"id": "object", "members": {"a": "#gone"}})")))
                              ->resolvePath({ "a", "b" }, *scope);
    // "#gone" is in no table, but an unknown hash becomes a literal and not nothing, so the walk
    // ends with a type here, unlike with "number" above.
    EXPECT_EQ(literalText(dangling.type), "#gone");
}

TEST(Members, SmallHelpers)
{
    auto scope = makeScope(kTypes);
    // The same helper takes a name, a JSON value or a finished type. The name is looked up in the
    // scope, the number 3 leads to no type, and a type is passed through as it is.
    EXPECT_EQ(typeForAnyObject(std::string("a"), *scope)->name(), "A");
    EXPECT_FALSE(typeForAnyObject(Json(3), *scope));
    auto any = Type::fromAny(Json("*"));
    EXPECT_EQ(typeForAnyObject(any, *scope), any);
    Json array = Json::array();
    // A list or a null pointer gives an empty dictionary, so the result can be read without a
    // check.
    EXPECT_TRUE(ensureDictionaryMembers(&array).empty());
    EXPECT_TRUE(ensureDictionaryMembers(nullptr).empty());
    Json object = Json::parse(R"({"k": 1})");
    // Compares addresses: a real object is returned by reference and not copied, so it must
    // outlive the use of the result.
    EXPECT_EQ(&ensureDictionaryMembers(&object), &object);
}
