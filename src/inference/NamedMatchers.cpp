/*
 * Supplies the basic tests from which larger searches through the syntax tree are composed. Each
 * matcher looks at one input node and, on success, writes to the shared output: the node itself
 * and, for some, named captures that later code reads. Checks come before the first write, so a
 * failed attempt leaves nothing behind for the next matcher tried on the same output. The matchers
 * without parameters are function-local statics returned by reference, so they hold no state from
 * one match to the next.
 */
#include "inference/NamedMatchers.h"

#include <unicode/utf8.h>

namespace inference {

namespace {

void record(const NodePtr& node, NMOutput& output)
{
    output.matched.push_back(node);
    output.last = node;
}

// Missing data or data that is not a string counts as no match; the node itself must not be null.
bool dataIsText(const NodePtr& node, std::string_view text)
{
    const foundation::Json* data = node->data();
    return data && data->is_string() && data->get_ref<const std::string&>() == text;
}

// Digits are refused only in first place. U+0080 to U+009F and everything above U+FFFF, such as
// emoji, are refused everywhere.
bool isIdentifierCodePoint(UChar32 c, bool first)
{
    if (c == '_' || c == '$' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    if (!first && c >= '0' && c <= '9')
        return true;
    return c >= 0xA0 && c <= 0xFFFF;
}

} // namespace

bool isIdentifierText(std::string_view text)
{
    if (text.empty())
        return false;
    // `U8_NEXT` works with signed 32-bit offsets, moves `offset` past the whole code point and
    // sets `c` negative on malformed UTF-8, which ends the loop with a rejection.
    int32_t length = static_cast<int32_t>(text.size());
    int32_t offset = 0;
    bool first = true;
    while (offset < length) {
        UChar32 c;
        U8_NEXT(text.data(), offset, length, c);
        if (c < 0 || !isIdentifierCodePoint(c, first))
            return false;
        // From here on digits are allowed: "a1" passes, while "1a" fails on its first character.
        first = false;
    }
    return true;
}

Matcher NMTypeMatcher(std::string typeName)
{
    return makeMatcher([typeName = std::move(typeName)](const NMInput& input, NMOutput& output) {
        if (!input.node || input.node->type() != typeName)
            return false;
        record(input.node, output);
        return true;
    });
}

const Matcher& NMLiteral() { static const Matcher m = NMTypeMatcher("Literal"); return m; }
const Matcher& NMBlock() { static const Matcher m = NMTypeMatcher("Block"); return m; }
const Matcher& NMParens() { static const Matcher m = NMTypeMatcher("Parens"); return m; }
const Matcher& NMArr() { static const Matcher m = NMTypeMatcher("Arr"); return m; }
const Matcher& NMObj() { static const Matcher m = NMTypeMatcher("Obj"); return m; }
const Matcher& NMAccess() { static const Matcher m = NMTypeMatcher("Access"); return m; }
// The tree calls this node type "Comment", the same text `CodeContextProvider` tests for.
const Matcher& NMBlockComment() { static const Matcher m = NMTypeMatcher("Comment"); return m; }
const Matcher& NMAssign() { static const Matcher m = NMTypeMatcher("Assign"); return m; }
const Matcher& NMValue() { static const Matcher m = NMTypeMatcher("Value"); return m; }
const Matcher& NMCall() { static const Matcher m = NMTypeMatcher("Call"); return m; }

// Only the characters of text data are checked, so a word such as "true" passes as an identifier,
// and data that is not text passes unchecked.
const Matcher& NMIdentifier()
{
    static const Matcher m = makeMatcher([](const NMInput& input, NMOutput& output) {
        if (!input.node || input.node->type() != "Literal")
            return false;
        const foundation::Json* data = input.node->data();
        if (!data)
            return false;
        if (data->is_string() && !isIdentifierText(data->get_ref<const std::string&>()))
            return false;
        output.data["literal"] = *data;
        record(input.node, output);
        return true;
    });
    return m;
}

const Matcher& NMNew()
{
    static const Matcher m = makeMatcher([](const NMInput& input, NMOutput& output) {
        if (!input.node || input.node->type() != "Op" || !dataIsText(input.node, "new"))
            return false;
        record(input.node, output);
        return true;
    });
    return m;
}

const Matcher& NMNewCall()
{
    static const Matcher m = makeMatcher([](const NMInput& input, NMOutput& output) {
        if (!input.node || input.node->type() != "Call" || !dataIsText(input.node, "new"))
            return false;
        record(input.node, output);
        return true;
    });
    return m;
}

// Splits the children around the input location; this relies on them being in source order,
// because the loop stops at the first child that is not before it. With children at columns 0, 10
// and 20 of one line and the input at column 10, the precursor is the child at 0 and the successor
// the one at 10.
const Matcher& NMExpressions()
{
    static const Matcher m = makeMatcher([](const NMInput& input, NMOutput& output) {
        if (!input.node || input.node->type() != "Expressions")
            return false;
        output.matched.push_back(input.node);
        NodePtr precursor;
        NodePtr successor;
        for (int64_t index = 0; index < input.node->count(); ++index) {
            NodePtr child = (*input.node)[index];
            if (!child)
                continue;
            if (child->location() < input.location) {
                // Overwritten by each further child before the location, so the nearest one
                // remains.
                precursor = child;
                continue;
            }
            successor = child;
            break;
        }
        // A missing neighbour erases its key, so a capture left in the same output by an earlier
        // match cannot pass for this node's.
        if (precursor)
            output.data["precursor"] = precursor;
        else
            output.data.erase("precursor");
        if (successor)
            output.data["sucessor"] = successor;
        else
            output.data.erase("sucessor");
        output.last = input.node;
        return true;
    });
    return m;
}

const Matcher& NMRoot()
{
    static const Matcher m = makeMatcher([](const NMInput& input, NMOutput& output) {
        if (!input.node || input.node->hasParent())
            return false;
        record(input.node, output);
        return true;
    });
    return m;
}

// Accepts a null node as well, and then sets `last` to null. Adding nothing to `matched` keeps
// nodes merely passed over in a climb out of the result.
const Matcher& NMAny()
{
    static const Matcher m = makeMatcher([](const NMInput& input, NMOutput& output) {
        output.last = input.node;
        return true;
    });
    return m;
}

Matcher NMNot(Matcher m)
{
    return makeMatcher([m](const NMInput& input, NMOutput& output) {
        // Discarded on both outcomes, so captures made by `m` never reach the caller. A null node
        // is rejected before `m` runs, so negation does not turn a missing node into a match.
        NMOutput scratch;
        if (!input.node || m->matches(input, scratch))
            return false;
        record(input.node, output);
        return true;
    });
}

} // namespace inference
