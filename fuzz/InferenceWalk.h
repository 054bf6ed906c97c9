#pragma once
// Reads every part of a syntax tree and a scope tree the way the editor's lookups do, checking
// the links between the nodes. Shared by the compile-answer and syntax-tree targets.

#include "FuzzSupport.h"
#include "inference/AST.h"
#include "inference/Scope.h"

#include <string>
#include <vector>

namespace fuzz {

// Nodes and scopes visited per input, so that one wide input cannot hold up the run.
inline constexpr int kVisitBudget = 4000;
// Lookups from the root per input: each walks the tree again.
inline constexpr int kLookupBudget = 48;

inline void walkTree(const inference::NodePtr& node, int& budget, std::vector<engine::Location>& locations,
                     std::vector<std::string>& typeHashes)
{
    if (--budget < 0)
        return;
    if (locations.size() < kLookupBudget)
        locations.push_back(node->location());
    if (node->typeHash() && typeHashes.size() < 8)
        typeHashes.push_back(*node->typeHash());
    (void)node->label();
    if (const foundation::Json* data = node->data())
        (void)data->type();
    const int64_t count = node->count();
    check(node->getChild(-1) == nullptr && node->getChild(count) == nullptr);
    for (int64_t index = 0; index < count; ++index) {
        inference::NodePtr child = node->getChild(index);
        check(child != nullptr && child->parent() == node);
        walkTree(child, budget, locations, typeHashes);
    }
}

inline void readTree(const inference::NodePtr& root)
{
    int budget = kVisitBudget;
    std::vector<engine::Location> locations;
    std::vector<std::string> typeHashes;
    walkTree(root, budget, locations, typeHashes);
    for (const engine::Location& location : locations) {
        // The root answers itself when no child contains the location.
        check(root->getAstAt(location) != nullptr);
        (void)root->getLastASTBefore(location);
    }
    for (const std::string& hash : typeHashes)
        check(!root->getNodesWithTypeHash(hash).empty());
}

inline void readTypes(const inference::TypePtr& type)
{
    if (!type)
        return;
    (void)type->name();
    (void)type->toInspect();
    (void)type->equals(type);
    (void)type->returnType();
}

inline void walkScope(const std::shared_ptr<inference::Scope>& scope, int& budget, std::vector<engine::Location>& locations)
{
    if (--budget < 0)
        return;
    if (locations.size() < kLookupBudget)
        locations.push_back(scope->location());
    int names = 0;
    for (const auto& [name, description] : scope->vars().items()) {
        if (++names > 32)
            break;
        readTypes(scope->getVariableType(name));
    }
    check(scope->getHashType("#0") != nullptr);
    for (const auto& child : scope->children()) {
        check(child->parent() == scope);
        walkScope(child, budget, locations);
    }
}

inline void readScope(const std::shared_ptr<inference::Scope>& root)
{
    int budget = kVisitBudget;
    std::vector<engine::Location> locations;
    walkScope(root, budget, locations);
    for (const engine::Location& location : locations)
        check(root->getScopeAt(location) != nullptr);
    for (const auto& [name, type] : root->variables())
        readTypes(type);
    (void)root->asObject();
}

} // namespace fuzz
