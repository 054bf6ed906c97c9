/*
 * The factory wraps what it is given in plain holder objects. The JSON of trees and scopes is
 * shared by pointer, while the type descriptions are copied into their holder. A scope also shares
 * ownership of the global table it was built over, so that table lives at least as long as the
 * scope. Nothing is checked on the way, so a null pointer ends up in the holder as it came.
 */
#pragma once
// The inference models used until the type-inference library installs its factory: each one keeps
// the JSON it was made from, unread.

#include "engine/InferenceModels.h"

namespace engine {

class JsonSyntaxTree final : public SyntaxTree {
public:
    explicit JsonSyntaxTree(std::shared_ptr<const foundation::Json> ast) : json(std::move(ast)) {}
    // None for the placeholder tree.
    std::shared_ptr<const foundation::Json> json;
};

class JsonScopeTree final : public ScopeTree {
public:
    JsonScopeTree(std::shared_ptr<const foundation::Json> scope, std::shared_ptr<GlobalTypes> globalTypes)
        : json(std::move(scope)), globals(std::move(globalTypes)) {}
    std::shared_ptr<const foundation::Json> json;
    std::shared_ptr<GlobalTypes> globals;
};

class JsonGlobalTypes final : public GlobalTypes {
public:
    explicit JsonGlobalTypes(foundation::Json typeDescriptions) : descriptions(std::move(typeDescriptions)) {}
    foundation::Json descriptions;
};

class JsonInferenceModelFactory final : public InferenceModelFactory {
public:
    std::shared_ptr<SyntaxTree> makePlaceholderTree() override { return std::make_shared<JsonSyntaxTree>(nullptr); }
    std::shared_ptr<SyntaxTree> makeTree(std::shared_ptr<const foundation::Json> ast) override
    {
        return std::make_shared<JsonSyntaxTree>(std::move(ast));
    }
    // A null `scope` makes no empty JSON object: the holder's `json` is simply null and has to be
    // tested before it is read.
    std::shared_ptr<ScopeTree> makeScope(std::shared_ptr<const foundation::Json> scope,
                                         std::shared_ptr<GlobalTypes> globals) override
    {
        return std::make_shared<JsonScopeTree>(std::move(scope), std::move(globals));
    }
    std::shared_ptr<GlobalTypes> makeGlobals(const foundation::Json& descriptions) override
    {
        // Copies the whole JSON value, because the parameter is only borrowed and the table may
        // outlive it.
        return std::make_shared<JsonGlobalTypes>(descriptions);
    }
};

} // namespace engine
