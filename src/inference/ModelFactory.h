#pragma once
// Makes the transpiler build real syntax trees, scope trees and global type tables. The engine
// library sees them only through its bases; readers get the concrete types back with
// std::static_pointer_cast (or `treeOf` / `scopeOf` / `globalsOf` below).

#include "engine/InferenceModels.h"
#include "inference/AST.h"
#include "inference/Scope.h"
#include "inference/Types.h"

namespace inference {

// The global type table: the "getGlobals" answer read with `Type::fromDictionaryToMembers`.
class GlobalTypeTable final : public engine::GlobalTypes {
public:
    // Reads the types from `descriptions` and keeps the descriptions: enumeration values compare
    // by the identity of the JSON values they were read from, which must outlive the types.
    explicit GlobalTypeTable(std::shared_ptr<const foundation::Json> descriptions);

    const std::shared_ptr<const Members>& types() const { return m_types; }
    const foundation::Json& descriptions() const { return *m_descriptions; }

private:
    std::shared_ptr<const foundation::Json> m_descriptions;
    std::shared_ptr<const Members> m_types;
};

class ModelFactory final : public engine::InferenceModelFactory {
public:
    std::shared_ptr<engine::SyntaxTree> makePlaceholderTree() override;
    std::shared_ptr<engine::SyntaxTree> makeTree(std::shared_ptr<const foundation::Json> ast) override;
    std::shared_ptr<engine::ScopeTree> makeScope(std::shared_ptr<const foundation::Json> scope,
                                                 std::shared_ptr<engine::GlobalTypes> globals) override;
    std::shared_ptr<engine::GlobalTypes> makeGlobals(const foundation::Json& descriptions) override;
};

// Installs `ModelFactory` as the engine's factory for inference models.
void installModelFactory();

// The concrete objects behind the engine's bases; null when the object was not made by
// `ModelFactory` (for example before it was installed).
NodePtr treeOf(const std::shared_ptr<engine::SyntaxTree>& tree);
std::shared_ptr<Scope> scopeOf(const std::shared_ptr<engine::ScopeTree>& scope);
std::shared_ptr<const Members> globalsOf(const std::shared_ptr<engine::GlobalTypes>& globals);

} // namespace inference
