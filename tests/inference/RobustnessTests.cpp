// Mutated inferencer answers (dropped keys, values of other kinds, nulls, other node types and
// hand-made reference cycles) through the tree, the scopes, the type at a node and the code
// context at every cursor position: nothing may crash, hang or recurse without end.

#include "TranspileSupport.h"
#include "engine/CodeScanner.h"
#include "inference/CodeContextProvider.h"
#include "inference/Members.h"
#include "inference/TypeAtNode.h"

#include "InferenceTestInputs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <time.h>

using namespace inference;
using foundation::Json;
using inferencetest::readFile;

namespace {

// Replacements for a node's "type", so that a node is read as a kind whose expected children it
// lacks. The array's length sets the modulus in mutate(), so adding an entry changes what each
// seed produces.
const char* const kNodeTypes[] = { "Value", "Literal", "Access", "Call", "Obj", "Arr", "Assign", "Comment",
                                   "Expressions", "Block", "Parens", "Op" };

// Besides plain values of the wrong kind, the choices include strings shaped like references
// ("#1", "@Layer"), a location far past the text and one that ends before it starts. The same seed
// gives the same sequence, since the output of mt19937 is fixed by the standard.
Json randomValue(std::mt19937& rng)
{
    switch (rng() % 12) {
    case 0: return nullptr;
    case 1: return 42;
    case 2: return true;
    case 3: return "Value";
    case 4: return "#1";
    case 5: return "@Layer";
    case 6: return "0:0-99:99";
    case 7: return "9:9-0:0";
    case 8: return Json::array({ "base", 3 });
    case 9: return Json::object({ { "id", "object" }, { "xtends", "#1" } });
    case 10: return "";
    default: return Json::object();
    }
}

// Walks down the containers and rolls 0-99 for each entry: 0-2 drops it, 3-5 replaces it, and for
// a "type" key 6-9 swaps in another node type; otherwise the walk goes on into the entry. A
// replacement is not mutated again. A scalar changes only through its container, so the outermost
// value keeps its kind.
void mutate(Json& value, std::mt19937& rng)
{
    if (value.is_object()) {
        // The keys are copied first because erasing an entry while iterating would invalidate the
        // iterator.
        std::vector<std::string> keys;
        for (auto it = value.begin(); it != value.end(); ++it)
            keys.push_back(it.key());
        for (const auto& key : keys) {
            unsigned roll = rng() % 100;
            if (roll < 3)
                value.erase(key);
            else if (roll < 6)
                value[key] = randomValue(rng);
            else if (key == "type" && roll < 10)
                value[key] = kNodeTypes[rng() % std::size(kNodeTypes)];
            else
                mutate(value[key], rng);
        }
    } else if (value.is_array()) {
        // After an erase the next element moves into the freed index, so `i--` makes the loop
        // visit it. At index 0 the unsigned counter wraps round and `++i` brings it back to 0.
        for (size_t i = 0; i < value.size(); ++i) {
            unsigned roll = rng() % 100;
            if (roll < 3)
                value.erase(i--);
            else if (roll < 6)
                value[i] = randomValue(rng);
            else
                mutate(value[i], rng);
        }
    }
}

// Cycles through inheritance, aliases and "@" names.
void addCycles(Json& scope)
{
    if (!scope.is_object())
        return;
    // Mutation may have dropped this key or changed its kind. Indexing adds a null when it is
    // absent, and the check below turns anything but an object into an empty one; "vars" is
    // treated the same way.
    Json& dict = scope["typeDict"];
    if (!dict.is_object())
        dict = Json::object();
    // "#1" and "#2" are each other's parent and alias, and each also refers to itself, through a
    // member or a return type, so following any one of these links leads back to the start.
    dict["#1"] = { { "id", "object" }, { "xtends", "#2" }, { "aliasOf", "#2" }, { "members", { { "self", "#1" } } } };
    dict["#2"] = { { "id", "func" }, { "xtends", "#1" }, { "aliasOf", "#1" }, { "returns", "#2" } };
    Json& vars = scope["vars"];
    if (!vars.is_object())
        vars = Json::object();
    // The two "@" names point at each other. "looping" enters that cycle from an ordinary name,
    // and "cyclic" enters the type cycle through "#1".
    vars["@loop"] = "@other";
    vars["@other"] = "@loop";
    vars["looping"] = "@loop";
    vars["cyclic"] = "#1";
}

// Results are thrown away: what counts is that each call returns. `step` is the distance between
// cursor positions, 1 to visit all of them.
void exercise(const NodePtr& root, const std::shared_ptr<Scope>& scope, const std::shared_ptr<engine::CodeLines>& lines,
              int64_t step)
{
    const int64_t length = foundation::length(lines->code()).value;
    // The end is included, since a cursor can also stand behind the last character.
    for (int64_t cursor = 0; cursor <= length; cursor += step) {
        engine::CodeScanner scanner(lines, foundation::Utf16Offset(cursor));
        CodeContextProvider provider(TranspiledProgram { root, scope, lines }, scanner);
        auto context = provider.context();
        if (context->astScope && context->astType) {
            membersForType(context->astType, *context->astScope);
            resolveAlias(context->astType, *context->astScope);
            if (auto object = as<TObject>(context->astType))
                object->resolvePath({ "a", "b", "self", "self" }, *context->astScope);
        }
        if (context->ast)
            getTypeFromAST(context->ast, *scope);
    }
    root->getNodesWithTypeHash("#1");
    scope->asObject();
    scope->variables();
    for (const char* name : { "looping", "cyclic", "@loop", "card", "cards" }) {
        TypePtr type = scope->getVariableType(name);
        if (auto object = as<TObject>(type)) {
            membersForObject(object, *scope);
            resolveAlias(object, *scope);
        }
    }
}

// Processor time used by the calling thread alone, in seconds; time spent waiting is not counted.
// Only the difference between two calls on the same thread has a meaning.
double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

TEST(Robustness, MutatedAnswersNeverCrashOrHang)
{
    inferencetest::Pipeline pipeline;
    const std::filesystem::path file = std::filesystem::path(VORLEN_SOURCE_DIR) / "tests/inference/corpus/cards.coffee";
    const std::string text = readFile(file);
    ASSERT_TRUE(pipeline.compile(text));
    auto ast = std::dynamic_pointer_cast<AST>(pipeline.ast());
    auto scope = pipeline.scope();
    ASSERT_TRUE(ast && scope);
    // Kept unchanged, so that each seed mutates a fresh copy and does not build on the damage of
    // the one before.
    const Json astJson = ast->json();
    const Json scopeJson = scope->scope();
    auto globals = globalsOf(pipeline.transpiler->globals());
    auto lines = std::make_shared<engine::CodeLines>(foundation::fromUtf8(text));

    // A hang shows as work without end: count this thread's processor time, which other tests
    // running beside it on a loaded machine do not inflate the way they inflate the wall clock.
    const double started = threadCpuSeconds();
    for (unsigned seed = 0; seed < 30; ++seed) {
        // Adds the seed to the message of a failed check, which is enough to repeat that one case.
        // Tree and scope draw from the same generator, so their order is part of what a seed
        // means.
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        Json mutatedTree = astJson;
        Json mutatedScope = scopeJson;
        mutate(mutatedTree, rng);
        mutate(mutatedScope, rng);
        // Comes after the mutation, which could otherwise break the cycles again. Odd seeds run
        // without them.
        if (seed % 2 == 0)
            addCycles(mutatedScope);
        auto root = AST::make(std::make_shared<const Json>(std::move(mutatedTree)));
        auto rootScope = Scope::make(std::make_shared<const Json>(std::move(mutatedScope)), nullptr, globals);
        exercise(root, rootScope, lines, 1);
    }
    // Whole values of other kinds in place of the tree and the scope.
    for (const Json& odd : { Json(nullptr), Json(7), Json("text"), Json::array({ 1, 2 }) }) {
        auto root = AST::make(std::make_shared<const Json>(odd));
        auto rootScope = Scope::make(std::make_shared<const Json>(odd), nullptr, globals);
        // A wider step is enough here, as the tree and scope hold next to nothing to walk.
        exercise(root, rootScope, lines, 17);
    }
    const double seconds = threadCpuSeconds() - started;
    EXPECT_LT(seconds, 120.0);
}
