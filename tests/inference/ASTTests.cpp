/*
 * Checks the syntax tree that AST::make builds from JSON text, asking it for fields, children,
 * locations and type hashes. A node makes its children on the first count or lookup, so the tests
 * read parsedChildren() before any call that would build them. Location lookups walk down through
 * the same children and build just the levels they pass. Several tests share the hand-written tree
 * kTree, whose nested arrays, odd child names and overlapping ranges supply the edge cases.
 */
#include "inference/AST.h"

#include "InferenceTestInputs.h"

#include <gtest/gtest.h>

using namespace inference;
using foundation::Json;
using inferencetest::at;
using inferencetest::tree;

namespace {

// Root 0:0-5:0 with, in "children" order: an array "body" of two statements, and a node "tail".
// The array comes first, so it shadows "tail" for locations outside its items.
const char* kTree = R"({
    "type": "Block", "location": "0:0-5:0", "typeHash": "#root",
    "children": ["body", "tail", "missing", 7],
    "body": [
        {"type": "Value", "location": "0:0-0:9", "typeHash": "#v", "data": {"typePath": ["#v"]},
         "children": ["base"], "base": {"type": "Literal", "location": "0:0-0:3", "data": "foo", "typeHash": "#v"}},
        [{"type": "Literal", "location": "1:0-1:3", "data": null}, [{"type": "Literal", "location": "1:4-1:6", "data": 4}]]
    ],
    "tail": {"type": "Op", "location": "3:0-3:5", "data": true},
    "unlisted": {"type": "Value"}
})";

} // namespace

TEST(SyntaxTree, PlaceholderIsEmpty)
{
    // An empty placeholder still answers itself for a location lookup, even at 7:7, so a caller
    // gets a node there but null from the other two lookups.
    auto placeholder = AST_OrArray::makePlaceholder();
    EXPECT_EQ(placeholder->count(), 0);
    EXPECT_EQ(placeholder->label(), "");
    EXPECT_EQ(placeholder->type(), "Expressions");
    EXPECT_FALSE(placeholder->getChild(0));
    EXPECT_EQ(placeholder->getAstAt(at("7:7-7:7")), placeholder);
    EXPECT_FALSE(placeholder->getLastASTBefore(at("7:7-7:7")));
}

TEST(SyntaxTree, FieldsFromTheJson)
{
    auto root = tree(kTree);
    EXPECT_EQ(root->type(), "Block");
    EXPECT_EQ(root->label(), "Block");
    EXPECT_EQ(root->location().toString(), "[0:0-5:0]");
    EXPECT_EQ(*root->typeHash(), "#root");
    EXPECT_FALSE(root->data());
    EXPECT_FALSE(root->parsedChildren());
    EXPECT_EQ(root->count(), 2); // "missing" and 7 name nothing
    EXPECT_TRUE(root->parsedChildren());

    auto body = std::dynamic_pointer_cast<ASTArray>(root->getChild(0));
    ASSERT_TRUE(body);
    EXPECT_EQ(body->label(), "body");
    EXPECT_EQ(body->type(), "Expressions");
    EXPECT_EQ(body->location().toString(), "[0:0-5:0]");
    EXPECT_EQ(body->parent(), root);
    EXPECT_EQ(body->count(), 2);

    // An array has no location in the JSON, so it takes its owner's, and an array inside an array
    // passes on both that range and the key.
    auto nested = std::dynamic_pointer_cast<ASTArray>(body->getChild(1));
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->key(), "body");
    EXPECT_EQ(nested->location().toString(), "[0:0-5:0]");
    // A "data" of null counts as present, unlike the root's missing one: data() answers something,
    // and that is a JSON null.
    auto nullData = nested->getChild(0);
    ASSERT_TRUE(nullData->data());
    EXPECT_TRUE(nullData->data()->is_null());
    auto number = nested->getChild(1)->getChild(0);
    EXPECT_TRUE(number->data()->is_number());

    auto tail = root->getChild(1);
    EXPECT_TRUE(tail->data()->is_boolean());
    EXPECT_FALSE(root->getChild(2));
    EXPECT_FALSE(root->getChild(-1));
    EXPECT_FALSE((*body)[5]);
}

TEST(SyntaxTree, NonObjectValuesBecomeDefaultNodes)
{
    for (const char* text : { "null", "3", "\"Value\"", "true", R"({"type": 3, "location": "bad", "typeHash": 1})" }) {
        auto node = tree(text);
        EXPECT_EQ(node->type(), "Expressions") << text;
        EXPECT_EQ(node->location().toString(), "[0:0-0:0]") << text;
        EXPECT_FALSE(node->typeHash()) << text;
        EXPECT_EQ(node->count(), 0) << text;
    }
    // A listed name whose value is null still makes a child, a default node without data, whereas
    // a name with no value at all is left out of the count.
    auto withNullChild = tree(R"({"type": "Call", "children": ["a"], "a": null})");
    ASSERT_EQ(withNullChild->count(), 1);
    EXPECT_EQ(withNullChild->getChild(0)->type(), "Expressions");
    EXPECT_FALSE(withNullChild->getChild(0)->data());
}

TEST(SyntaxTree, NodeAtLocation)
{
    auto root = tree(kTree);
    struct Case {
        const char* location;
        const char* expectedType;
        const char* expectedLocation;
    };
    const Case cases[] = {
        { "0:1-0:1", "Literal", "[0:0-0:3]" },   // the identifier inside the value
        { "0:3-0:3", "Literal", "[0:0-0:3]" },   // inclusive end
        { "0:4-0:4", "Value", "[0:0-0:9]" },     // one column past the identifier
        { "1:5-1:5", "Literal", "[1:4-1:6]" },   // inside the nested array
        { "3:2-3:2", "Expressions", "[0:0-5:0]" }, // the body array shadows the later tail
        { "9:0-9:0", "Block", "[0:0-5:0]" },     // outside everything: the root itself
    };
    for (const auto& c : cases) {
        NodePtr node = root->getAstAt(at(c.location));
        ASSERT_TRUE(node) << c.location;
        EXPECT_EQ(node->type(), c.expectedType) << c.location;
        EXPECT_EQ(node->location().toString(), c.expectedLocation) << c.location;
    }
    // The root answers itself for a location outside it, but a nested node such as this one,
    // 0:0-0:9, answers null.
    auto value = root->getChild(0)->getChild(0);
    EXPECT_FALSE(value->getAstAt(at("4:0-4:0")));
}

TEST(SyntaxTree, ChildrenAreBuiltOnlyOnThePath)
{
    auto root = tree(kTree);
    root->getAstAt(at("1:5-1:5"));
    auto value = std::dynamic_pointer_cast<AST>(root->getChild(0)->getChild(0));
    EXPECT_FALSE(value->parsedChildren());
    auto tail = std::dynamic_pointer_cast<AST>(root->getChild(1));
    EXPECT_FALSE(tail->parsedChildren());
    EXPECT_EQ(tail->count(), 0);
    EXPECT_EQ(tail->count(), 0);
}

TEST(SyntaxTree, LastChildBeforeLocation)
{
    auto root = tree(R"({"type": "Block", "location": "0:0-9:0", "children": ["a", "b", "c"],
        "a": {"location": "1:0-1:2", "children": ["x"], "x": {"location": "1:1-1:2"}},
        "b": {"location": "2:0-2:2"}, "c": {"location": "3:0-3:2"}})");
    // A child must start before the asked location: "a" starts at 1:0 exactly and does not count,
    // while "b" at 2:0 does for 2:1 although it has not ended. At 1:5 the answer is "a" itself,
    // not the "x" inside it.
    EXPECT_FALSE(root->getLastASTBefore(at("1:0-1:0")));
    EXPECT_EQ(root->getLastASTBefore(at("2:1-2:1")), root->getChild(1));
    EXPECT_EQ(root->getLastASTBefore(at("8:0-8:0")), root->getChild(2));
    EXPECT_EQ(root->getLastASTBefore(at("1:5-1:5")), root->getChild(0));
}

TEST(SyntaxTree, NodesWithTypeHashInPreOrder)
{
    auto root = tree(kTree);
    auto nodes = root->getNodesWithTypeHash("#v");
    // The Value comes before the Literal in its "base", and its typePath entry "#v" adds no second
    // hit.
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]->type(), "Value");
    EXPECT_EQ(nodes[1]->type(), "Literal");
    EXPECT_TRUE(root->getNodesWithTypeHash("#none").empty());
}

TEST(SyntaxTree, NodeOutlivingItsTreeSeesNoParent)
{
    NodePtr leaf;
    {
        auto root = tree(kTree);
        leaf = root->getAstAt(at("0:1-0:1"));
    }
    ASSERT_TRUE(leaf);
    // The link to the parent does not keep it alive: the root went with the inner block, though
    // the leaf is still held.
    EXPECT_FALSE(leaf->parent());
    EXPECT_EQ(leaf->data()->get<std::string>(), "foo"); // the JSON lives as long as the node
}
