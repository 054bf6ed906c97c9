#pragma once
// The inference models used until the type-inference library installs its factory: each one keeps
// the JSON it was made from, unread.

#include "engine/InferenceModels.h"

namespace engine {

class JsonSyntaxTree final : public SyntaxTree {
public:
    explicit JsonSyntaxTree(std::shared_ptr<const foundation::Json> json) : json(std::move(json)) {}
    // None for the placeholder tree.
    std::shared_ptr<const foundation::Json> json;
};

class JsonScopeTree final : public ScopeTree {
public:
    JsonScopeTree(std::shared_ptr<const foundation::Json> json, std::shared_ptr<GlobalTypes> globals)
        : json(std::move(json)), globals(std::move(globals)) {}
    std::shared_ptr<const foundation::Json> json;
    std::shared_ptr<GlobalTypes> globals;
};

class JsonGlobalTypes final : public GlobalTypes {
public:
    explicit JsonGlobalTypes(foundation::Json descriptions) : descriptions(std::move(descriptions)) {}
    foundation::Json descriptions;
};

class JsonInferenceModelFactory final : public InferenceModelFactory {
public:
    std::shared_ptr<SyntaxTree> makePlaceholderTree() override { return std::make_shared<JsonSyntaxTree>(nullptr); }
    std::shared_ptr<SyntaxTree> makeTree(std::shared_ptr<const foundation::Json> ast) override
    {
        return std::make_shared<JsonSyntaxTree>(std::move(ast));
    }
    std::shared_ptr<ScopeTree> makeScope(std::shared_ptr<const foundation::Json> scope,
                                         std::shared_ptr<GlobalTypes> globals) override
    {
        return std::make_shared<JsonScopeTree>(std::move(scope), std::move(globals));
    }
    std::shared_ptr<GlobalTypes> makeGlobals(const foundation::Json& descriptions) override
    {
        return std::make_shared<JsonGlobalTypes>(descriptions);
    }
};

} // namespace engine
