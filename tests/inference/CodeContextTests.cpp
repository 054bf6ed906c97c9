// The code context at the cursor through the real compile pipeline: the program compiled last,
// the editor's present text (often one character further) and a cursor in it.

#include "TranspileSupport.h"
#include "engine/CodeScanner.h"
#include "inference/CodeContextProvider.h"
#include "inference/Members.h"
#include "inference/TypeAtNode.h"

#include <gtest/gtest.h>

using namespace inference;

namespace {

// One pipeline serves the whole suite and holds the answers of its latest compile, so a test
// compiles its own program before it asks for a context and does not depend on test order.
class CodeContextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_pipeline = new inferencetest::Pipeline(); }
    static void TearDownTestSuite()
    {
        delete s_pipeline;
        s_pipeline = nullptr;
    }

    // The context with the cursor at the end of `typed` (or at the "|" in it).
    std::shared_ptr<CodeContext> contextAt(std::string typed)
    {
        // The first "|" marks the cursor and is taken out of the text, so a typed program cannot
        // use that character for itself.
        size_t bar = typed.find('|');
        if (bar != std::string::npos)
            typed.erase(bar, 1);
        auto lines = std::make_shared<engine::CodeLines>(foundation::fromUtf8(typed));
        // The cursor is counted in UTF-16 units while `bar` is a UTF-8 byte offset, so the text
        // before it is converted and its length measured. An "é" before the cursor is two bytes
        // but one unit. The erase leaves the bytes before `bar` where they were.
        auto utf16 = foundation::fromUtf8(typed.substr(0, bar == std::string::npos ? typed.size() : bar));
        engine::CodeScanner scanner(lines, foundation::length(utf16));
        CodeContextProvider provider(*s_pipeline->transpiler, scanner);
        // Shared pointers compare by address, so this pins that asking twice gives the same
        // context object, not a second one with equal contents.
        EXPECT_EQ(provider.context(), provider.context());
        return provider.context();
    }

    // A type's name after following a name reference through the scope.
    static std::string nameOf(const TypePtr& type, const std::shared_ptr<Scope>& scope)
    {
        // Absent and unresolved types get names of their own, so a failing row tells whether no
        // type was found or a reference led nowhere. Without a scope the type's own name is used
        // unresolved.
        if (!type)
            return "<absent>";
        TypePtr resolved = scope ? typeForAnyObject(type, *scope) : type;
        return resolved ? resolved->name() : "<unresolved " + type->toInspect() + ">";
    }

    static inferencetest::Pipeline* s_pipeline;
};

inferencetest::Pipeline* CodeContextTest::s_pipeline = nullptr;

} // namespace

TEST_F(CodeContextTest, TypeAtTheCursor)
{
    struct Case {
        const char* what;
        const char* compiled;
        const char* typed;
        CodeContextType contextType;
        const char* astType;
        const char* expectedType;
    };
    using enum CodeContextType;
    // `compiled` is what the tree and types describe, `typed` what the scanner reads, with the
    // cursor at its end unless a "|" moves it. For "x . wi" the unfinished "wi" is set aside and
    // the type is that of x, a layer, not of the width last compiled. In the randomColor row the
    // cursor stands right after the parenthesis: the type before it is the function, the expected
    // one the color that y receives.
    const Case cases[] = {
        { "new instance", "x = new Layer\nx", "x = new Layer\nx.", LeadingDot, "layer", "<absent>" },
        { "member of known type", "x = new Layer\nx.width", "x = new Layer\nx.width.", LeadingDot, "number", "<absent>" },
        { "chain through members", "s = new ScrollComponent\ns.content.frame", "s = new ScrollComponent\ns.content.frame.",
          LeadingDot, "frame", "<absent>" },
        { "spaced dot and entry", "x = new Layer\nx.width", "x = new Layer\nx . wi", LeadingDot, "layer", "<absent>" },
        { "key of a constructor option", "layer = new Layer\n  backgroundColor: \"red\"",
          "layer = new Layer\n  backgroundColor: \"red\"", Unknown, "string", "color" },
        { "user class", "class Card extends Layer\n  flip: -> 1\ncard = new Card\ncard",
          "class Card extends Layer\n  flip: -> 1\ncard = new Card\ncard.", LeadingDot, "Card", "<absent>" },
        { "function result", "make = -> new Layer\nmade = make()\nmade", "make = -> new Layer\nmade = make()\nmade.",
          LeadingDot, "layer", "<absent>" },
        { "array element", "layers = [new Layer, new Layer]\nfirst = layers[0]\nfirst",
          "layers = [new Layer, new Layer]\nfirst = layers[0]\nfirst.", LeadingDot, "layer", "<absent>" },
        // The nearest assignment around the cursor is the function's: its type is expected.
        { "reassigned in inner scope", "x = 1\nf = ->\n  x = \"s\"\n  x", "x = 1\nf = ->\n  x = \"s\"\n  x.",
          LeadingDot, "string", "function" },
        { "string literal", "\"abc\".length", "\"abc\".", LeadingDot, "string", "<absent>" },
        { "number literal", "42.5.toFixed()", "42.5.", LeadingDot, "number", "<absent>" },
        { "boolean literal", "true.toString()", "true.", LeadingDot, "boolean", "<absent>" },
        { "after equals", "x = new Layer\nx", "x = new Layer\nx = ", LeadingEquals, "layer", "layer" },
        { "inside a call in an assignment", "x = new Layer\ny = Utils.randomColor(1)", "x = new Layer\ny = Utils.randomColor(|1)",
          LeadingParensOpen, "function", "color" },
        { "object key before the cursor", "layer = new Layer\n  backgroundColor: \"red\"",
          "layer = new Layer\n  backgroundColor: ", LeadingObjectKey, "Layer", "layer" },
        { "parenthesis and brace", "x = new Layer\nx.animate({})", "x = new Layer\nx.animate({", LeadingParensAndCurlyOpen,
          "function", "<absent>" },
        { "after new", "x = new Layer", "x = new ", LeadingNewOperator, "layer", "layer" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row needs its own compile, since the context reads the latest one; a row that does
        // not compile ends the whole test.
        ASSERT_TRUE(s_pipeline->compile(c.compiled));
        auto context = contextAt(c.typed);
        EXPECT_EQ(context->contextType, c.contextType);
        EXPECT_EQ(nameOf(context->astType, context->astScope), c.astType);
        EXPECT_EQ(nameOf(context->expectedType, context->astScope), c.expectedType);
    }
}

TEST_F(CodeContextTest, AliasesAreResolvedAndKept)
{
    // A literal's type is recorded under a type key standing for the runtime's string type.
    ASSERT_TRUE(s_pipeline->compile("\"abc\".length"));
    auto literal = contextAt("\"abc\".");
    ASSERT_TRUE(literal->astType && literal->astAlias);
    EXPECT_EQ(literal->astType->name(), "string");
    EXPECT_TRUE(typeIsAliasOf(literal->astAlias, std::make_shared<Literal>("@String")));

    // A name whose type is the runtime's own object needs no resolution: no alias.
    ASSERT_TRUE(s_pipeline->compile("x = new Layer\nx"));
    auto plain = contextAt("x = new Layer\nx.");
    ASSERT_TRUE(plain->astType);
    EXPECT_FALSE(plain->astAlias);
    EXPECT_TRUE(plain->entry.empty());
}

TEST_F(CodeContextTest, UserClassInheritsRuntimeMembers)
{
    ASSERT_TRUE(s_pipeline->compile("class Card extends Layer\n  flip: -> 1\ncard = new Card\ncard"));
    auto context = contextAt("class Card extends Layer\n  flip: -> 1\ncard = new Card\ncard.");
    ASSERT_TRUE(context->astScope);
    // The table joins the class's own members with inherited ones, and `parent` still names the
    // type a member comes from: layer for backgroundColor, not Card.
    MemberTable members = membersForType(context->astType, *context->astScope);
    EXPECT_EQ(members.count("flip"), 1u);
    ASSERT_EQ(members.count("backgroundColor"), 1u);
    EXPECT_EQ(members.at("backgroundColor").parent->name(), "layer");
}

TEST_F(CodeContextTest, UserClassConstructorKeepsItsParentsOptions)
{
    // Card's constructor gives its parameter no more than an empty default, yet the parameter must
    // come out as the parent's LayerOptions, so that backgroundColor is still known inside `new
    // Card`.
    const char* program = "class Card extends Layer\n  constructor: (options = {}) ->\n    super options\nc = new Card\n  width: 3";
    ASSERT_TRUE(s_pipeline->compile(program));
    auto context = contextAt(program);
    EXPECT_EQ(context->contextType, CodeContextType::LeadingObjectKey);
    auto constructor = as<TFunc>(context->astType);
    ASSERT_TRUE(constructor && context->astScope);
    EXPECT_TRUE(constructor->isCTOR());
    ASSERT_EQ(constructor->paramTypes().size(), 1u);
    auto options = as<TObject>(typeForAnyObject(constructor->paramTypes()[0], *context->astScope));
    ASSERT_TRUE(options);
    EXPECT_EQ(options->name(), "LayerOptions");
    EXPECT_EQ(membersForObject(options, *context->astScope).count("backgroundColor"), 1u);
}

TEST_F(CodeContextTest, ArrayLiteralHasItsElementType)
{
    ASSERT_TRUE(s_pipeline->compile("layers = [new Layer, new Layer]"));
    auto root = s_pipeline->ast();
    auto scope = s_pipeline->scope();
    ASSERT_TRUE(root && scope);
    // The Arr node of the literal.
    NodePtr arr = root->getAstAt(engine::Location("0:9-0:9"));
    while (arr && arr->type() != "Arr")
        arr = arr->parent();
    ASSERT_TRUE(arr);
    auto found = getTypeFromAST(arr, *scope);
    ASSERT_TRUE(found);
    // localScope is the scope that comes with the found type, and references in that type, such as
    // its element type, are resolved there rather than in the scope passed in.
    auto array = as<TArray>(resolveAlias(found->type, *found->localScope));
    ASSERT_TRUE(array);
    EXPECT_EQ(nameOf(array->type(), found->localScope), "layer");
}

TEST_F(CodeContextTest, BlockCommentAndMissingLineModel)
{
    ASSERT_TRUE(s_pipeline->compile("###\nnotes here\n###\nx = 1"));
    auto comment = contextAt("###\nnotes h|ere\n###\nx = 1");
    EXPECT_EQ(comment->contextType, CodeContextType::BlockComment);
    ASSERT_TRUE(comment->ast);
    EXPECT_EQ(comment->ast->type(), "Comment");
    // Inside a comment there is no expression to type, so the context names the Comment node and
    // leaves type and scope unset.
    EXPECT_FALSE(comment->astType);
    EXPECT_FALSE(comment->astScope);

    auto lines = std::make_shared<engine::CodeLines>(foundation::fromUtf8("x.wi"));
    engine::CodeScanner scanner(lines, foundation::Utf16Offset(4));
    // With a program made of three nulls the context still has what the text alone gives: the dot,
    // and the entry "wi" that ends at the cursor, offset 4.
    CodeContextProvider provider(TranspiledProgram { nullptr, nullptr, nullptr }, scanner);
    auto context = provider.context();
    EXPECT_EQ(context->contextType, CodeContextType::LeadingDot);
    EXPECT_EQ(foundation::toUtf8(context->entry), "wi");
    EXPECT_FALSE(context->ast);
    EXPECT_FALSE(context->astScope);
}

TEST_F(CodeContextTest, EmptyDocumentAndCursorBeyondTheCompiledText)
{
    ASSERT_TRUE(s_pipeline->compile(""));
    auto empty = contextAt("");
    EXPECT_EQ(empty->contextType, CodeContextType::Unknown);
    ASSERT_TRUE(empty->tokens);
    EXPECT_TRUE(empty->tokens->empty());

    // The editor holds much more than the last compile: the expression before the dot was typed
    // since, so the compiled tree has no node for it, and no other node stands in for it.
    ASSERT_TRUE(s_pipeline->compile("x = new Layer"));
    std::string longer = "x = new Layer\n" + std::string(500, '\n') + "y = x.";
    auto context = contextAt(longer);
    EXPECT_EQ(context->contextType, CodeContextType::LeadingDot);
    EXPECT_FALSE(context->ast);
    EXPECT_FALSE(context->astType);
    EXPECT_TRUE(context->anchorTypedSinceCompile);
    EXPECT_TRUE(context->astScope) << "the names in scope at the cursor stay known";
    // Typed after a compiled expression, the dot still reads that expression.
    context = contextAt("x = new Layer.");
    // The two flags differ: the anchor, `new Layer`, was in the last compile, and just the dot
    // after it is new.
    EXPECT_FALSE(context->anchorTypedSinceCompile);
    EXPECT_TRUE(context->textTypedSinceCompile);
    EXPECT_TRUE(context->ast);
}
