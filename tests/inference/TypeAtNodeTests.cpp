/*
 * Checks how getTypeFromAST finds the type for a syntax-tree node. Small JSON trees and scopes are
 * parsed, a node is reached through child indices, and the answer is flattened to a short text
 * that names the type and the node it was reported for. The tests cover type paths stored in the
 * tree, member chains looked up by name, type hashes, and the choice of scope by source location.
 */
#include "inference/TypeAtNode.h"

#include <gtest/gtest.h>

using namespace inference;
using foundation::Json;

namespace {

std::shared_ptr<AST> tree(const std::string& text) { return AST::make(std::make_shared<const Json>(Json::parse(text))); }

// `base.one.two` inside a Call on line 0, with a "typePath" given as a parameter.
std::string valueTree(const std::string& typePath)
{
    // The argument is JSON text pasted in as it stands. An empty one gives a data object with no
    // "typePath" key at all, which is a different case from an empty array.
    std::string data = typePath.empty() ? "{}" : R"({"typePath": )" + typePath + "}";
    return R"({"type": "Block", "location": "0:0-2:0", "children": ["expressions"], "expressions": [
      {"type": "Value", "location": "0:0-0:11", "data": )" + data + R"(, "children": ["base", "properties"],
       "base": {"type": "Literal", "location": "0:0-0:3", "data": "base"},
       "properties": [
         {"type": "Access", "location": "0:4-0:7", "children": ["name"], "name": {"type": "Literal", "location": "0:5-0:7", "data": "one"}},
         {"type": "Access", "location": "0:8-0:11", "children": ["name"], "name": {"type": "Literal", "location": "0:9-0:11", "data": "two"}}]},
      {"type": "Call", "location": "1:0-1:5", "typeHash": "#call"},
      {"type": "Call", "location": "1:6-1:9"},
      {"type": "Assign", "location": "1:10-1:12"},
      {"type": "Value", "location": "2:0-2:0", "typeHash": "#arr", "children": ["base"],
       "base": {"type": "Arr", "location": "2:0-2:0", "children": ["objects"], "objects": []}}
    ]})";
}

const char* kScope = R"({
  "vars": {"base": "#Base", "number": "?"},
  "typeDict": {
    "#Base": {"id": "object", "name": "Base", "members": {"one": "#One"}},
    "#One": {"id": "object", "name": "One", "members": {"two": "*"}},
    "#call": {"id": "func", "name": "called"},
    "#arr": {"id": "array", "name": "list"},
    "#step": {"id": "object", "name": "Step"}
  },
  "children": [{"vars": {"base": {"id": "object", "name": "Shadow"}}, "location": "5:0-6:0"}]
})";

std::shared_ptr<Scope> scope()
{
    return Scope::make(std::make_shared<const Json>(Json::parse(kScope)));
}

// Keeps two failures apart: no result at all, and a result that has a node but no type for it.
std::string describe(const std::optional<TypeAtNode>& result)
{
    if (!result)
        return "absent";
    if (!result->type)
        return "no type at " + std::string(result->value->type());
    return result->type->name() + " at " + std::string(result->value->type());
}

} // namespace

TEST(TypeAtNode, PatternsInOrder)
{
    struct Case {
        const char* typePath;
        // "0/0/1/1/0" goes from the Block to its expression list, the first Value, its property
        // list, the second Access and its name, "two". A list property takes up a level of its
        // own.
        const char* node; // a path of child indices from the root, "/"-separated
        const char* expected;
    };
    const Case cases[] = {
        // Identifier at the base of a value: own name without typePath, entry 0 with one.
        { "", "0/0/0", "Base at Literal" },
        { R"(["#step"])", "0/0/0", "Step at Value" },
        { R"([5])", "0/0/0", "Base at Literal" },
        // Identifier inside an access: its typePath entry, else the chain resolved by path.
        { R"(["#Base", "#step", "?"])", "0/0/1/0/0", "Step at Value" },
        { R"(["#Base", "?", "#step"])", "0/0/1/0/0", "Any at Value" }, // "?": the whole chain
        { R"(["#Base"])", "0/0/1/1/0", "Any at Value" },
        { "", "0/0/1/1/0", "Any at Value" },
        // Typed nodes answer their type hash; without one the result is absent.
        { "", "0/1", "called at Call" },
        { "", "0/2", "absent" },
        { "", "0/3", "absent" },
        // The element list of an array literal at the base of a value.
        { "", "0/4/0/0", "list at Value" },
    };
    for (const auto& c : cases) {
        auto root = tree(valueTree(c.typePath));
        NodePtr node = root;
        std::string path = c.node;
        // For "0/0/0" start takes the values 0, 2 and 4. The last piece ends at the text's size,
        // 5, so start becomes 6 and the loop stops.
        for (size_t start = 0; start < path.size();) {
            size_t end = path.find('/', start);
            if (end == std::string::npos)
                end = path.size();
            node = node->getChild(std::stoll(path.substr(start, end - start)));
            // A wrong path must stop the test here: a null node also yields an absent result, so
            // the "absent" rows would pass without testing anything.
            ASSERT_TRUE(node) << c.node;
            start = end + 1;
        }
        auto globals = scope();
        EXPECT_EQ(describe(getTypeFromAST(node, *globals)), c.expected) << c.node << " " << c.typePath;
    }
}

TEST(TypeAtNode, ChainThatDoesNotResolve)
{
    // Here "one" is an object without members, so the lookup of "two" fails at the last step and
    // leaves a result without a type.
    auto globals = Scope::make(std::make_shared<const Json>(Json::parse(
        R"({"vars": {"base": {"id": "object", "members": {"one": {"id": "object"}}}, "other": "number"}})")));
    auto root = tree(valueTree(""));
    NodePtr nameTwo = root->getChild(0)->getChild(0)->getChild(1)->getChild(1)->getChild(0);
    EXPECT_EQ(describe(getTypeFromAST(nameTwo, *globals)), "no type at Value");

    // With base a plain "number" there is no object to look members up in, and the whole result is
    // absent.
    auto notObject = Scope::make(std::make_shared<const Json>(Json::parse(R"({"vars": {"base": "number"}})")));
    EXPECT_EQ(describe(getTypeFromAST(nameTwo, *notObject)), "absent");
}

TEST(TypeAtNode, ResolvesInTheEnclosingScope)
{
    // The location 5:2-5:6 lies within the child scope's 5:0-6:0, so its base, Shadow, must win
    // over the global Base.
    auto root = tree(R"({"type": "Value", "location": "5:2-5:6", "children": ["base"],
                         "base": {"type": "Literal", "location": "5:2-5:6", "data": "base"}})");
    auto globals = scope();
    auto result = getTypeFromAST(root->getChild(0), *globals);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->type->name(), "Shadow");
    // Compares pointers: the result must hand back the very scope object in the tree, not an equal
    // one.
    EXPECT_EQ(result->localScope, globals->children()[0]);
    EXPECT_FALSE(getTypeFromAST(nullptr, *globals));
}
