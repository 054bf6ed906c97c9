#pragma once
// What the transpiler builds from a successful compile: the syntax tree, the scope tree and the
// global type table. Their classes belong to the type-inference library, which depends on this one;
// the transpiler sees them only through these bases and makes them through the factory that the
// application installs at start-up. Without one, a factory that keeps the JSON is used.

#include "platform/foundation/Json.h"

#include <memory>

namespace engine {

// Root of a syntax tree (the inference library's `AST_OrArray`).
class SyntaxTree {
public:
    virtual ~SyntaxTree() = default;
};

// Root of a scope tree (the inference library's `Scope`).
class ScopeTree {
public:
    virtual ~ScopeTree() = default;
};

// The type descriptions of the global names (the inference library's map of names to `Type`).
class GlobalTypes {
public:
    virtual ~GlobalTypes() = default;
};

class InferenceModelFactory {
public:
    virtual ~InferenceModelFactory() = default;

    // The empty tree that stands in before the first successful compile.
    virtual std::shared_ptr<SyntaxTree> makePlaceholderTree() = 0;
    // The tree of the compiler's "ast" object; the JSON is shared and never changed. Called on the
    // worker that reads the compile's answer: it may do work there that would otherwise fall on
    // the main thread, and hands over a tree that only the main thread uses from then on.
    virtual std::shared_ptr<SyntaxTree> makeTree(std::shared_ptr<const foundation::Json> ast) = 0;
    // The scope tree of the compiler's "scope" object (none: an empty root scope) over `globals`.
    virtual std::shared_ptr<ScopeTree> makeScope(std::shared_ptr<const foundation::Json> scope,
                                                 std::shared_ptr<GlobalTypes> globals) = 0;
    // The type table of the "getGlobals" answer, an object from global names to type descriptions.
    virtual std::shared_ptr<GlobalTypes> makeGlobals(const foundation::Json& descriptions) = 0;
};

// The factory in use; `setInferenceModelFactory(nullptr)` goes back to the JSON-keeping one.
InferenceModelFactory& inferenceModelFactory();
// The same, held for use on another thread: a factory replaced meanwhile stays alive for it.
std::shared_ptr<InferenceModelFactory> sharedInferenceModelFactory();
void setInferenceModelFactory(std::shared_ptr<InferenceModelFactory> factory);

} // namespace engine
