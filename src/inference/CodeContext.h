#pragma once
// What the cursor is in: the punctuation or keyword just before the word being typed, the syntax
// node and expression before it, that expression's type and scope, and the type expected there.
// Made once per completion request by `CodeContextProvider`; completion sources fill in the last
// three hints.

#include "engine/Token.h"
#include "inference/AST.h"
#include "inference/Scope.h"
#include "inference/Types.h"
#include "platform/foundation/UString.h"

#include <optional>
#include <vector>

namespace inference {

enum class CodeContextType {
    Unknown,
    BlockComment,
    LeadingDot,
    LeadingComma,
    LeadingColon,
    LeadingWhitespace,
    LeadingEquals,
    LeadingParensOpen,
    LeadingCurlyOpen,
    LeadingParensAndCurlyOpen,
    LeadingObjectKey,
    LeadingNewOperator,
};

class CodeContext {
public:
    CodeContextType contextType = CodeContextType::Unknown;
    // The tokens of the run the winning matcher consumed; empty when none matched.
    std::optional<std::vector<engine::Token>> tokens;
    // The syntax node just before that run (the "Comment" node for a block comment).
    NodePtr ast;
    // The node carrying the expression found for `ast`.
    NodePtr astValue;
    // The expression's type after alias resolution, and the type before it when that differed.
    TypePtr astType;
    TypePtr astAlias;
    // The scope the type was resolved in, or the scope at the node's position.
    std::shared_ptr<Scope> astScope;
    TypePtr expectedType;
    TypePtr expectedAlias;
    bool allowZeroLengthEntry = false;
    // The word being typed before the cursor.
    foundation::UString entry;
    bool fullEntryMatch = false;
    // The text before the run was typed after the last successful compile: that compile has no
    // node for it, so nothing about its type is known yet.
    bool anchorTypedSinceCompile = false;
    // The editor's text before the cursor differed from the compiled text when the context was made.
    bool textTypedSinceCompile = false;
    // The cursor's place in the compiled text (at the start of what was typed since, when it is
    // inside that); none without a compiled text.
    std::optional<foundation::Utf16Offset> compiledCursor;
};

} // namespace inference
