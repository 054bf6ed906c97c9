/*
 * Runs the node matchers over small hand-written syntax trees and checks both the verdict and what
 * each match leaves behind. Most checks go through matchToAST, which yields an output on success
 * and nothing on failure. Where a test needs a location other than the node's own, a pre-filled
 * output, or the output of a failed match, it calls matches() with an NMInput and its own
 * NMOutput. The operators combine simple matchers into climbs, alternatives and repetitions that
 * share one output: `matched` grows in the order nodes are recorded, `last` is the node a climb
 * steps from, and `data` holds named findings.
 */
#include "inference/NamedMatchers.h"
#include "inference/TypeAtNode.h"
#include "support/LogRecorder.h"

#include "InferenceTestInputs.h"

#include <gtest/gtest.h>

using namespace inference;
using foundation::Json;
using inferencetest::at;
using inferencetest::tree;

namespace {

// a = b.c.d  (root Block > Assign > [variable Value(a), value Value(b, properties [Access c, Access d])])
const char* kAssign = R"({
  "type": "Block", "location": "0:0-0:8", "children": ["expressions"],
  "expressions": [{
    "type": "Assign", "location": "0:0-0:8", "children": ["variable", "value"],
    "variable": {"type": "Value", "location": "0:0-0:0", "typeHash": "#a", "children": ["base", "properties"],
                 "base": {"type": "Literal", "location": "0:0-0:0", "data": "a"}, "properties": []},
    "value": {"type": "Value", "location": "0:4-0:8", "children": ["base", "properties"],
              "base": {"type": "Literal", "location": "0:4-0:4", "data": "b"},
              "properties": [
                {"type": "Access", "location": "0:5-0:6", "children": ["name"], "name": {"type": "Literal", "location": "0:6-0:6", "data": "c"}},
                {"type": "Access", "location": "0:7-0:8", "children": ["name"], "name": {"type": "Literal", "location": "0:8-0:8", "data": "d"}}]}
  }]
})";

// Members are initialised in declaration order and each is reached from an earlier one, so their
// order must stay. A list in the JSON is a node of its own: the root's child 0 is the expression
// list, and only that list's child 0 is the Assign. In the same way `properties` stands between
// the Value and its Access nodes, and a climb from `nameC` passes through it.
struct Fixture {
    std::shared_ptr<AST> root = tree(kAssign);
    NodePtr assign = root->getChild(0)->getChild(0);
    NodePtr value = assign->getChild(1);
    NodePtr base = value->getChild(0);
    NodePtr properties = value->getChild(1);
    NodePtr accessC = properties->getChild(0);
    NodePtr nameC = accessC->getChild(0);
    NodePtr nameD = properties->getChild(1)->getChild(0);
};

NodePtr makeNode(const char* text) { return tree(text); }

} // namespace

TEST(NamedMatchers, IdentifierTexts)
{
    // `data` is JSON text, not the bare value, so strings bring their own quotes and 42 or null
    // stay a number and a null.
    struct Case {
        const char* data;
        bool accepted;
    };
    // The identifier rules apply to text alone: 42 and null pass, while the empty string fails.
    // Letters beyond ASCII are accepted, whether escaped or not in the final text, but the
    // surrogate pair is not, and neither is a name with quotes inside it.
    const Case cases[] = {
        { "\"foo\"", true }, { "\"_x1\"", true }, { "\"$\"", true }, { "\"caf\\u00e9\"", true },
        { "\"\\u540d\\u524d\"", true }, { "\"1abc\"", false }, { "\"a-b\"", false }, { "\"a b\"", false },
        { "\"\"", false }, { "\"'foo'\"", false }, { "\"\\ud83d\\ude00\"", false }, { "42", true }, { "null", true },
    };
    for (const auto& c : cases) {
        std::string json = std::string(R"({"type": "Literal", "data": )") + c.data + "}";
        auto node = makeNode(json.c_str());
        auto output = matchToAST(NMIdentifier(), node);
        EXPECT_EQ(output.has_value(), c.accepted) << c.data;
        if (output) {
            // A match stores the node's data under "literal" with its JSON kind kept, so 42 must
            // come back as a number and not as "42".
            EXPECT_EQ(*output->jsonAt("literal"), Json::parse(c.data));
            EXPECT_EQ(output->matched.size(), 1u);
            EXPECT_EQ(output->last, node);
        }
    }
    // A Literal with no data at all fails, unlike one whose data is null, which the table above
    // accepts.
    EXPECT_FALSE(matchToAST(NMIdentifier(), makeNode(R"({"type": "Literal"})")));
    // The text "x" would do as an identifier; the node's type alone rules it out.
    EXPECT_FALSE(matchToAST(NMIdentifier(), makeNode(R"({"type": "Value", "data": "x"})")));
}

TEST(NamedMatchers, TypeAndDataMatchers)
{
    // The matcher is held by reference. Should a factory return a temporary, the brace
    // initialisation of the table below extends its life to that of the array, so the reference
    // holds throughout the loop.
    struct Case {
        const Matcher& matcher;
        const char* node;
        bool accepted;
    };
    // Types and data are compared with case, so "value" and "New" fail, and data that is the
    // number 1 is no match for text. NMExpressions accepts a node that has no type, which is how
    // list nodes appear. NMRoot accepts a Value here because each node in the table is made alone
    // and so has no parent.
    const Case cases[] = {
        { NMValue(), R"({"type": "Value"})", true },
        { NMValue(), R"({"type": "value"})", false },
        { NMNew(), R"({"type": "Op", "data": "new"})", true },
        { NMNew(), R"({"type": "Op", "data": "New"})", false },
        { NMNew(), R"({"type": "Op", "data": 1})", false },
        { NMNewCall(), R"({"type": "Call", "data": "new"})", true },
        { NMBlockComment(), R"({"type": "Comment"})", true },
        { NMExpressions(), R"({"location": "1:1-1:1"})", true },
        { NMRoot(), R"({"type": "Value"})", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchToAST(c.matcher, makeNode(c.node)).has_value(), c.accepted) << c.node;

    Fixture f;
    // Also a Value, but this one sits under the Assign, so it is not a root.
    EXPECT_FALSE(matchToAST(NMRoot(), f.value));
    // NMAny records nothing in `matched` yet still sets `last`, which lets a climb built on it
    // know where to step from.
    auto any = matchToAST(NMAny(), f.value);
    ASSERT_TRUE(any);
    EXPECT_TRUE(any->matched.empty());
    EXPECT_EQ(any->last, f.value);
}

TEST(NamedMatchers, ExpressionsRecordsNeighbours)
{
    Fixture f;
    NMOutput output;
    // Seeds a stale entry to show that the matcher clears a neighbour it does not find instead of
    // leaving the old one in a reused output.
    output.data["sucessor"] = f.root;
    // The location in the input stands for a position inside the list and need not be the node's
    // own. Both accesses end before 0:9, so the second becomes the precursor and nothing follows.
    ASSERT_TRUE(NMExpressions()->matches(NMInput { f.properties, at("0:9-0:9") }, output));
    EXPECT_EQ(output.nodeAt("precursor"), f.properties->getChild(1));
    EXPECT_FALSE(output.data.count("sucessor"));

    NMOutput between;
    // 0:6 is the last position of the first access (0:5-0:6), which already counts as the one
    // before; the second starts at 0:7 and is the one after.
    ASSERT_TRUE(NMExpressions()->matches(NMInput { f.properties, at("0:6-0:6") }, between));
    EXPECT_EQ(between.nodeAt("precursor"), f.accessC);
    EXPECT_EQ(between.nodeAt("sucessor"), f.properties->getChild(1));

    // The property list of the variable `a` is empty: the list itself still matches and is
    // recorded, without either neighbour.
    auto empty = f.assign->getChild(0)->getChild(1);
    auto alone = matchToAST(NMExpressions(), empty);
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->matched.size(), 1u);
    EXPECT_FALSE(alone->data.count("precursor"));
    EXPECT_FALSE(alone->data.count("sucessor"));
}

TEST(NodeMatcherOperators, ClimbingAndAlternatives)
{
    Fixture f;
    // ^^ : identifier, then access, then the access list, then the value.
    auto chain = matchToAST(thenParent(NMIdentifier(), thenParent(NMAccess(), thenParent(NMExpressions(), NMValue()))), f.nameC);
    ASSERT_TRUE(chain);
    // Each step adds its own node, so the order runs from the innermost node outwards.
    EXPECT_EQ(chain->matched, (std::vector<NodePtr> { f.nameC, f.accessC, f.properties, f.value }));
    // ^^ whose left side accepts the root fails.
    EXPECT_FALSE(matchToAST(thenParent(NMAny(), NMAny()), f.root));

    // *^ : nearest Assign at or above; rhs at the input itself needs no climb; no Assign above fails.
    auto assign = matchToAST(climbUntil(NMAny(), NMAssign()), f.nameD);
    ASSERT_TRUE(assign);
    EXPECT_EQ(assign->last, f.assign);
    // The climb passes the literal, its Access, the list and the Value on the way, but NMAny
    // leaves no trace of them; only the right side's match is recorded.
    EXPECT_EQ(assign->matched, std::vector<NodePtr> { f.assign });
    EXPECT_TRUE(matchToAST(climbUntil(NMCall(), NMAssign()), f.assign));
    // With no Call in the tree, the climb reaches the root, finds no parent left and fails.
    EXPECT_FALSE(matchToAST(climbUntil(NMAny(), NMCall()), f.nameD));
    EXPECT_FALSE(matchToAST(climbUntil(NMLiteral(), NMAssign()), f.nameD)); // the Access breaks the run

    // ^|| keeps what a failed left side recorded.
    auto alternative = matchToAST(either(thenParent(NMIdentifier(), NMCall()), NMLiteral()), f.nameC);
    ASSERT_TRUE(alternative);
    // `nameC` appears twice: the identifier recorded it before NMCall turned down the Access
    // above, and then the literal on the right side recorded it again.
    EXPECT_EQ(alternative->matched, (std::vector<NodePtr> { f.nameC, f.nameC }));
    NMOutput failed;
    // Both sides fail here, so matchToAST would return nothing to look at; passing the output in
    // shows that the identifier's record survives even a failed match.
    EXPECT_FALSE(either(thenParent(NMIdentifier(), NMCall()), NMCall())->matches(NMInput { f.nameC, f.nameC->location() }, failed));
    EXPECT_EQ(failed.matched, std::vector<NodePtr> { f.nameC });

    // ^&& and ^?
    EXPECT_TRUE(matchToAST(both(NMLiteral(), NMIdentifier()), f.nameC));
    // Both sides are tried on the same node, so a literal that is not also a Value fails.
    EXPECT_FALSE(matchToAST(both(NMLiteral(), NMValue()), f.nameC));
    EXPECT_TRUE(matchToAST(optional(NMCall()), f.nameC));
}

TEST(NodeMatcherOperators, RepetitionKeepLastAndChildBefore)
{
    // Three Values nested directly in one another, with no list between them, so every step up
    // meets another match.
    auto nested = tree(R"({"type": "Value", "location": "0:0-0:9", "children": ["v"],
        "v": {"type": "Value", "location": "0:1-0:8", "children": ["v"], "v": {"type": "Value", "location": "0:2-0:7"}}})");
    NodePtr innermost = nested->getChild(0)->getChild(0);
    auto all = matchToAST(oneOrMoreUp(NMValue()), innermost);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->matched, (std::vector<NodePtr> { innermost, nested->getChild(0), nested }));
    // A single match is enough, and having no parent to go on to does not undo it.
    auto rootOnly = matchToAST(oneOrMoreUp(NMValue()), nested);
    ASSERT_TRUE(rootOnly);
    EXPECT_EQ(rootOnly->matched.size(), 1u);

    // A matcher that matches without setting `last` ends the repetition with a line in the program's log.
    {
        testsupport::LogRecorder log("Inference");
        // The output starts without a `last`, and optional() matches a Value that is no Call
        // without setting one. The repetition then has no node to step from, so it stops after one
        // pass, still as a match.
        NMOutput fresh;
        EXPECT_TRUE(oneOrMoreUp(optional(NMCall()))->matches(NMInput { innermost, innermost->location() }, fresh));
        EXPECT_EQ(log.count("failed to set 'last'"), 1u) << ::testing::PrintToString(log.messages());
    }

    Fixture f;
    NMOutput output;
    // The root stands for what an outer matcher recorded earlier. keepLast must leave that record
    // as it was and drop the two nodes its operand adds, while the operand's `last`, the Access,
    // stays.
    output.matched.push_back(f.root);
    EXPECT_TRUE(keepLast(thenParent(NMIdentifier(), NMAccess()))->matches(NMInput { f.nameC, f.nameC->location() }, output));
    EXPECT_EQ(output.matched, std::vector<NodePtr> { f.root });
    EXPECT_EQ(output.last, f.accessC);

    // ^> : the child just before the location (the access list starts where its value does);
    // none before it fails without running lhs.
    NMOutput childOutput;
    // Both the base literal and the access list begin at 0:4, before 0:5. The later child is the
    // one taken, and `last` moves down to it.
    EXPECT_TRUE(thenChildBefore(NMValue(), NMExpressions())->matches(NMInput { f.value, at("0:5-0:5") }, childOutput));
    EXPECT_EQ(childOutput.last, f.properties);
    NMOutput wrongKind;
    // The base literal also lies before 0:5, but only the nearest child is tried: there is no
    // falling back to an earlier one of the right kind.
    EXPECT_FALSE(thenChildBefore(NMValue(), NMLiteral())->matches(NMInput { f.value, at("0:5-0:5") }, wrongKind));
    NMOutput none;
    EXPECT_FALSE(thenChildBefore(NMAny(), NMAny())->matches(NMInput { f.value, at("0:4-0:4") }, none));
    // NMAny sets `last` whenever it runs, so an unset `last` shows that the left side was not run.
    EXPECT_FALSE(none.last);
}

// Climbing steps from wherever the operand left `last`. An operand that can match without moving
// `last` up (through an optional part) would step to the same parent for ever; the climb ends
// instead, as when it runs out of parents.
TEST(NodeMatcherOperators, ClimbsThatComeBackToANodeEnd)
{
    Fixture f;
    // At the base literal the Value is recorded; above it, the operand matches through the
    // optional part and leaves `last` where it was.
    const Matcher staysPut = either(NMValue(), optional(NMCall()));
    // The climb starts at the Value, which is recorded and becomes `last`. Its parent, the Assign,
    // matches through the optional part, so `last` is still the Value and the next step would lead
    // to the Assign again. The repetition ends there with one node recorded.
    auto repeated = matchToAST(oneOrMoreUp(staysPut), f.value);
    ASSERT_TRUE(repeated);
    EXPECT_EQ(repeated->matched, std::vector<NodePtr> { f.value });
    EXPECT_FALSE(matchToAST(climbUntil(staysPut, NMCall()), f.value));
    // The same climb still finds what lies above.
    auto assign = matchToAST(climbUntil(staysPut, NMAssign()), f.value);
    // At the Assign the right side accepts before the unmoved `last` can end the climb.
    ASSERT_TRUE(assign);
    EXPECT_EQ(assign->last, f.assign);
}

TEST(NamedMatchers, MadeMatchers)
{
    Fixture f;
    // The predicate receives the node and the value given to NMParentTypeOf, here a type name.
    auto byType = [](const NodePtr& node, const std::string& type) { return node->type() == type; };
    auto found = matchToAST(NMParentTypeOf<std::string>(byType, "Assign"), f.nameC);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->last, f.assign);
    // The search begins with the input node itself, so a literal finds itself before any parent is
    // tried.
    auto itself = matchToAST(NMParentTypeOf<std::string>(byType, "Literal"), f.nameC);
    ASSERT_TRUE(itself);
    EXPECT_EQ(itself->last, f.nameC);
    NMOutput nowhere;
    EXPECT_FALSE(NMParentTypeOf<std::string>(byType, "Call")->matches(NMInput { f.nameC, f.nameC->location() }, nowhere));
    // A failed search leaves `last` on the final node it tried, the root, so `last` alone does not
    // tell that something was found.
    EXPECT_EQ(nowhere.last, f.root);

    EXPECT_TRUE(matchToAST(NMTypeMatcher("Access"), f.accessC));
    EXPECT_TRUE(matchToAST(NMNot(NMCall()), f.nameC));
    EXPECT_FALSE(matchToAST(NMNot(NMLiteral()), f.nameC));
}
