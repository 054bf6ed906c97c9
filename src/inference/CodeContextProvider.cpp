/*
 * Works out what surrounds the cursor by joining two views: the scanner's tokens from the present
 * text, and the tree, scopes and lines of the last compile. Token matching comes first and needs
 * no compile, so its results stand even without compiled text. Offsets are then mapped into the
 * compiled text, a node is found there, and its type, alias, scope and the expected type are
 * derived in turn. Early returns leave the later fields at their defaults. Tree and scope must be
 * non-null before the computation starts, since it dereferences both.
 */
#include "inference/CodeContextProvider.h"

#include "engine/MatcherTable.h"
#include "engine/TextSinceCompile.h"
#include "inference/Members.h"
#include "inference/ModelFactory.h"
#include "inference/NamedMatchers.h"
#include "inference/TypeAtNode.h"

#include <algorithm>
#include <array>
#include <utility>

namespace inference {

using foundation::Utf16Offset;

namespace {

// Holds the matcher by reference, so what a row refers to must live as long as the static table
// below.
struct TokenMatcherRow {
    CodeContextType type;
    const engine::TokenMatcher& matcher;
};

// Tried in order; the first that matches wins. Object keys come before a bare colon, the
// parenthesis-and-brace pair before either alone, and plain whitespace last.
const std::array<TokenMatcherRow, 10>& TokenMatchers()
{
    // The size 10 is also part of the return type, so a new row means changing both.
    static const std::array<TokenMatcherRow, 10> rows { {
        { CodeContextType::LeadingDot, engine::TMSpacedDot() },
        { CodeContextType::LeadingComma, engine::TMSpacedComma() },
        { CodeContextType::LeadingObjectKey, engine::TMObjectKeys() },
        { CodeContextType::LeadingColon, engine::TMSpacedColon() },
        { CodeContextType::LeadingEquals, engine::TMSpacedEquals() },
        { CodeContextType::LeadingNewOperator, engine::TMNewOperator() },
        { CodeContextType::LeadingParensAndCurlyOpen, engine::TMSpacedParensAndCurlyOpen() },
        { CodeContextType::LeadingParensOpen, engine::TMSpacedParensOpen() },
        { CodeContextType::LeadingCurlyOpen, engine::TMSpacedCurlyOpen() },
        { CodeContextType::LeadingWhitespace, engine::TMSomeWhitespace() },
    } };
    return rows;
}

// `NMAny` lets the climb pass through nodes of any type, so an assignment is found even from deep
// inside a call or array on its right side.
const Matcher& nearestAssign()
{
    static const Matcher m = climbUntil(NMAny(), NMAssign());
    return m;
}

} // namespace

TranspiledProgram TranspiledProgram::of(const engine::CodeTranspiler& transpiler)
{
    // `treeOf` and `scopeOf` give null for objects of another type; both are replaced below, while
    // `coffeeLines` may stay null.
    TranspiledProgram program { treeOf(transpiler.ast()), scopeOf(transpiler.scope()), transpiler.coffeeLines() };
    if (!program.ast)
        program.ast = AST_OrArray::makePlaceholder();
    if (!program.scope)
        program.scope = Scope::make();
    return program;
}

CodeContextProvider::CodeContextProvider(const engine::CodeTranspiler& transpiler, const engine::CodeScanner& scanner)
    : CodeContextProvider(TranspiledProgram::of(transpiler), scanner)
{
}

CodeContextProvider::CodeContextProvider(TranspiledProgram program, const engine::CodeScanner& scanner)
    : m_program(std::move(program))
{
    // Repeated here because a caller can pass a program of its own with null members, and
    // `getContext` relies on both.
    if (!m_program.ast)
        m_program.ast = AST_OrArray::makePlaceholder();
    if (!m_program.scope)
        m_program.scope = Scope::make();
    _context = getContext(scanner);
}

std::shared_ptr<CodeContext> CodeContextProvider::getContext(const engine::CodeScanner& scanner)
{
    auto context = std::make_shared<CodeContext>();

    Utf16Offset consumed { 0 };
    // Set even when no row matches, so readers then find an empty list rather than no value.
    context->tokens = std::vector<engine::Token>();
    for (const auto& row : TokenMatchers()) {
        if (auto match = scanner.match(row.matcher)) {
            context->contextType = row.type;
            context->tokens = std::move(match->tokens);
            consumed = match->consumed;
            break;
        }
    }
    if (scanner.entry())
        context->entry = scanner.entry()->text;

    auto& lines = m_program.coffeeLines;
    if (!lines)
        return context;

    // Offsets come from the editor's present text; the tree is of the last compiled text. Both are
    // taken through the edit made since that compile: a node read at an unmapped offset would be
    // whatever another expression left there.
    const engine::TextSinceCompile sinceCompile = engine::TextSinceCompile::upTo(
        scanner.cursor(), scanner.lines() ? foundation::UStringView(scanner.lines()->code()) : foundation::UStringView(), lines->code());
    context->textTypedSinceCompile = !sinceCompile.unchanged();
    // The matched run lies between the entry and the wanted node, so its length is taken off: a
    // leading location of 4 with 1 consumed gives 3. The clamp keeps the result from going
    // negative.
    const Utf16Offset leading = std::max(scanner.entryLeadingLocation() - consumed, Utf16Offset(0));
    const std::optional<Utf16Offset> anchor = sinceCompile.compiledCharacter(leading);

    Scope& root = *m_program.scope;
    context->compiledCursor = sinceCompile.compiledPosition(scanner.cursor());
    const auto cursorLocation = lines->locationForCharacterLocation(*context->compiledCursor);
    // A cursor in text typed since the compile stands where that text was put: in a comment only
    // when the character before that place is, not when a comment of the compiled text follows.
    const bool cursorTypedSinceCompile = !sinceCompile.unchanged() && scanner.cursor() > Utf16Offset(0)
        && !sinceCompile.compiledCharacter(scanner.cursor() - Utf16Offset(1));
    // With `ab###c###` compiled and an x typed after ab, the compiled cursor is 2, where the
    // comment starts; probing 1 finds the b instead, so the cursor does not count as inside the
    // comment.
    const auto commentProbe = cursorTypedSinceCompile
        ? lines->locationForCharacterLocation(std::max(*context->compiledCursor - Utf16Offset(1), Utf16Offset(0)))
        : cursorLocation;
    if (NodePtr atCursor = m_program.ast->getAstAt(*commentProbe); atCursor && atCursor->type() == "Comment") {
        // Replaces the type the token matchers chose, since a dot or comma in a comment is only
        // prose; `tokens` keeps the matched run.
        context->contextType = CodeContextType::BlockComment;
        context->ast = atCursor;
        return context;
    }
    if (!anchor && context->textTypedSinceCompile) {
        // Only the scope at the cursor is filled in; `ast` and the types stay null, because any
        // node read here would belong to other code.
        context->anchorTypedSinceCompile = true;
        context->astScope = root.getScopeAt(*cursorLocation);
        return context;
    }

    // When the text is unchanged but there is no anchor, `leading` is clipped to the compiled
    // length: 12 in a text of length 10 becomes 10.
    const auto anchorLocation = lines->locationForCharacterLocation(anchor.value_or(std::min(leading, foundation::length(lines->code()))));
    NodePtr node = m_program.ast->getAstAt(*anchorLocation);
    if (!node)
        node = m_program.ast->getLastASTBefore(*anchorLocation);
    if (!node)
        return context;
    context->ast = node;

    if (auto found = getTypeFromAST(node, root)) {
        context->astValue = found->value;
        context->astScope = found->localScope;
        context->astType = found->type;
    } else {
        // An expression without a known type still gets the scope at its position.
        context->astScope = root.getScopeAt(*anchorLocation);
    }
    if (context->astScope && is<TObject>(context->astType)) {
        TypePtr original = context->astType;
        // A cyclic alias chain resolves to null; `astAlias` then keeps the original type. When
        // resolving changes nothing, `astAlias` stays null.
        context->astType = resolveAlias(original, *context->astScope);
        if (!context->astType || !context->astType->equals(original))
            context->astAlias = original;
    }

    // After an equals sign, `node` is what stands to its left, so its own type is the one expected
    // on the right.
    if (context->contextType == CodeContextType::LeadingEquals) {
        context->expectedType = context->astType;
        context->expectedAlias = context->astAlias;
    } else if (auto match = matchToAST(nearestAssign(), node)) {
        auto assign = std::dynamic_pointer_cast<AST>(match->last);
        // Child 0 of an assignment is its target. An array node fails the cast to `AST`, and a
        // target without a type hash leaves the expected type null.
        NodePtr target = assign ? assign->getChild(0) : nullptr;
        if (target && std::dynamic_pointer_cast<AST>(target) && target->typeHash() && !context->expectedType) {
            context->expectedType = context->astScope ? context->astScope->getHashType(*target->typeHash()) : nullptr;
            context->expectedAlias = context->astAlias;
        }
    }
    // Where one layer is expected, a layer made anywhere fits: the expected type is its class.
    if (context->expectedType && context->astScope)
        context->expectedType = classOfConstructionSite(context->expectedType, *context->astScope);
    return context;
}

} // namespace inference
