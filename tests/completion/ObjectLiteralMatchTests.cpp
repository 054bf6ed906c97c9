// Finding the object literal whose keys are offered: the literal, the value holding it and the
// call or assignment it belongs to, on small hand-made trees.

#include "completion/CodeCompletions.h"
#include "inference/AST.h"

#include <gtest/gtest.h>

using namespace completion;
using inference::NodePtr;

namespace {

// f(a: <inner>) where the outer literal sits in a "Value" under a "Call". The inner literal under
// "a" hangs straight off its "Assign" in the first tree and inside a "Value" in the second.
const char* kBareInner = R"({
    "type": "Call", "location": "0:0-3:0", "children": ["args"],
    "args": [{"type": "Value", "location": "0:2-2:0", "children": ["base"],
        "base": {"type": "Obj", "location": "0:2-2:0", "children": ["properties"],
            "properties": [{"type": "Assign", "location": "1:2-1:9", "children": ["variable", "value"],
                "variable": {"type": "Literal", "location": "1:2-1:3", "data": "a"},
                "value": {"type": "Obj", "location": "1:5-1:9", "children": ["properties"], "properties": []}}]}}]
})";

const char* kWrappedInner = R"({
    "type": "Call", "location": "0:0-3:0", "children": ["args"],
    "args": [{"type": "Value", "location": "0:2-2:0", "children": ["base"],
        "base": {"type": "Obj", "location": "0:2-2:0", "children": ["properties"],
            "properties": [{"type": "Assign", "location": "1:2-1:9", "children": ["variable", "value"],
                "variable": {"type": "Literal", "location": "1:2-1:3", "data": "a"},
                "value": {"type": "Value", "location": "1:5-1:9", "children": ["base"],
                    "base": {"type": "Obj", "location": "1:5-1:9", "children": ["properties"], "properties": []}}}]}}]
})";

// A literal with no call or assignment anywhere above it.
const char* kOwnerless = R"({
    "type": "Block", "location": "0:0-1:0", "children": ["expressions"],
    "expressions": [{"type": "Value", "location": "0:0-0:6", "children": ["base"],
        "base": {"type": "Obj", "location": "0:0-0:6", "children": ["properties"], "properties": []}}]
})";

NodePtr follow(NodePtr node, std::initializer_list<int64_t> path)
{
    for (int64_t index : path)
        node = node ? node->getChild(index) : nullptr;
    return node;
}

std::string describe(const NodePtr& node) { return node ? std::string(node->type()) + node->location().toString() : "none"; }

} // namespace

TEST(PrecedingObjectMember, TakesTheLiteralItsValueAndItsOwnerPassingOverLiteralsWithoutAValue)
{
    struct Case {
        const char* name;
        const char* tree;
        std::initializer_list<int64_t> start; // child indices from the root
        std::optional<std::array<const char*, 3>> expected;
    };
    const Case cases[] = {
        // Inner literal -> "Assign" -> properties -> outer literal -> "Value" -> args -> "Call".
        { "bare inner literal gives the outer one", kBareInner, { 0, 0, 0, 0, 0, 1 },
          std::array { "Obj[0:2-2:0]", "Value[0:2-2:0]", "Call[0:0-3:0]" } },
        { "wrapped inner literal is its own", kWrappedInner, { 0, 0, 0, 0, 0, 1, 0 },
          std::array { "Obj[1:5-1:9]", "Value[1:5-1:9]", "Assign[1:2-1:9]" } },
        { "outer literal", kBareInner, { 0, 0, 0 }, std::array { "Obj[0:2-2:0]", "Value[0:2-2:0]", "Call[0:0-3:0]" } },
        { "no owner above", kOwnerless, { 0, 0, 0 }, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = inference::AST::make(std::make_shared<const foundation::Json>(foundation::Json::parse(c.tree)));
        const NodePtr start = follow(root, c.start);
        ASSERT_TRUE(start);
        const auto member = CodeCompletions::precedingObjectMember(start);
        ASSERT_EQ(member.has_value(), c.expected.has_value());
        if (!member)
            continue;
        EXPECT_EQ(describe(member->obj), (*c.expected)[0]);
        EXPECT_EQ(describe(member->value), (*c.expected)[1]);
        EXPECT_EQ(describe(member->owner), (*c.expected)[2]);
    }
}
