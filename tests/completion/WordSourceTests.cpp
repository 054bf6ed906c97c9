// The word-list reader, the module-name scan and the imported layer names.

#include "CompletionSupport.h"
#include "completion/ImportedLayers.h"
#include "completion/ModuleFilenameCompletions.h"
#include "completion/WordListCompletions.h"
#include "completion/WordsInCodeCompletions.h"
#include "engine/NotificationName.h"
#include <algorithm>
#include <atomic>

#include <gtest/gtest.h>

using namespace completion;
using completiontest::TemporaryFolder;

namespace {

// Order and duplicates are kept, so comparing the result with a literal list also checks the
// sequence and any repeated words.
std::vector<std::string> wordsOf(const CompletionList& list)
{
    std::vector<std::string> words;
    for (const auto& c : list)
        words.push_back(c.word);
    return words;
}

// Each call writes list.txt before reading it back, so one folder can serve several cases in turn.
// The type and the score of 50 given to each record play no part, since only the words are
// returned.
std::vector<std::string> wordsOfFile(const TemporaryFolder& folder, const std::string& contents)
{
    folder.write("list.txt", contents);
    return wordsOf(loadLanguageCompletions((folder.path() / "list.txt").string(),
                                           [](const std::string& word) { return Completion(word, AutocompleteType::Word, std::nullopt, 50); }));
}

} // namespace

TEST(WordListTest, LinesCommentsAndWordRuns)
{
    TemporaryFolder folder;
    using WordRun = std::vector<std::string>;
    // A hash as the first non-blank character drops its whole line, so the first "Layer" is not
    // read. After a word it is just another separator: "Layer # frame" still yields "frame".
    EXPECT_EQ(wordsOfFile(folder, "   # Layer\nLayer # frame\n"), (WordRun { "Layer", "frame" }));
    EXPECT_EQ(wordsOfFile(folder, "Utils.modulate(value)"), (WordRun { "Utils", "modulate", "value" }));
    // CR LF, a lone CR and U+2028 all end a word, the empty line adds none, and the repeated "d"
    // stays in the list. The string literal is split before "d" because a hex escape takes in as
    // many hex digits as follow it, and "d" is one.
    EXPECT_EQ(wordsOfFile(folder, "a\r\nb\rc\xE2\x80\xA8" "d\n\nd"), (WordRun { "a", "b", "c", "d", "d" }));
    // Digits and underscores belong to words, unlike the dot and the parentheses of the case
    // above.
    EXPECT_EQ(wordsOfFile(folder, "2 on_click"), (WordRun { "2", "on_click" }));
    // A character outside the Basic Multilingual Plane before the last word leaves it whole.
    EXPECT_EQ(wordsOfFile(folder, "smile \xF0\x9F\x98\x80last"), (WordRun { "smile", "last" }));
}

TEST(WordListTest, UnreadableOrMalformedFilesGiveNoWords)
{
    TemporaryFolder folder;
    auto toWord = [](const std::string& word) { return Completion(word, AutocompleteType::Word, std::nullopt, 50); };
    EXPECT_TRUE(loadLanguageCompletions((folder.path() / "missing.txt").string(), toWord).empty());
    // Here the path is the folder itself: it exists but cannot be read as a text file.
    EXPECT_TRUE(loadLanguageCompletions(folder.path().string(), toWord).empty());
    // C3 opens a two-byte UTF-8 sequence and needs a byte from 80 to BF after it, but 28 is an
    // opening parenthesis. The well-formed first line is lost too, since one malformed sequence
    // rejects the whole file.
    folder.write("bad.txt", "good words\n\xC3\x28 broken\n");
    EXPECT_TRUE(loadLanguageCompletions((folder.path() / "bad.txt").string(), toWord).empty());
    // ED A0 80 has the shape of a three-byte sequence but would encode the surrogate U+D800, which
    // UTF-8 does not allow.
    folder.write("surrogate.txt", "a \xED\xA0\x80 b");
    EXPECT_TRUE(loadLanguageCompletions((folder.path() / "surrogate.txt").string(), toWord).empty());
}

TEST(WordListTest, ShippedListsMakeTheirRecords)
{
    const CompletionList& language = LanguageCompletions::completions();
    ASSERT_FALSE(language.empty());
    // The checks on "true" sit inside a branch of the loop, so without this flag a list lacking
    // that word would pass unnoticed.
    bool sawTrue = false;
    for (const auto& c : language) {
        // "true" has a type, score and code type of its own. "false" matches neither branch, so
        // nothing is asserted about it, and the remaining words must be plain language words.
        if (c.word == "true") {
            sawTrue = true;
            EXPECT_EQ(c.type, AutocompleteType::Boolean);
            EXPECT_EQ(c.score, Completion::kResolvedTypeScore);
            auto literal = inference::as<inference::Literal>(c.codeType);
            ASSERT_TRUE(literal);
            EXPECT_EQ(literal->value(), "@Boolean");
        } else if (c.word != "false") {
            EXPECT_EQ(c.type, AutocompleteType::Language) << c.word;
            EXPECT_EQ(c.score, Completion::kLanguageScore);
        }
    }
    EXPECT_TRUE(sawTrue);
    const CompletionList& custom = CustomWordsCompletions::completions();
    ASSERT_FALSE(custom.empty());
    for (const auto& c : custom) {
        EXPECT_EQ(c.type, AutocompleteType::Word);
        EXPECT_EQ(c.score, Completion::kCustomWordScore);
    }
}

TEST(WordListTest, SourcesAnswerByContext)
{
    using enum inference::CodeContextType;
    auto lines = std::make_shared<engine::CodeLines>(foundation::fromUtf8("x"));
    engine::CodeScanner scanner(lines, foundation::Utf16Offset(1));
    LanguageCompletions language;
    CustomWordsCompletions custom;
    auto context = std::make_shared<inference::CodeContext>();
    struct Case {
        inference::CodeContextType type;
        const char* entry;
        bool language;
        bool custom;
    };
    // With an empty entry only the language words are offered; one typed letter brings in the
    // custom words as well. After a leading dot the language words fall away and the custom ones
    // stay, and a block comment silences both.
    const Case cases[] = {
        { Unknown, "", true, false },
        { Unknown, "L", true, true },
        { LeadingDot, "L", false, true },
        { BlockComment, "L", false, false },
    };
    for (const Case& c : cases) {
        // The same context and the same two sources go through all the cases, so each answer has
        // to follow the context's current values and not an earlier call.
        context->contextType = c.type;
        context->entry = foundation::fromUtf8(c.entry);
        EXPECT_EQ(!language.getCompletions(context, scanner, nullptr).empty(), c.language) << static_cast<int>(c.type) << c.entry;
        EXPECT_EQ(!custom.getCompletions(context, scanner, nullptr).empty(), c.custom) << static_cast<int>(c.type) << c.entry;
    }
}

TEST(ModuleNameTest, EntryNamesToModuleNames)
{
    struct Case {
        const char* entry;
        std::optional<std::string> name;
    };
    // Only the last extension is removed, so "a.b.coffee" keeps "a.b", and a name without one is
    // kept whole. Entries are read as percent-encoded text: "%20" becomes a space, while a raw
    // space, a raw accented letter or a cut-off escape such as "%2" gives no name.
    const Case cases[] = {
        { "myModule.coffee", "myModule" }, { "other.js", "other" }, { "a.b.coffee", "a.b" }, { "lib", "lib" },
        { "a%20b.coffee", "a b" }, { "my module.coffee", std::nullopt }, { "bad%2.js", std::nullopt },
        // Empty once the extension is gone: left out.
        { ".coffee", std::nullopt }, { ".", std::nullopt }, { "%", std::nullopt }, { "caf\xC3\xA9.js", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModuleFilenameCompletions::moduleNameForEntry(c.entry), c.name) << c.entry;
}

TEST(ModuleNameTest, ScansAtCreationAndAtEveryRefresh)
{
    TemporaryFolder project;
    project.write("modules/first.coffee", "");
    auto source = ModuleFilenameCompletions::create(project.path());
    auto lines = std::make_shared<engine::CodeLines>(foundation::fromUtf8(" "));
    engine::CodeScanner scanner(lines, foundation::Utf16Offset(1));
    auto context = std::make_shared<inference::CodeContext>();
    // The context is captured by reference and the source is asked anew at each call, so the
    // change of context type at the end of the test reaches this lambda too.
    auto names = [&] { return wordsOf(source->getCompletions(context, scanner, nullptr)); };
    // The first list may arrive after create returns, so the main loop is run until it shows up,
    // for at most 60 seconds.
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return names() == std::vector<std::string> { "first" }; }, dispatch::Seconds(60)));
    EXPECT_EQ(source->getCompletions(context, scanner, nullptr).front().type, AutocompleteType::Modules);
    EXPECT_EQ(source->getCompletions(context, scanner, nullptr).front().score, Completion::kModuleFileNameScore);

    project.write("modules/second.js", "");
    EXPECT_EQ(names().size(), 1u) << "no watching between refreshes";
    foundation::NotificationCenter::defaultCenter().post(engine::NotificationName::VorlenRefresh(), nullptr);
    // The count is read straight after the post, without running the main loop, so the rescan must
    // be complete when post returns.
    EXPECT_EQ(names().size(), 2u);

    // A removed folder keeps the last list.
    std::filesystem::remove_all(project.path() / "modules");
    foundation::NotificationCenter::defaultCenter().post(engine::NotificationName::VorlenRefresh(), nullptr);
    EXPECT_EQ(names().size(), 2u);

    // The source still holds two names here; the leading dot alone makes it offer none.
    context->contextType = inference::CodeContextType::LeadingDot;
    EXPECT_TRUE(names().empty());
}

TEST(ModuleNameTest, ConcurrentScansNeverLeaveAnOlderList)
{
    // Many scans race on the global queue while the folder grows; once they are all done, the
    // list is that of the last scan started, which saw every file.
    TemporaryFolder project;
    project.write("modules/m0.js", "");
    auto source = ModuleFilenameCompletions::create(project.path());
    // Raised by the queue's threads and read by the test's thread, hence atomic.
    std::atomic<int> finished { 0 };
    const int scans = 40;
    for (int i = 1; i <= scans; ++i) {
        project.write("modules/m" + std::to_string(i) + ".js", "");
        dispatch::globalQueue().async([source, &finished] {
            source->getModuleFileNames();
            // The count goes up before the wake-up, so the main loop finds the new value when it
            // tests its condition again.
            ++finished;
            dispatch::wakeMainLoop();
        });
    }
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return finished == scans; }, dispatch::Seconds(60)));
    // This scan starts after the racing ones have finished, so the 41 names expected below, m0 to
    // m40, must all be in its list.
    source->getModuleFileNames();
    auto lines = std::make_shared<engine::CodeLines>(foundation::fromUtf8(" "));
    engine::CodeScanner scanner(lines, foundation::Utf16Offset(1));
    auto context = std::make_shared<inference::CodeContext>();
    EXPECT_EQ(source->getCompletions(context, scanner, nullptr).size(), static_cast<size_t>(scans + 1));
}

// Without a scan after them: when racing scans are all done, the list is that of the scan that
// started last, which saw every file, whichever scan stored its list last.
TEST(ModuleNameTest, TheNewestOfRacingScansKeepsItsList)
{
    TemporaryFolder project;
    for (int i = 0; i < 400; ++i)
        project.write("modules/base" + std::to_string(i) + ".js", "");
    auto source = ModuleFilenameCompletions::create(project.path());
    auto lines = std::make_shared<engine::CodeLines>(foundation::fromUtf8(" "));
    engine::CodeScanner scanner(lines, foundation::Utf16Offset(1));
    auto context = std::make_shared<inference::CodeContext>();
    std::atomic<int> finished { 0 };
    // Only the test's own thread touches this counter, so a plain int will do. It runs on across
    // rounds, as finished does: the second round waits for 16.
    int started = 0;
    for (int round = 1; round <= 10; ++round) {
        for (int i = 0; i < 8; ++i) {
            // The file is written before its scan is queued. Whichever scan starts last therefore
            // begins after the round's eighth file is on disk, and its list must be complete.
            project.write("modules/r" + std::to_string(round) + "_" + std::to_string(i) + ".js", "");
            ++started;
            dispatch::globalQueue().async([source, &finished] {
                source->getModuleFileNames();
                ++finished;
                dispatch::wakeMainLoop();
            });
        }
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return finished == started; }, dispatch::Seconds(60)));
        // The files of earlier rounds stay in the folder, so the third round expects 400 + 3 * 8 =
        // 424 names.
        EXPECT_EQ(source->getCompletions(context, scanner, nullptr).size(), static_cast<size_t>(400 + round * 8)) << "round " << round;
    }
}

TEST(ImportedLayersTest, NamesPerImportedEntry)
{
    TemporaryFolder project;
    project.write("imported/Home/layers.json", R"([{"name": "Screen", "children": [{"name": "Title"}, {"name": "Button"}]}])");
    project.write("imported/Empty/readme.txt", "no layers here");
    project.write("imported/plain.txt", "a file");
    project.write("imported/Object/layers.json", R"({"name": "NotAnArray"})");
    project.write("imported/Broken/layers.json", R"([{"name": "Half")");
    // A name that is not a string is skipped, yet its children are still walked, which gives
    // "Kept". Arrays inside arrays are entered, which gives "Nested", but an object under a key
    // other than "children" is not, so "Hidden" stays out.
    project.write("imported/Odd/layers.json",
                  R"([{"name": 5, "children": [{"name": "Kept"}]}, {"other": {"name": "Hidden"}}, [[{"name": "Nested"}]]])");
    ImportedLayers layers(project.path());
    EXPECT_TRUE(layers.layerNames.empty()) << "nothing is read before the first refresh";
    foundation::NotificationCenter::defaultCenter().post(engine::NotificationName::VorlenRefresh(), nullptr);

    const std::string home = "\"imported/Home\"";
    // The keys of layerNames include the double quotes: 13 characters of path and 2 quotes.
    EXPECT_EQ(home.size(), 15u);
    ASSERT_TRUE(layers.layerNames.contains(home));
    auto names = layers.layerNames.at(home);
    ASSERT_EQ(names.size(), 3u);
    // A name that is absent gets the position 3, the size of the list. The check on "Screen" below
    // thus asks only that it is present, while "Title" and "Button" must keep their order as
    // siblings.
    auto position = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_LT(position("Title"), position("Button"));
    EXPECT_LT(position("Screen"), 3);
    // An entry without usable layers still gets a key with an empty list, even when it is a plain
    // file, has an object at the top of its JSON or fails to parse.
    for (const char* empty : { "\"imported/Empty\"", "\"imported/plain.txt\"", "\"imported/Object\"", "\"imported/Broken\"" }) {
        ASSERT_TRUE(layers.layerNames.contains(empty)) << empty;
        EXPECT_TRUE(layers.layerNames.at(empty).empty()) << empty;
    }
    EXPECT_EQ(layers.layerNames.at("\"imported/Odd\""), (std::vector<std::string> { "Kept", "Nested" }));

    std::filesystem::remove_all(project.path() / "imported" / "Home");
    // A rescan drops the key of a folder that has gone, whereas the module names keep their last
    // list when their folder is removed.
    layers.getImportedLayers();
    EXPECT_FALSE(layers.layerNames.contains(home));
}

TEST(ImportedLayersTest, DeeplyNestedChildrenAreWalkedWithoutRecursion)
{
    TemporaryFolder project;
    const int depth = 100000;
    std::string json;
    // A level takes 27 characters to open and 2 to close, so 40 for each leaves room to spare and
    // the string is not reallocated while it grows.
    json.reserve(depth * 40);
    for (int i = 0; i < depth; ++i)
        json += R"([{"name": "n", "children": )";
    json += "[]";
    for (int i = 0; i < depth; ++i)
        json += "}]";
    project.write("imported/Deep/layers.json", json);
    ImportedLayers layers(project.path());
    layers.getImportedLayers();
    // All the layers share the name "n", so the count also shows that repeated names are kept, one
    // for each level.
    EXPECT_EQ(layers.layerNames.at("\"imported/Deep\"").size(), static_cast<size_t>(depth));
}

TEST(ImportedLayersTest, NoProjectFolderGivesNoNames)
{
    ImportedLayers none("");
    none.getImportedLayers();
    EXPECT_TRUE(none.layerNames.empty());
    TemporaryFolder project;
    ImportedLayers withoutImports(project.path());
    withoutImports.getImportedLayers();
    EXPECT_TRUE(withoutImports.layerNames.empty());
}

TEST(WordsInCodeTest, SizesAreExcluded)
{
    // A digit directly followed by "px" excludes a word wherever the pair stands, as "2px" does
    // inside "a2pxb". "px" without a digit before it, or a digit between the two letters, does
    // not.
    for (const char* word : { "10px", "margin10px", "a2pxb" })
        EXPECT_TRUE(WordsInCodeCompletions::isExcludedWord(foundation::fromUtf8(word))) << word;
    for (const char* word : { "px", "pixel", "10pt", "p1x" })
        EXPECT_FALSE(WordsInCodeCompletions::isExcludedWord(foundation::fromUtf8(word))) << word;
}
