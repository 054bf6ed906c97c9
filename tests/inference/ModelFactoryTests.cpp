#include "inference/Members.h"
#include "inference/ModelFactory.h"

#include <gtest/gtest.h>

using namespace inference;
using foundation::Json;

namespace {

class ForeignTree : public engine::SyntaxTree {};
class ForeignScope : public engine::ScopeTree {};
class ForeignGlobals : public engine::GlobalTypes {};

} // namespace

TEST(ModelFactory, MakesThisLibrarysModels)
{
    ModelFactory factory;
    auto placeholder = treeOf(factory.makePlaceholderTree());
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->count(), 0);

    auto tree = std::dynamic_pointer_cast<AST>(treeOf(factory.makeTree(
        std::make_shared<const Json>(Json::parse(R"({"type": "Block", "children": ["a"], "a": {"type": "Value"}})")))));
    ASSERT_TRUE(tree);
    // The root's children are built with the tree, on the thread that makes it.
    EXPECT_TRUE(tree->parsedChildren());
    EXPECT_EQ(tree->getChild(0)->type(), "Value");

    auto globals = factory.makeGlobals(Json::parse(R"({"__reserved__Layer": {"id": "object", "name": "Layer"}, "n": 3})"));
    ASSERT_TRUE(globalsOf(globals));
    EXPECT_EQ(globalsOf(globals)->count("Layer"), 1u);

    auto scope = scopeOf(factory.makeScope(nullptr, globals));
    ASSERT_TRUE(scope);
    EXPECT_EQ(scope->getVariableType("Layer")->name(), "Layer");
    EXPECT_TRUE(is<Unknown>(typeForAnyObject("n", *scope)));
    auto described = scopeOf(factory.makeScope(std::make_shared<const Json>(Json::parse(R"({"vars": {"x": "*"}})")), nullptr));
    EXPECT_TRUE(is<Any>(described->getVariableType("x")));
    EXPECT_FALSE(described->getVariableType("Layer"));

    EXPECT_FALSE(treeOf(std::make_shared<ForeignTree>()));
    EXPECT_FALSE(scopeOf(std::make_shared<ForeignScope>()));
    EXPECT_FALSE(globalsOf(std::make_shared<ForeignGlobals>()));
    EXPECT_FALSE(globalsOf(nullptr));
}

TEST(ModelFactory, GlobalEnumerationsKeepTheValuesTheyCompareBy)
{
    // Enumeration values compare by the identity of the JSON values they were read from; the
    // table must keep those values alive after the caller's descriptions are gone.
    std::shared_ptr<engine::GlobalTypes> globals;
    {
        Json descriptions = Json::parse(R"({"Direction": {"id": "enum", "type": "string", "values": ["up", "down"]}})");
        globals = ModelFactory().makeGlobals(descriptions);
    }
    auto table = std::dynamic_pointer_cast<GlobalTypeTable>(globals);
    ASSERT_TRUE(table);
    auto direction = as<TEnum>(table->types()->at("Direction"));
    ASSERT_TRUE(direction);
    const Json& kept = table->descriptions()["Direction"]["values"];
    ASSERT_EQ(direction->valueIdentities().size(), 2u);
    EXPECT_EQ(direction->valueIdentities()[0], &kept[0]);
    EXPECT_EQ(direction->valueIdentities()[1], &kept[1]);
    EXPECT_TRUE(*direction == table->types()->at("Direction"));
}

// The worker that reads a compile's answer holds the factory it builds with: replacing the
// installed one meanwhile leaves it alive until that worker lets go.
TEST(ModelFactory, AFactoryHeldElsewhereOutlivesItsReplacement)
{
    const bool wasInstalled = dynamic_cast<ModelFactory*>(engine::sharedInferenceModelFactory().get()) != nullptr;
    installModelFactory();
    std::shared_ptr<engine::InferenceModelFactory> held = engine::sharedInferenceModelFactory();
    std::weak_ptr<engine::InferenceModelFactory> watched = held;
    ASSERT_TRUE(dynamic_cast<ModelFactory*>(held.get()));

    engine::setInferenceModelFactory(nullptr);
    EXPECT_FALSE(watched.expired());
    EXPECT_TRUE(treeOf(held->makeTree(std::make_shared<const Json>(Json::parse(R"({"type": "Block"})")))));
    held.reset();
    EXPECT_TRUE(watched.expired());
    // With none installed, the JSON-keeping factory answers, and is never freed.
    EXPECT_FALSE(dynamic_cast<ModelFactory*>(engine::sharedInferenceModelFactory().get()));
    EXPECT_TRUE(engine::sharedInferenceModelFactory());

    if (wasInstalled)
        installModelFactory();
}
