// Real CoffeeScript through the real pipeline (bundled compiler, inferencer script, V8) against the
// pinned compiler run by node, and the line map against an independent reader of the v3 map.
#include "TranspilerTestSupport.h"

#include "engine/JsonInferenceModels.h"
#include "engine/LineMapFromV3.h"
#include "engine/Location.h"
#include "engine/SourceMap.h"
#include "engine/TranspileFailure.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <vector>

using engine::CodeTranspiler;
using namespace enginetest;

namespace {

// The small fixtures, and real programs written by people (algebrite's sources, which the set-up
// installs): long blocks of top-level functions, long argument lists and nested blocks, whose code
// the compiler joins piece by piece.
const std::vector<std::filesystem::path>& agreementFiles()
{
    static const std::vector<std::filesystem::path> files {
        fixture("prototype.coffee"),
        fixture("unicode.coffee"),
        sourceDirectory() / "node_modules/algebrite/runtime/defs.coffee",
        sourceDirectory() / "node_modules/algebrite/sources/print.coffee",
    };
    return files;
}

// One transpiler with the application's resources for the whole suite: loading the compiler
// into a fresh isolate is the slow part.
class CompileAgreementTest : public testing::Test {
protected:
    static void SetUpTestSuite() { s_transpiler = CodeTranspiler::create(); }
    static void TearDownTestSuite() { s_transpiler.reset(); }

    void SetUp() override { recorder = attachRecorder(s_transpiler); }

    // Compiles `code`; true when the compile succeeded.
    bool compile(const std::string& code)
    {
        const size_t idles = recorder->count("idle");
        s_transpiler->transpileFromString(foundation::fromUtf8(code));
        EXPECT_TRUE(recorder->waitForIdle(idles + 1, 60s));
        return !recorder->events.empty() && recorder->events[recorder->events.size() - 2].kind == "success";
    }

    // The JavaScript behind "window.__vorlenClientCodeId = <id>;".
    static std::string withoutPrefix(const std::string& js)
    {
        const std::string prefix = CodeTranspiler::kCompiledCodeIdPrefix + std::to_string(s_transpiler->lastSuccessfulId()) + ";";
        EXPECT_EQ(js.substr(0, prefix.size()), prefix);
        return js.substr(std::min(prefix.size(), js.size()));
    }

    static const foundation::Json& astJson()
    {
        auto* tree = dynamic_cast<engine::JsonSyntaxTree*>(s_transpiler->ast().get());
        static const foundation::Json none;
        return tree && tree->json ? *tree->json : none;
    }
    static const foundation::Json& scopeJson()
    {
        auto* scope = dynamic_cast<engine::JsonScopeTree*>(s_transpiler->scope().get());
        static const foundation::Json none;
        return scope && scope->json ? *scope->json : none;
    }

    static std::shared_ptr<CodeTranspiler> s_transpiler;
    std::shared_ptr<Recorder> recorder;
};

std::shared_ptr<CodeTranspiler> CompileAgreementTest::s_transpiler;

const std::regex kLocationText(R"(^(\d+):(\d+)-(\d+):(\d+)$)");

std::shared_ptr<engine::Location> parsedLocation(const foundation::Json& text)
{
    EXPECT_TRUE(text.is_string());
    const std::string value = text.is_string() ? text.get<std::string>() : "";
    EXPECT_TRUE(std::regex_match(value, kLocationText)) << value;
    return engine::Location::makeFromString(value);
}

// Every node: a type, a well-formed location inside its parent's, and children that exist.
void checkNode(const foundation::Json& node, const engine::Location& parent, size_t& literals, const std::string& path)
{
    ASSERT_TRUE(node.is_object()) << path;
    ASSERT_TRUE(node.contains("type") && node["type"].is_string()) << path;
    auto location = parsedLocation(node["location"]);
    EXPECT_TRUE(parent.contains(*location)) << path << " " << node["location"];
    if (node["type"] == "Literal") {
        ++literals;
        EXPECT_TRUE(node.contains("data") && node["data"].is_string()) << path;
    }
    ASSERT_TRUE(node.contains("children") && node["children"].is_array()) << path;
    std::function<void(const foundation::Json&, const std::string&)> visit = [&](const foundation::Json& value,
                                                                                  const std::string& where) {
        if (value.is_array()) {
            for (size_t i = 0; i < value.size(); ++i)
                visit(value[i], where + "[" + std::to_string(i) + "]");
        } else {
            checkNode(value, *location, literals, where);
        }
    };
    for (const auto& name : node["children"]) {
        ASSERT_TRUE(name.is_string()) << path;
        ASSERT_TRUE(node.contains(name.get<std::string>())) << path << "." << name;
        visit(node[name.get<std::string>()], path + "." + name.get<std::string>());
    }
}

// The line of `text` (0-based) that starts with `start`.
int64_t lineStartingWith(const std::string& text, const std::string& start)
{
    int64_t line = 0;
    size_t at = 0;
    while (at < text.size()) {
        if (text.compare(at, start.size(), start) == 0)
            return line;
        at = text.find('\n', at);
        if (at == std::string::npos)
            break;
        ++at;
        ++line;
    }
    return -1;
}

} // namespace

TEST_F(CompileAgreementTest, JavaScriptEqualsThePinnedCompilersOutput)
{
    for (const std::filesystem::path& name : agreementFiles()) {
        const foundation::Json reference = compileWithNode(name);
        ASSERT_TRUE(reference.contains("js")) << name << ": node gave " << reference.dump();
        ASSERT_TRUE(compile(readText(name))) << name;
        EXPECT_EQ(withoutPrefix(s_transpiler->javaScript()), reference["js"].get<std::string>()) << name;
    }
}

TEST_F(CompileAgreementTest, LineMapAgreesWithTheV3MapAtEveryMappedPosition)
{
    for (const std::filesystem::path& name : agreementFiles()) {
        const foundation::Json reference = compileWithNode(name);
        ASSERT_TRUE(reference.contains("mappings")) << name;
        ASSERT_TRUE(compile(readText(name))) << name;
        ASSERT_GT(reference["mappings"].size(), 20u) << name;
        auto v3 = foundation::parseJson(s_transpiler->v3SourceMap());
        ASSERT_TRUE(v3 && v3->contains("mappings")) << name;
        for (const auto& mapping : reference["mappings"]) {
            const int64_t generatedLine = mapping[0], generatedColumn = mapping[1];
            const int64_t originalLine = mapping[2], originalColumn = mapping[3];
            auto location = engine::SourceMap::jsToCoffeeLocation(s_transpiler->sourceMap(), generatedLine, generatedColumn + 1);
            EXPECT_EQ(location->firstLine.value, originalLine - 1) << name << " at " << mapping.dump();
            EXPECT_EQ(location->firstColumn.value, originalColumn) << name << " at " << mapping.dump();
        }
    }
}

// The transpiler asks for no line map and rebuilds it from the v3 map: asked for, the compiler
// scripts answer the compiler's own, which must be the same.
TEST_F(CompileAgreementTest, LineMapRebuiltFromTheV3MapEqualsTheCompilersOwn)
{
    for (const std::filesystem::path& name : agreementFiles()) {
        std::optional<foundation::Json> answer;
        foundation::Json arguments = foundation::Json::array({ readText(name), { { "sourceMap", true } },
                                                               { { "returnLineMap", true }, { "returnAST", false }, { "returnScope", false } } });
        s_transpiler->engine().invokeMethod("Inferencer", "cs2js", std::move(arguments),
                                            [&](const std::string& text) { answer = foundation::parseJson(text); });
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return answer.has_value(); }, 60s)) << name;
        ASSERT_TRUE(answer->contains("sourceMap") && (*answer)["v3SourceMap"].is_string()) << name;
        const foundation::Json& own = (*answer)["sourceMap"];
        ASSERT_GT(own["lines"].size(), 10u) << name;
        EXPECT_EQ(engine::lineMapFromV3SourceMap((*answer)["v3SourceMap"].get<std::string>()), own) << name;
    }
}

TEST_F(CompileAgreementTest, SyntaxErrorsCarryTheCompilersOwnLocation)
{
    const char* const broken[] = {
        "a = (\nb = 3",
        "x = 1\n  y = 2",
        "f = ->\n  return 1 +\n\n",
        "s = \"unterminated\nt = 1",
        "if\n  1",
        "return = 5",
        "obj =\n  a: 1\n   b: 2",
        "émoji = \"😀\" +* 2",
    };
    char pattern[] = "/tmp/vorlen-broken-XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    for (const char* code : broken) {
        const auto file = folder / "broken.coffee";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << code;
        const foundation::Json reference = compileWithNode(file);
        ASSERT_TRUE(reference.contains("error")) << code;

        EXPECT_FALSE(compile(code)) << code;
        ASSERT_FALSE(recorder->failureInfos.empty()) << code;
        const foundation::Json& failure = recorder->failureInfos.back();
        ASSERT_TRUE(failure.contains("location")) << code << ": " << failure.dump();
        EXPECT_EQ(failure["location"]["first_line"], reference["error"]["location"]["first_line"]) << code;
        EXPECT_EQ(failure["location"]["first_column"], reference["error"]["location"]["first_column"]) << code;
        EXPECT_EQ(failure["message"], reference["error"]["message"]) << code;
        EXPECT_TRUE(engine::TranspileFailure::from(failure).location.has_value()) << code;
    }
    std::filesystem::remove_all(folder);
}

TEST_F(CompileAgreementTest, TreeScopeAndInfoDescribeTheProgram)
{
    const std::string text = readText(fixture("prototype.coffee"));
    ASSERT_TRUE(compile(text));

    const foundation::Json& ast = astJson();
    ASSERT_TRUE(ast.is_object());
    EXPECT_EQ(ast["type"], "Block");
    size_t literals = 0;
    engine::Location everything;
    everything.lastLine = foundation::LineIndex(INT64_MAX);
    everything.lastColumn = foundation::Utf16Offset(INT64_MAX);
    checkNode(ast, everything, literals, "ast");
    EXPECT_GT(literals, 50u);
    // The root spans the whole text, not just its first expression.
    EXPECT_EQ(parsedLocation(ast["location"])->lastLine.value, lineStartingWith(text, "  \"\"\"") + 1);

    const foundation::Json& whiles = s_transpiler->info()["whiles"];
    ASSERT_EQ(whiles.size(), 1u);
    EXPECT_EQ(parsedLocation(whiles[0]["location"])->firstLine.value, lineStartingWith(text, "while counter"));

    const foundation::Json& scope = scopeJson();
    ASSERT_TRUE(scope.is_object());
    EXPECT_TRUE(scope["typeDict"].is_object());
    for (const char* name : { "Card", "card", "rows", "row", "name", "index", "first", "middle", "last", "x", "top",
                              "visible", "total", "describe", "counter", "matcher", "text" })
        EXPECT_TRUE(scope["vars"].contains(name)) << name;
    // Keys of object literals and "y" of the destructuring's key side are not variables.
    for (const char* name : { "y", "width", "scale", "hidden", "press" })
        EXPECT_FALSE(scope["vars"].contains(name)) << name;

    // Functions open scopes with their parameters; names already declared outside stay there.
    std::vector<foundation::Json> scopes;
    std::function<void(const foundation::Json&)> collect = [&](const foundation::Json& s) {
        scopes.push_back(s);
        for (const auto& child : s["children"])
            collect(child);
    };
    collect(scope);
    auto scopeDeclaring = [&](const char* name) -> const foundation::Json* {
        for (const auto& s : scopes)
            if (&s != &scopes[0] && s["vars"].contains(name))
                return &s;
        return nullptr;
    };
    const foundation::Json* describe = scopeDeclaring("value");
    ASSERT_NE(describe, nullptr);
    EXPECT_TRUE((*describe)["vars"].contains("error")); // a catch variable belongs to its function
    EXPECT_EQ(parsedLocation((*describe)["location"])->firstLine.value, lineStartingWith(text, "describe ="));
    ASSERT_NE(scopeDeclaring("sum"), nullptr);
    EXPECT_TRUE((*scopeDeclaring("sum"))["vars"].contains("row")); // a parameter shadows the outer row
    ASSERT_NE(scopeDeclaring("options"), nullptr);
    ASSERT_NE(scopeDeclaring("event"), nullptr);
    for (const auto& s : scopes) {
        if (&s != &scopes[0]) {
            EXPECT_FALSE(s["vars"].contains("card")) << s.dump();
        }
    }
}

// The host reads the tree from the words the inferencer hands over; a host without `sendToHost`
// (a page) gets the tree the inferencer reads back from the same words itself. Both must be the
// same tree, on real programs and on one with every kind of data a node carries: written
// booleans, "@", embedded JavaScript, a switch's nested case arrays, nodes without a location of
// their own, typed values and text beyond ASCII.
TEST_F(CompileAgreementTest, TreeReadByTheHostEqualsTheTreeTheScriptsAnswer)
{
    const std::string edgeCases = R"(x = yes; y = no; z = on; w = off
@a = @; this.b = @c
js = `function () { return 1; }`
s = "h\u00e9llo \ud83d\ude00 #{x + 1} caf\u00e9"
t = "café ✓ 😀"
switch x
  when 1, 2 then y
  when 3
    z
  else w
class A extends (-> B)()
  constructor: (@p, {q, r: [s, t...]}, u = 3) ->
    super()
  m: ->
    for own k, v of @ then k
    try foo() catch e then e finally 0
    while x then x--
    loop
      break
layer = new Layer x: 10, width: 2e3
[a, b] = [b, a]
f = (a, b...) -> a?.b?[0]?()
)";
    std::vector<std::pair<std::string, std::string>> programs { { "edge cases", edgeCases } };
    for (const std::filesystem::path& name : agreementFiles())
        programs.emplace_back(name.string(), readText(name));
    for (const auto& [name, text] : programs) {
        ASSERT_TRUE(compile(text)) << name;
        std::optional<foundation::Json> answered;
        s_transpiler->engine().evaluateScript(
            "(function () { var send = sendToHost; sendToHost = undefined;"
            " try { return Inferencer.cs2js(" + foundation::Json(text).dump() + ", {sourceMap: true}, {}).ast; }"
            " finally { sendToHost = send; } })()",
            [&](const std::string& json) { answered = foundation::parseJson(json).value_or(foundation::Json()); });
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return answered.has_value(); }, 60s)) << "the inferencer's own tree of " << name;
        ASSERT_TRUE(answered->is_object()) << name;
        EXPECT_TRUE(*answered == astJson()) << name << ": the tree read from the words differs from the script's own";
    }
}

TEST_F(CompileAgreementTest, ScopesNestAndDeclareInSourceOrder)
{
    // A class whose parent is computed by functions, methods with functions inside, parameters
    // with patterns and defaults, loop and catch variables: each scope, in the order the scopes
    // are listed (depth first), with its location and the names it declares. A class's body
    // comes after the scopes of its parent's expression; a function declares its parameters and
    // the names first assigned in it.
    ASSERT_TRUE(compile("class Shape extends (do -> (base) -> base)(Object)\n"
                        "  area: (scale) -> inner = (k) -> k\n"
                        "square = (side, {unit} = {}) ->\n"
                        "  for cell, at in side then cell\n"
                        "  try side catch problem then problem\n"));
    std::vector<std::string> scopes;
    std::function<void(const foundation::Json&, const std::string&)> list = [&](const foundation::Json& scope,
                                                                               const std::string& indent) {
        std::string names;
        for (const auto& [name, type] : scope["vars"].items())
            names += " " + name;
        scopes.push_back(indent + scope["location"].get<std::string>() + names);
        for (const auto& child : scope["children"])
            list(child, indent + "  ");
    };
    list(scopeJson(), "");
    const std::vector<std::string> expected {
        "0:0-5:0 Shape square",
        "  0:24-0:40",
        "    0:27-0:40 base",
        "  0:0-1:34",
        "    1:8-1:34 inner scale",
        "      1:27-1:34 k",
        "  2:9-4:36 at cell problem side unit",
    };
    EXPECT_EQ(scopes, expected);
}

TEST_F(CompileAgreementTest, TypingReplayCompilesSettledTextsOneAtATime)
{
    // The prototype typed in bursts of keystrokes 10 ms apart, with pauses between bursts; many
    // intermediate texts do not compile. The pauses are the typist's rhythm, the test's input.
    const std::string text = readText(fixture("prototype.coffee"));
    const size_t eventsBefore = recorder->events.size();
    size_t requests = 0;
    for (size_t end = 0; end < text.size();) {
        for (int keystroke = 0; keystroke < 6 && end < text.size(); ++keystroke) {
            end = std::min(text.size(), end + 1 + end % 97);
            // Never cut a UTF-8 sequence in two.
            while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
                ++end;
            s_transpiler->transpileFromString(foundation::fromUtf8(text.substr(0, end)));
            ++requests;
            dispatch::runMainLoopFor(10ms);
        }
        dispatch::runMainLoopFor(std::chrono::milliseconds(10 + 30 * (end % 3)));
    }
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return s_transpiler->isIdle(); }, 60s));
    // A compile started after the idle one would have been started by a debounce timer set before.
    ASSERT_TRUE(testsupport::runMainLoopPastDeadline(CodeTranspiler::kDebounceTime));

    std::vector<Recorder::Event> events(recorder->events.begin() + eventsBefore, recorder->events.end());
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(recorder->allOnMainThread);
    size_t starts = 0;
    bool inFlight = false;
    int64_t previousId = s_transpiler->lastId() - 1000;
    for (const auto& event : events) {
        if (event.kind == "start") {
            EXPECT_FALSE(inFlight) << "a compile started while another was in flight";
            EXPECT_GT(event.id, previousId);
            previousId = event.id;
            inFlight = true;
            ++starts;
        } else if (event.kind == "success" || event.kind == "failure") {
            EXPECT_TRUE(inFlight);
            inFlight = false;
        } else {
            EXPECT_FALSE(inFlight) << "idle while a compile was in flight";
        }
    }
    EXPECT_FALSE(inFlight);
    EXPECT_EQ(events.back().kind, "idle");
    EXPECT_LT(starts, requests);

    const foundation::Json reference = compileWithNode(fixture("prototype.coffee"));
    EXPECT_EQ(withoutPrefix(s_transpiler->javaScript()), reference["js"].get<std::string>());
    EXPECT_EQ(s_transpiler->lastSuccessfulId(), s_transpiler->lastId());
}
