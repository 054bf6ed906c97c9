// Completion end to end, headless: the real compile pipeline (V8, the compiler, the inferencer),
// the delegate with all five sources, and a fixture project with modules and an imported design.

#include "CompletionSupport.h"
#include "completion/CodeCompletions.h"
#include "engine/CodeScanner.h"
#include "engine/NotificationName.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <set>

using namespace completion;
using completiontest::FakePane;
using completiontest::Pipeline;
using completiontest::TemporaryFolder;

namespace {

const char* kHomeLayers = R"([{"name": "Screen", "children": [{"name": "Title"}, {"name": "Button"}]}])";

class CompletionAcceptanceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_pipeline = new Pipeline(); }
    static void TearDownTestSuite()
    {
        delete s_pipeline;
        s_pipeline = nullptr;
    }

    void SetUp() override
    {
        project.write("modules/myModule.coffee", "exports.a = 1\n");
        project.write("modules/other.js", "exports.b = 2\n");
        project.write("modules/a.b.coffee", "\n");
        project.write("modules/my module.coffee", "\n");
        project.write("imported/Home/layers.json", kHomeLayers);
        pane = std::make_shared<FakePane>(s_pipeline->transpiler, project.path());
        delegate = std::make_unique<AutocompleteDelegate>(pane);
        postRefresh();
    }

    static void postRefresh() { foundation::NotificationCenter::defaultCenter().post(engine::NotificationName::VorlenRefresh(), nullptr); }

    // Compiles `compiled`, types `typed` (cursor at "|" or the end) and asks both questions.
    editor::QKAutoCompletionSet offersAt(const std::string& compiled, const std::string& typed)
    {
        EXPECT_TRUE(s_pipeline->compile(compiled)) << compiled;
        pane->setText(typed);
        foundation::Range range = delegate->rangeForUserCompletion();
        if (range.isNotFound())
            return {};
        return delegate->completionsForPartialWordRange(range, nullptr);
    }

    static const editor::QKAutoCompletion* find(const editor::QKAutoCompletionSet& set, const std::string& word)
    {
        for (const auto& item : set.completions) {
            if (item.word == word)
                return &item;
        }
        return nullptr;
    }

    static std::string describe(const editor::QKAutoCompletionSet& set, size_t count = 12)
    {
        std::string text;
        for (size_t i = 0; i < set.completions.size() && i < count; ++i) {
            const auto& item = set.completions[i];
            text += item.word + " [" + item.type + "] " + item.codeTypeID.value_or("-") + (item.isUsedObjectKey ? " used" : "") + "\n";
        }
        return text;
    }

    TemporaryFolder project;
    std::shared_ptr<FakePane> pane;
    std::unique_ptr<AutocompleteDelegate> delegate;
    static Pipeline* s_pipeline;
};

Pipeline* CompletionAcceptanceTest::s_pipeline = nullptr;

} // namespace

// The score of the cached offer an item was made from.
static int scoreOf(AutocompleteDelegate& delegate, const editor::QKAutoCompletion& item)
{
    CompletionsProvider* provider = delegate.completionsProvider();
    if (!provider || !provider->completions)
        return -1;
    for (const Completion& offer : *provider->completions) {
        if (offer.text == item.word)
            return offer.score;
    }
    return -1;
}

TEST_F(CompletionAcceptanceTest, FirstOffersOfTypicalPlaces)
{
    struct Expected {
        std::string word;
        std::string type;
        int score;
        std::optional<std::string> codeTypeID;
    };
    struct Case {
        const char* what;
        const char* compiled;
        const char* typed;
        std::vector<Expected> first;
    };
    const Case cases[] = {
        { "members of a layer, typed and documented", "x = new Layer\nx", "x = new Layer\nx.op",
          { { "opacity", "number", 100, "layer.opacity" } } },
        { "all members after the dot, shortest first", "x = new Layer\nx", "x = new Layer\nx.",
          { { "x", "number", 100, "layer.x" }, { "y", "number", 100, "layer.y" }, { "z", "number", 100, "layer.z" } } },
        { "keys of the constructor's options, with colons", "layer = new Layer\n  width: 100\n  height: 10",
          "layer = new Layer\n  width: 100\n  |\n  height: 10",
          { { "x: ", "number", 110, "LayerOptions.x" }, { "y: ", "number", 110, "LayerOptions.y" } } },
        { "keys narrowed by the typed entry, unused first", "layer = new Layer\n  width: 100\n  height: 10",
          "layer = new Layer\n  width: 100\n  wi|\n  height: 10",
          { { "width: ", "number", 110, "LayerOptions.width" } } },
        { "constructors after new, the program's own first", "class Card extends Layer\ncard = 1", "class Card extends Layer\ncard = new ",
          { { "Card", "constructor", 90, std::nullopt } } },
        { "a name in scope before a module name", "myValue = 5\nx = 1", "myValue = 5\nx = 1\ny = my",
          { { "myValue", "number", 90, std::nullopt }, { "myModule", "module", 70, std::nullopt } } },
        { "true as a Boolean", "x = 1", "x = 1\ny = tr", { { "true", "boolean", 100, std::nullopt } } },
        { "the expected type first", "colorA = new Color\ncount = 5\nlayer = new Layer\nlayer.backgroundColor",
          "colorA = new Color\ncount = 5\nlayer = new Layer\nlayer.backgroundColor = co",
          { { "colorA", "color", 90, std::nullopt }, { "count", "number", 90, std::nullopt } } },
        { "a layer where a layer is assigned, whatever its construction site",
          "alpha = 1\nalphaLayer = new Layer\nb = new Layer\nb.parent = alphaLayer",
          "alpha = 1\nalphaLayer = new Layer\nb = new Layer\nb.parent = al", { { "alphaLayer", "layer", 90, std::nullopt } } },
        { "a layer where a layer is assigned, with the entry compiled", "alpha = 1\nalphaLayer = new Layer\nb = new Layer\nb.parent = al",
          "alpha = 1\nalphaLayer = new Layer\nb = new Layer\nb.parent = al", { { "alphaLayer", "layer", 90, std::nullopt } } },
        { "a layer as the argument of a call that takes one", "alpha = 1\nalphaLayer = new Layer\nb = new Layer\nb.addChild alphaLayer",
          "alpha = 1\nalphaLayer = new Layer\nb = new Layer\nb.addChild al", { { "alphaLayer", "layer", 90, std::nullopt } } },
        { "layers of an imported design", "home = Importer.load \"imported/Home\"\nhome", "home = Importer.load \"imported/Home\"\nhome.",
          { { "Title", "layer", 100, "ImportedLayers.Title" }, { "Button", "layer", 100, "ImportedLayers.Button" },
            { "Screen", "layer", 100, "ImportedLayers.Screen" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto set = offersAt(c.compiled, c.typed);
        ASSERT_GE(set.completions.size(), c.first.size()) << describe(set);
        for (size_t i = 0; i < c.first.size(); ++i) {
            const auto& item = set.completions[i];
            EXPECT_EQ(item.word, c.first[i].word) << describe(set);
            EXPECT_EQ(item.type, c.first[i].type) << item.word;
            EXPECT_EQ(scoreOf(*delegate, item), c.first[i].score) << item.word;
            EXPECT_EQ(item.codeTypeID, c.first[i].codeTypeID) << item.word;
        }
    }
}

TEST_F(CompletionAcceptanceTest, UsedKeysOfAnOptionObjectAreMarked)
{
    auto set = offersAt("layer = new Layer\n  width: 100\n  height: 10", "layer = new Layer\n  width: 100\n  |\n  height: 10");
    ASSERT_NE(find(set, "width: "), nullptr) << describe(set);
    EXPECT_TRUE(find(set, "width: ")->isUsedObjectKey);
    EXPECT_TRUE(find(set, "height: ")->isUsedObjectKey);
    EXPECT_FALSE(find(set, "opacity: ")->isUsedObjectKey);
    // An empty entry lists everything with no row selected.
    EXPECT_FALSE(set.selection);
}

TEST_F(CompletionAcceptanceTest, ModuleNamesAreTheFolderEntriesWithoutExtension)
{
    auto set = offersAt("x = 1", "x = 1\ny = m");
    EXPECT_NE(find(set, "myModule"), nullptr) << describe(set, 40);
    set = offersAt("x = 1", "x = 1\ny = o");
    EXPECT_NE(find(set, "other"), nullptr);
    set = offersAt("x = 1", "x = 1\ny = a");
    EXPECT_NE(find(set, "a.b"), nullptr);
    // A name that is no URL text (it holds a space) is left out.
    set = offersAt("x = 1", "x = 1\ny = my");
    for (const auto& item : set.completions)
        EXPECT_EQ(item.word.find(' '), std::string::npos) << item.word;
}

TEST_F(CompletionAcceptanceTest, CodeWordsLeaveOutSingleLettersAndSizes)
{
    auto set = offersAt("width = \"10px\"\nxy = 1\nx = 1", "width = \"10px\"\nxy = 1\nx = 1\nfoo = x");
    EXPECT_NE(find(set, "xy"), nullptr) << describe(set, 40);
    EXPECT_EQ(find(set, "x"), nullptr);
    set = offersAt("width = \"10px\"\nxy = 1\nx = 1", "width = \"10px\"\nxy = 1\nx = 1\nfoo = 1");
    EXPECT_EQ(find(set, "10px"), nullptr) << describe(set, 40);
}

TEST_F(CompletionAcceptanceTest, WordsOfTheCodeAfterAnOptionKey)
{
    // No names in scope after a key's colon, but the program's words.
    const std::string program = "colorA = new Color\nlayer = new Layer\n  backgroundColor: colorA\n  width: 10";
    auto set = offersAt(program, "colorA = new Color\nlayer = new Layer\n  backgroundColor: co|\n  width: 10");
    EXPECT_NE(find(set, "colorA"), nullptr) << describe(set);
    // Typed before a block comment the last compile knows, where that compile has the comment.
    const std::string comment = "###\n   The layers below, described at length so that the comment is long.\n###\nx = 1\n";
    set = offersAt("colorA = new Color\n" + comment, "colorA = new Color\nlayer = new Layer\n  backgroundColor: co|\n" + comment);
    EXPECT_NE(find(set, "colorA"), nullptr) << describe(set);
    // The same when the last compile that succeeded is older than the option block.
    set = offersAt("colorA = new Color\nlayer = new Layer", "colorA = new Color\nlayer = new Layer\n  backgroundColor: co");
    EXPECT_NE(find(set, "colorA"), nullptr) << describe(set);
}

TEST_F(CompletionAcceptanceTest, ADotTypedSinceTheCompileOffersWordsThenTheTypesMembers)
{
    // The compiled text has a number where the editor now has "layer.".
    const std::string compiled = "layer = new Layer\n\ncount = 5\ntotal = count\n";
    const std::string typed = "layer = new Layer\nlayer.|\ncount = 5\ntotal = count\n";
    auto set = offersAt(compiled, typed);
    EXPECT_EQ(find(set, "toFixed"), nullptr) << describe(set, 40);
    EXPECT_EQ(find(set, "toPrecision"), nullptr);
    EXPECT_NE(find(set, "count"), nullptr) << "the words of the code are offered at once";
    // Once the text has compiled, the same place offers the layer's members.
    std::string compiledNow = typed;
    compiledNow.erase(compiledNow.find('|'), 1);
    set = offersAt(compiledNow, typed);
    ASSERT_NE(find(set, "opacity"), nullptr) << describe(set);
    EXPECT_EQ(find(set, "opacity")->codeTypeID, "layer.opacity");
    // A dot typed right after a compiled expression reads that expression.
    set = offersAt(compiled + "total", compiled + "total.");
    EXPECT_NE(find(set, "toFixed"), nullptr) << describe(set);
}

TEST_F(CompletionAcceptanceTest, KeysBelowKeysInABlockIndentedUnlikeTheFileStart)
{
    // The file opens with a comment block indented by three; the option blocks use two.
    const std::string head = "###\n   Notes on this prototype\n###\nlayer = new Layer\nlayer.animate\n  properties:\n";
    auto set = offersAt(head + "    opacity: 1", head + "    |\n    opacity: 1");
    const auto* key = find(set, "rotation: ");
    ASSERT_NE(key, nullptr) << describe(set);
    EXPECT_EQ(key->codeTypeID, "LayerOptions.rotation");
    // At the key's own depth it is a sibling: the animation's keys again.
    set = offersAt(head + "    opacity: 1", head + "    opacity: 1\n  |");
    EXPECT_NE(find(set, "curve: "), nullptr) << describe(set);
    EXPECT_EQ(find(set, "rotation: "), nullptr) << describe(set);
}

TEST_F(CompletionAcceptanceTest, KeysBelowKeysWhateverTheIndentation)
{
    // Spaces by two, by four, and tabs: the key above the cursor is its parent in each.
    const char* indents[] = { "  ", "    ", "\t" };
    for (const char* unit : indents) {
        SCOPED_TRACE(std::string("indent \"") + unit + "\"");
        const std::string one = unit, two = std::string(unit) + unit;
        const std::string compiled = "layer = new Layer\nlayer.animate\n" + one + "properties:\n" + two + "opacity: 1";
        const std::string typed = "layer = new Layer\nlayer.animate\n" + one + "properties:\n" + two + "|\n" + two + "opacity: 1";
        auto set = offersAt(compiled, typed);
        const auto* key = find(set, "rotation: ");
        ASSERT_NE(key, nullptr) << describe(set);
        EXPECT_EQ(key->codeTypeID, "LayerOptions.rotation");
        EXPECT_EQ(find(set, "curve: "), nullptr) << "the keys of the animation itself are one level up";
    }
}

TEST_F(CompletionAcceptanceTest, ARefreshBringsInNewModulesAndLayers)
{
    auto set = offersAt("x = 1", "x = 1\ny = fresh");
    EXPECT_EQ(find(set, "freshModule"), nullptr);
    project.write("modules/freshModule.coffee", "\n");
    project.write("imported/Away/layers.json", R"([{"name": "Far"}])");
    postRefresh();
    set = offersAt("x = 1", "x = 1\ny = fresh");
    EXPECT_NE(find(set, "freshModule"), nullptr) << describe(set);
    set = offersAt("away = Importer.load \"imported/Away\"\naway", "away = Importer.load \"imported/Away\"\naway.");
    EXPECT_NE(find(set, "Far"), nullptr) << describe(set);

    // Deleted on disk: gone at the next refresh, also from the types of the last compile.
    std::filesystem::remove_all(project.path() / "imported" / "Away");
    postRefresh();
    set = offersAt("away = Importer.load \"imported/Away\"\naway", "away = Importer.load \"imported/Away\"\naway.");
    EXPECT_EQ(find(set, "Far"), nullptr) << describe(set);
}

// The layer names are added per question, never into the compiled program's types: a design
// deleted on disk is gone at the next refresh even before the program compiles again.
TEST_F(CompletionAcceptanceTest, DeletedLayersGoAtTheNextRefreshWithoutACompile)
{
    project.write("imported/Away/layers.json", R"([{"name": "Far"}])");
    postRefresh();
    const std::string program = "away = Importer.load \"imported/Away\"\naway";
    auto set = offersAt(program, program + ".");
    ASSERT_NE(find(set, "Far"), nullptr) << describe(set);

    std::filesystem::remove_all(project.path() / "imported" / "Away");
    postRefresh();
    pane->setText(program + ".");
    const foundation::Range range = delegate->rangeForUserCompletion();
    ASSERT_FALSE(range.isNotFound());
    set = delegate->completionsForPartialWordRange(range, nullptr);
    EXPECT_EQ(find(set, "Far"), nullptr) << describe(set);
}

TEST_F(CompletionAcceptanceTest, APaneWithoutProjectHasNoFolderNames)
{
    auto folderlessPane = std::make_shared<FakePane>(s_pipeline->transpiler, std::nullopt);
    AutocompleteDelegate folderless(folderlessPane);
    ASSERT_TRUE(s_pipeline->compile("myValue = 1"));
    folderlessPane->setText("myValue = 1\ny = my");
    auto range = folderless.rangeForUserCompletion();
    ASSERT_FALSE(range.isNotFound());
    auto set = folderless.completionsForPartialWordRange(range, nullptr);
    ASSERT_FALSE(set.completions.empty());
    EXPECT_EQ(set.completions.front().word, "myValue");
    for (const auto& item : set.completions)
        EXPECT_NE(item.type, "module");
}

TEST_F(CompletionAcceptanceTest, QuestionsAfterThePaneHasGoneAnswerNotFound)
{
    ASSERT_TRUE(s_pipeline->compile("myValue = 1"));
    pane->setText("myValue = 1\ny = my");
    auto range = delegate->rangeForUserCompletion();
    ASSERT_FALSE(range.isNotFound());
    pane.reset();
    EXPECT_TRUE(delegate->rangeForUserCompletion().isNotFound());
    EXPECT_TRUE(delegate->completionsForPartialWordRange(range, nullptr).completions.empty());
}

TEST_F(CompletionAcceptanceTest, BuiltInConstructorsComeLast)
{
    auto set = offersAt("class Card extends Layer\ncard = 1", "class Card extends Layer\ncard = new ");
    ASSERT_FALSE(set.completions.empty());
    const std::set<std::string> builtIns { "Object", "Array", "String", "Number", "Boolean" };
    bool inBuiltIns = false;
    for (const auto& item : set.completions) {
        if (item.type != "constructor")
            continue;
        if (builtIns.contains(item.word))
            inBuiltIns = true;
        else
            EXPECT_FALSE(inBuiltIns) << item.word << " after a built-in constructor\n" << describe(set, 40);
    }
    EXPECT_TRUE(inBuiltIns);
    for (const char* name : { "Layer", "Date", "Promise", "Error", "RegExp" })
        EXPECT_NE(find(set, name), nullptr) << name;
}

TEST_F(CompletionAcceptanceTest, AFullyTypedNameOffersItsMembers)
{
    auto set = offersAt("myLayer = new Layer\nprint myLayer", "myLayer = new Layer\nprint myLayer");
    const auto* member = find(set, "myLayer.opacity");
    ASSERT_NE(member, nullptr) << describe(set);
    EXPECT_EQ(member->codeTypeID, "layer.opacity");
    EXPECT_FALSE(set.selection) << "a full match opens with no row selected";

    // Where the name's own type is the expected one, its members are not offered.
    set = offersAt("myLayer = new Layer\nx = myLayer", "myLayer = new Layer\nx = myLayer");
    EXPECT_EQ(find(set, "myLayer.opacity"), nullptr) << describe(set);
}

TEST_F(CompletionAcceptanceTest, KeysOfALiteralTypeAfterEquals)
{
    auto set = offersAt("layer = new Layer\nlayer.frame", "layer = new Layer\nlayer.frame = ");
    ASSERT_FALSE(set.completions.empty());
    const auto& first = set.completions.front();
    EXPECT_EQ(first.word.substr(first.word.size() - 2), ": ") << describe(set);
    EXPECT_NE(find(set, "width: "), nullptr);
    EXPECT_NE(find(set, "layer"), nullptr) << "names in scope follow the keys";
    EXPECT_FALSE(set.selection);
}

TEST_F(CompletionAcceptanceTest, EditorTextLongerThanTheCompiledText)
{
    // The last compile knows two lines; the editor already has many more. Every offset into the
    // compiled text is clipped, and the names of the compiled program are still offered.
    ASSERT_TRUE(s_pipeline->compile("alpha = 1\nbeta = 2"));
    std::string typed = "alpha = 1\nbeta = 2\n";
    for (int i = 0; i < 50; ++i)
        typed += "line" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    typed += "    z = al";
    pane->setText(typed);
    auto range = delegate->rangeForUserCompletion();
    ASSERT_FALSE(range.isNotFound());
    auto set = delegate->completionsForPartialWordRange(range, nullptr);
    EXPECT_NE(find(set, "alpha"), nullptr) << describe(set);
    // A cursor in a trailing key block far beyond the compiled text.
    pane->setText(typed + "\n    key:\n      |");
    range = delegate->rangeForUserCompletion();
    delegate->completionsForPartialWordRange(range.isNotFound() ? foundation::Range { foundation::Utf16Offset(0), foundation::Utf16Offset(0) } : range,
                                             nullptr);
}

TEST_F(CompletionAcceptanceTest, LineIndentOfTheCompiledText)
{
    ASSERT_TRUE(s_pipeline->compile("a = 1\nif a\n    b = 2\n\tc = 3"));
    CodeCompletions source(s_pipeline->transpiler);
    auto context = std::make_shared<inference::CodeContext>();
    auto lines = std::make_shared<engine::CodeLines>(foundation::fromUtf8("a = 1\nx"));
    engine::CodeScanner scanner(lines, foundation::Utf16Offset(7));
    source.getCompletions(context, scanner, nullptr);
    EXPECT_EQ(source.getLineIndent(foundation::LineIndex(0)), foundation::Utf16Offset(0));
    EXPECT_EQ(source.getLineIndent(foundation::LineIndex(2)), foundation::Utf16Offset(4));
    // Out of bounds on either side: 0, not a read past the lines.
    EXPECT_EQ(source.getLineIndent(foundation::LineIndex(40)), foundation::Utf16Offset(0));
    EXPECT_EQ(source.getLineIndent(foundation::LineIndex(-1)), foundation::Utf16Offset(0));
}

TEST_F(CompletionAcceptanceTest, NamesOnlyTheProgramKnowsAreDescribedFromTheProgram)
{
    const std::string classes = "class Card extends Layer\n  flip: -> 1\n  @deal: -> 2\nclass Pile\n  count: 0\n"
                                "card = new Card\npile = new Pile\nhome = Importer.load \"imported/Home\"\n";
    struct Case {
        const char* typed;
        const char* word;
        std::optional<std::string> description;
        std::optional<std::string> codeTypeID;
    };
    const Case cases[] = {
        // An imported design's layer: its name and the design's folder; its link goes to the
        // imported layers' place in the documentation.
        { "home.", "Title", "The layer \"Title\" of the design imported from \"imported/Home\".", "ImportedLayers.Title" },
        // The program's classes by name: theirs, with what they extend.
        { "Ca", "Card", "A class defined in the program, a subclass of Layer.", std::nullopt },
        { "new Pi", "Pile", "A class defined in the program.", std::nullopt },
        // Their members: of which class, with no documentation to link to.
        { "card.fl", "flip", "A member of the class Card, defined in the program as a subclass of Layer.", std::nullopt },
        { "Card.de", "deal", "A member of the class Card, defined in the program as a subclass of Layer.", std::nullopt },
        { "pile.co", "count", "A member of the class Pile, defined in the program.", std::nullopt },
        // What a program's class inherits from the runtime keeps the written reference.
        { "card.opa", "opacity", std::nullopt, "layer.opacity" },
        // Runtime classes, under their name or another, are no classes of the program.
        { "La", "Layer", std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string program = classes + c.typed;
        // Compiled as typed, but for a dot at the end, which does not compile alone.
        const std::string compiled = program.ends_with(".") ? program.substr(0, program.size() - 1) : program;
        const editor::QKAutoCompletionSet set = offersAt(compiled, program);
        const editor::QKAutoCompletion* offer = find(set, c.word);
        ASSERT_NE(offer, nullptr) << describe(set);
        EXPECT_EQ(offer->description, c.description);
        EXPECT_EQ(offer->codeTypeID, c.codeTypeID);
    }
}
