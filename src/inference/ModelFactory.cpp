#include "inference/ModelFactory.h"

namespace inference {

std::shared_ptr<engine::SyntaxTree> ModelFactory::makePlaceholderTree() { return AST_OrArray::makePlaceholder(); }

std::shared_ptr<engine::SyntaxTree> ModelFactory::makeTree(std::shared_ptr<const foundation::Json> ast)
{
    std::shared_ptr<AST> tree = AST::make(std::move(ast));
    // Every question about the code starts at the root, which then builds the nodes of all the
    // program's statements: a few milliseconds on a long program, spent here off the main thread
    // instead of in the first completion after each compile.
    tree->count();
    return tree;
}

std::shared_ptr<engine::ScopeTree> ModelFactory::makeScope(std::shared_ptr<const foundation::Json> scope,
                                                           std::shared_ptr<engine::GlobalTypes> globals)
{
    return Scope::make(std::move(scope), nullptr, globalsOf(globals));
}

GlobalTypeTable::GlobalTypeTable(std::shared_ptr<const foundation::Json> descriptions)
    : m_descriptions(std::move(descriptions))
    , m_types(std::make_shared<const Members>(Type::fromDictionaryToMembers(*m_descriptions)))
{
}

std::shared_ptr<engine::GlobalTypes> ModelFactory::makeGlobals(const foundation::Json& descriptions)
{
    return std::make_shared<GlobalTypeTable>(std::make_shared<const foundation::Json>(descriptions));
}

void installModelFactory() { engine::setInferenceModelFactory(std::make_shared<ModelFactory>()); }

NodePtr treeOf(const std::shared_ptr<engine::SyntaxTree>& tree) { return std::dynamic_pointer_cast<AST_OrArray>(tree); }

std::shared_ptr<Scope> scopeOf(const std::shared_ptr<engine::ScopeTree>& scope)
{
    return std::dynamic_pointer_cast<Scope>(scope);
}

std::shared_ptr<const Members> globalsOf(const std::shared_ptr<engine::GlobalTypes>& globals)
{
    auto table = std::dynamic_pointer_cast<GlobalTypeTable>(globals);
    return table ? table->types() : nullptr;
}

} // namespace inference
