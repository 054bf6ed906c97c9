#pragma once
// Computes the code context at a cursor from the transpiler's latest syntax tree, scope tree and
// line model and a scanner placed at the cursor. The context is computed once, at construction;
// the provider keeps the tree it started from, so a compile that finishes later does not change
// its answer.
//
// The scanner describes the editor's present text, which may be longer than the text of the last
// successful compile: every offset is clipped to that compiled text before it is turned into a
// location.

#include "engine/CodeLines.h"
#include "engine/CodeScanner.h"
#include "engine/CodeTranspiler.h"
#include "inference/CodeContext.h"

#include <memory>

namespace inference {

// The results of one successful compile that the code context reads.
struct TranspiledProgram {
    NodePtr ast;
    std::shared_ptr<Scope> scope;
    // None before the first successful compile.
    std::shared_ptr<engine::CodeLines> coffeeLines;

    // The transpiler's current results. A tree or scope not made by `ModelFactory` reads as an
    // empty placeholder tree and an empty root scope.
    static TranspiledProgram of(const engine::CodeTranspiler& transpiler);
};

class CodeContextProvider {
public:
    CodeContextProvider(const engine::CodeTranspiler& transpiler, const engine::CodeScanner& scanner);
    CodeContextProvider(TranspiledProgram program, const engine::CodeScanner& scanner);

    // The same record on every read; completion sources may change it.
    const std::shared_ptr<CodeContext>& context() const { return _context; }
    const NodePtr& ast() const { return m_program.ast; }

private:
    std::shared_ptr<CodeContext> getContext(const engine::CodeScanner& scanner);

    TranspiledProgram m_program;
    std::shared_ptr<CodeContext> _context;
};

} // namespace inference
