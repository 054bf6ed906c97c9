/*
 * Each combinator wraps its operands in a closure, and nothing is matched until that closure runs
 * against a node. One output record is passed through the operands, and its `last` tells a
 * climbing step which node's parent comes next. Every closure holds its operands by shared
 * pointer, so a composite keeps its parts alive, and what changes during a run stays in the output
 * or in locals.
 */
#include "inference/NodeMatcher.h"

#include "platform/foundation/Log.h"

#include <set>

namespace inference {

NodePtr NMOutput::nodeAt(const std::string& key) const
{
    auto it = data.find(key);
    if (it == data.end())
        return nullptr;
    // `get_if` gives null when the entry holds JSON, so a capture of the other kind reads the same
    // as a missing key.
    const NodePtr* node = std::get_if<NodePtr>(&it->second);
    return node ? *node : nullptr;
}

const foundation::Json* NMOutput::jsonAt(const std::string& key) const
{
    auto it = data.find(key);
    if (it == data.end())
        return nullptr;
    // The pointer leads into this output's map, so it must not be used after the output is gone or
    // the entry is replaced.
    return std::get_if<foundation::Json>(&it->second);
}

Matcher makeMatcher(NodeMatcher::MatchFunction matches) { return std::make_shared<const NodeMatcher>(std::move(matches)); }

namespace {

// The parent step: the parent of `node` with the parent's own location.
std::optional<NMInput> parentStep(const NodePtr& node)
{
    if (!node)
        return std::nullopt;
    NodePtr parent = node->parent();
    if (!parent)
        return std::nullopt;
    return NMInput { parent, parent->location() };
}

// The nodes a climb has stepped to. Each step starts from the `last` its operand left; an operand
// that matches without moving `last` (an optional part) or moves it back down would bring the
// climb to a node it has run on already, and from there round the same way for ever. Such a step
// counts as having no parent.
class ClimbSteps {
public:
    // Suppose an operand leaves `last` at A, whose parent is B. The first call records B and
    // returns it; if the operand then matches at B with `last` still at A, the second call finds B
    // recorded and ends the climb.
    std::optional<NMInput> next(const NodePtr& last)
    {
        auto up = parentStep(last);
        if (!up || !m_visited.insert(up->node.get()).second)
            return std::nullopt;
        return up;
    }

private:
    std::set<const AST_OrArray*> m_visited;
};

} // namespace

Matcher thenParent(Matcher lhs, Matcher rhs)
{
    return makeMatcher([lhs, rhs](const NMInput& input, NMOutput& output) {
        if (!lhs->matches(input, output))
            return false;
        // The step starts from `output.last`, not `input.node`, because `lhs` may itself have
        // climbed several levels.
        auto up = parentStep(output.last);
        return up && rhs->matches(*up, output);
    });
}

Matcher climbUntil(Matcher lhs, Matcher rhs)
{
    return makeMatcher([lhs, rhs](const NMInput& input, NMOutput& output) {
        // `rhs` goes first at every node, so `lhs` is asked only where `rhs` failed. With `rhs`
        // fitting only the grandparent, `lhs` must match at the start and at the parent.
        if (rhs->matches(input, output))
            return true;
        if (!lhs->matches(input, output))
            return false;
        ClimbSteps steps;
        while (true) {
            auto up = steps.next(output.last);
            if (!up)
                return false;
            if (rhs->matches(*up, output))
                return true;
            if (!lhs->matches(*up, output))
                return false;
        }
    });
}

Matcher oneOrMoreUp(Matcher m)
{
    return makeMatcher([m](const NMInput& input, NMOutput& output) {
        if (!m->matches(input, output))
            return false;
        ClimbSteps steps;
        while (true) {
            if (!output.last) {
                foundation::logMessage("Inference", foundation::LogLevelMessage, "Error: matcher NodeMatcher failed to set 'last' member on its output");
                return true;
            }
            auto up = steps.next(output.last);
            // One match is enough for success; a missing parent or a mismatch higher up only ends
            // the climb.
            if (!up || !m->matches(*up, output))
                return true;
        }
    });
}

Matcher keepLast(Matcher m)
{
    return makeMatcher([m](const NMInput& input, NMOutput& output) {
        NMOutput fresh;
        if (!m->matches(input, fresh))
            return false;
        // Reached only on a match, so a failing `m` leaves the caller's `last` as it was.
        output.last = fresh.last;
        return true;
    });
}

Matcher either(Matcher lhs, Matcher rhs)
{
    return makeMatcher([lhs, rhs](const NMInput& input, NMOutput& output) {
        return lhs->matches(input, output) || rhs->matches(input, output);
    });
}

Matcher thenChildBefore(Matcher lhs, Matcher rhs)
{
    return makeMatcher([lhs, rhs](const NMInput& input, NMOutput& output) {
        // The child is looked up before `lhs` runs, so without one nothing is recorded.
        NodePtr before = input.node ? input.node->getLastASTBefore(input.location) : nullptr;
        if (!before || !lhs->matches(input, output))
            return false;
        // The original location is passed on, not the child's own, so a nested step of this kind
        // descends towards the same position.
        return rhs->matches(NMInput { before, input.location }, output);
    });
}

Matcher both(Matcher lhs, Matcher rhs)
{
    return makeMatcher([lhs, rhs](const NMInput& input, NMOutput& output) {
        return lhs->matches(input, output) && rhs->matches(input, output);
    });
}

Matcher optional(Matcher m)
{
    return makeMatcher([m](const NMInput& input, NMOutput& output) {
        m->matches(input, output);
        return true;
    });
}

} // namespace inference
