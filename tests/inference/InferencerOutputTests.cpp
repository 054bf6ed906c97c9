// Every compile of a corpus of real prototypes answers a syntax tree, scopes and types in the
// formats the readers expect: children lie inside their parents, identifiers sit where the tree
// says, every "#" reference has its entry in the type table and every "@" name its global.

#include "TranspileSupport.h"
#include "inference/NamedMatchers.h"
#include "inference/Scope.h"

#include "InferenceTestInputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

using namespace inference;
using foundation::Json;
using inferencetest::readFile;

namespace {

// Takes the .coffee files directly inside two folders; subfolders are not searched, and a folder
// that does not exist throws. Directory order is unspecified, so the sort keeps runs comparable.
std::vector<std::filesystem::path> corpus()
{
    const std::filesystem::path source = VORLEN_SOURCE_DIR;
    std::vector<std::filesystem::path> files;
    for (const auto& folder : { source / "tests/inference/corpus", source / "tests/engine/fixtures" })
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".coffee")
                files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Walks the JSON of one compile and reports through the test macros. An ASSERT in a void method
// leaves just that method, so after a broken node the walk goes on with its siblings, and the
// `path` passed down says where a failure lies. The type table and the globals are held by
// reference and must outlive the validator.
class Validator {
public:
    Validator(const std::string& text, const Json& typeDict, const Members& globals)
        : m_typeDict(typeDict)
        , m_globals(globals)
    {
        // Splits at \n, so a \r stays at the end of its line and moves no column. The lines are
        // kept in UTF-16 because columns count its units; in UTF-8 an identifier after an "é"
        // would sit one place too far right.
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line))
            m_lines.push_back(foundation::fromUtf8(line));
    }

    void node(const Json& json, const engine::Location& parent, const std::string& path)
    {
        // The shape is asserted before the fields are read, and a node is counted at the very end,
        // so one that fails an ASSERT here is left out of `nodes`.
        ASSERT_TRUE(json.is_object()) << path;
        ASSERT_TRUE(json.contains("type") && json["type"].is_string()) << path;
        ASSERT_TRUE(json.contains("location") && json["location"].is_string()) << path;
        engine::Location location(json["location"].get<std::string>());
        EXPECT_TRUE(parent.contains(location)) << path << " " << json["location"] << " outside " << parent.toString();
        const std::string type = json["type"];
        if (json.contains("typeHash")) {
            ASSERT_TRUE(json["typeHash"].is_string()) << path;
            reference(json["typeHash"], path + ".typeHash");
        }
        if (type == "Literal" && json.contains("data") && json["data"].is_string() && isIdentifierText(json["data"].get<std::string>()))
            identifierAt(json["data"].get<std::string>(), location, path);
        if (type == "Value" && json.contains("data")) {
            const Json& data = json["data"];
            ASSERT_TRUE(data.is_object()) << path;
            if (data.contains("typePath")) {
                ASSERT_TRUE(data["typePath"].is_array()) << path;
                for (const Json& entry : data["typePath"]) {
                    ASSERT_TRUE(entry.is_string()) << path;
                    reference(entry, path + ".typePath");
                }
            }
            if (data.contains("expectedType"))
                reference(data["expectedType"], path + ".expectedType");
        }
        // Stricter than the tree reader, which passes over a child name that leads nowhere: here
        // such a name fails the test. Each child is checked against this node's location, so the
        // nesting is tested from the root down.
        ASSERT_TRUE(json.contains("children") && json["children"].is_array()) << path;
        for (const Json& name : json["children"]) {
            ASSERT_TRUE(name.is_string() && json.contains(name.get<std::string>())) << path;
            visit(json[name.get<std::string>()], location, path + "." + name.get<std::string>());
        }
        ++nodes;
    }

    void scope(const Json& json, const std::string& path)
    {
        ASSERT_TRUE(json.is_object()) << path;
        ASSERT_TRUE(json["vars"].is_object()) << path;
        for (const auto& [name, description] : json["vars"].items())
            description_(description, path + ".vars." + name);
        for (const Json& child : json["children"])
            scope(child, path + ".children");
    }

    void typeTable()
    {
        // Type::fromAny must recognise each entry, and the references inside the entry are looked
        // up in turn, so no entry may point at a key missing from the table.
        for (const auto& [key, description] : m_typeDict.items()) {
            EXPECT_EQ(key.front(), '#') << key;
            ASSERT_TRUE(description.is_object()) << key;
            EXPECT_FALSE(is<Unknown>(Type::fromAny(description))) << key << " " << description.dump();
            description_(description, "typeDict." + key);
        }
    }

    // Every "#" key and "@" name anywhere in a description names an entry.
    void description_(const Json& description, const std::string& path)
    {
        if (description.is_string()) {
            reference(description, path);
        } else if (description.is_object()) {
            // The values under the skipped keys are not references; a name there that happens to
            // begin with "#" or "@" would be taken for one.
            for (const auto& [key, value] : description.items())
                if (key != "annotations" && key != "paramNames" && key != "name" && key != "id")
                    description_(value, path + "." + key);
        } else if (description.is_array()) {
            for (const Json& value : description)
                description_(value, path);
        }
    }

    // The first character chooses the table, and the key keeps it: "@String" is looked up as
    // "@String" among the globals. Text with neither prefix, such as "number", passes unchecked.
    void reference(const Json& value, const std::string& path)
    {
        ASSERT_TRUE(value.is_string()) << path;
        const std::string& text = value.get_ref<const std::string&>();
        if (text.starts_with('#')) {
            EXPECT_TRUE(m_typeDict.contains(text)) << path << " " << text;
        }
        if (text.starts_with('@')) {
            EXPECT_TRUE(m_globals.count(text)) << path << " " << text;
        }
    }

    size_t nodes = 0;
    size_t identifiers = 0;

private:
    void visit(const Json& value, const engine::Location& parent, const std::string& path)
    {
        // An array has no location, so its items, nested ones too, are measured against the node
        // that owns the array; the index goes into the path.
        if (value.is_array()) {
            for (size_t i = 0; i < value.size(); ++i)
                visit(value[i], parent, path + "[" + std::to_string(i) + "]");
        } else {
            node(value, parent, path);
        }
    }

    void identifierAt(const std::string& data, const engine::Location& location, const std::string& path)
    {
        ASSERT_EQ(location.firstLine, location.lastLine) << path;
        ASSERT_LT(static_cast<size_t>(location.firstLine.value), m_lines.size()) << path;
        const foundation::UString& line = m_lines[static_cast<size_t>(location.firstLine.value)];
        ASSERT_LE(static_cast<size_t>(location.lastColumn.value), line.size()) << path;
        // The last column belongs to the identifier, hence the + 1: "foo" at columns 4 to 6 is 6 -
        // 4 + 1 = 3 units.
        auto text = line.substr(static_cast<size_t>(location.firstColumn.value),
                                static_cast<size_t>((location.lastColumn - location.firstColumn).value + 1));
        EXPECT_EQ(foundation::toUtf8(text), data) << path << " at " << location.toString();
        ++identifiers;
    }

    const Json& m_typeDict;
    const Members& m_globals;
    std::vector<foundation::UString> m_lines;
};

class InferencerOutputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_pipeline = new inferencetest::Pipeline(); }
    static void TearDownTestSuite()
    {
        delete s_pipeline;
        s_pipeline = nullptr;
    }
    static inferencetest::Pipeline* s_pipeline;
};

inferencetest::Pipeline* InferencerOutputTest::s_pipeline = nullptr;

// Follows a type through its members, parent, aliases, results, parameters and elements. Types can
// refer back to one another, so a type is entered into `seen` before its parts are walked; without
// that a cycle would never end. Null parts stop at the first line, which lets callers pass absent
// ones unchecked.
void checkGlobalNames(const TypePtr& type, const Members& globals, std::set<const Type*>& seen, const std::string& path)
{
    if (!type || !seen.insert(type.get()).second)
        return;
    // A literal is a leaf: a name such as "@Layer" is checked, not followed, since its target is
    // walked as a global of its own.
    if (auto literal = as<Literal>(type)) {
        if (literal->value().starts_with('@')) {
            EXPECT_TRUE(globals.count(literal->value())) << path << " names " << literal->value();
        }
        return;
    }
    auto object = as<TObject>(type);
    if (!object)
        return;
    for (const auto& [name, member] : object->members())
        checkGlobalNames(member, globals, seen, path + "." + name);
    checkGlobalNames(object->xtends(), globals, seen, path + " xtends");
    checkGlobalNames(object->asDictOfType(), globals, seen, path + " asDictOfType");
    checkGlobalNames(object->aliasOf(), globals, seen, path + " aliasOf");
    // Functions and arrays get this far only when they also read as TObject, so their extra parts
    // come on top of the common ones.
    if (auto function = as<TFunc>(type)) {
        checkGlobalNames(function->returns(), globals, seen, path + " returns");
        for (const auto& parameter : function->paramTypes())
            checkGlobalNames(parameter, globals, seen, path + " parameter");
    }
    if (auto array = as<TArray>(type))
        checkGlobalNames(array->type(), globals, seen, path + " element");
}

} // namespace

TEST_F(InferencerOutputTest, RuntimeTypesNameOnlyTheirOwnGlobals)
{
    ASSERT_TRUE(s_pipeline->compile("x = 1"));
    auto globals = globalsOf(s_pipeline->transpiler->globals());
    ASSERT_TRUE(globals);
    for (const char* name : { "Layer", "@Layer", "BackgroundLayer", "VideoLayer", "ScrollComponent", "PageComponent",
                              "SliderComponent", "Animation", "Screen", "Events", "Canvas", "Device", "Utils", "Color",
                              "@Point", "@Size", "@Frame", "@Rect", "@Color", "Object", "Array", "String", "Number",
                              "Boolean", "Math", "JSON" })
        EXPECT_TRUE(globals->count(name)) << name;
    // Shared by all the globals, so a type that several of them lead to is walked once, and a
    // failure shows the path of the first that led there.
    std::set<const Type*> seen;
    for (const auto& [name, type] : *globals)
        checkGlobalNames(type, *globals, seen, name);
    auto options = as<TObject>(globals->at("@LayerOptions"));
    ASSERT_TRUE(options && options->annotations());
    EXPECT_EQ((*options->annotations())["asLiteral"], true);
}

TEST_F(InferencerOutputTest, CorpusAnswersValidate)
{
    auto files = corpus();
    // Guards against corpus folders that have gone empty, where the loop would check nothing and
    // pass.
    ASSERT_GE(files.size(), 4u);
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::string text = readFile(file);
        ASSERT_TRUE(s_pipeline->compile(text));
        auto ast = std::dynamic_pointer_cast<AST>(s_pipeline->ast());
        auto scope = s_pipeline->scope();
        auto globals = globalsOf(s_pipeline->transpiler->globals());
        ASSERT_TRUE(ast && scope && globals);
        const Json* typeDict = scope->typeDict();
        ASSERT_TRUE(typeDict);

        Validator validator(text, *typeDict, *globals);
        // The root has no parent, so it gets a range ending at the largest possible line and
        // column, which lets it pass the containment check.
        engine::Location everything;
        everything.lastLine = foundation::LineIndex(INT64_MAX);
        everything.lastColumn = foundation::Utf16Offset(INT64_MAX);
        validator.node(ast->json(), everything, "ast");
        validator.scope(scope->scope(), "scope");
        validator.typeTable();
        EXPECT_GT(validator.nodes, 20u);
        EXPECT_GT(validator.identifiers, 10u);
    }
}

TEST_F(InferencerOutputTest, ImportedLayersAreAnnotatedWithTheirFolder)
{
    ASSERT_TRUE(s_pipeline->compile("home = Importer.load(\"imported/Home\")\nhome"));
    auto scope = s_pipeline->scope();
    auto type = as<TObject>(scope->getVariableType("home"));
    ASSERT_TRUE(type);
    ASSERT_TRUE(type->annotations());
    // The annotation keeps the quotes of the argument as written in the program. Besides any
    // members it lists, the type is a dictionary, so a name read from `home` can be taken as an
    // @Layer.
    EXPECT_EQ((*type->annotations())["importedLayersPath"], "\"imported/Home\"");
    ASSERT_TRUE(type->asDictOfType());
    EXPECT_EQ(as<Literal>(type->asDictOfType())->value(), "@Layer");
}

TEST_F(InferencerOutputTest, OddProgramsAnswerSuccessOrFailure)
{
    struct Case {
        const char* program;
        bool compiles;
    };
    // The last four must be refused with a plain false, not an exception or a crash; the others
    // must compile and also give output that validates, however unusual the program.
    const Case cases[] = {
        { "", true }, { "# only a comment", true }, { "class extends Layer", true }, { "[a, b] = [1, 2]", true },
        { "{x, y: [z]} = obj", true }, { "f = (a, {b}, c...) -> a", true }, { "x = ((((((((1))))))))", true },
        { "a = b = c = new Layer", true }, { "y = x?.z?()", true }, { "o = {@a, b: 1}", true },
        { "class A\n  @b: 1\n  c: -> super()", true }, { "class A.B extends Layer", true }, { "new new Layer", true },
        { "x = switch\n  when 1 then 2", true }, { "x = -> yield 1", true }, { "`js`", true },
        { "x ?= 5", false }, { "yield 1", false }, { "a = (", false }, { "\x01\x02", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        ASSERT_EQ(s_pipeline->compile(c.program), c.compiles);
        if (!c.compiles)
            continue;
        auto ast = std::dynamic_pointer_cast<AST>(s_pipeline->ast());
        auto scope = s_pipeline->scope();
        auto globals = globalsOf(s_pipeline->transpiler->globals());
        ASSERT_TRUE(ast && scope && globals && scope->typeDict());
        // Counts have no lower bound here, unlike in the corpus test, since an empty program has
        // next to no nodes.
        Validator validator(c.program, *scope->typeDict(), *globals);
        engine::Location everything;
        everything.lastLine = foundation::LineIndex(INT64_MAX);
        everything.lastColumn = foundation::Utf16Offset(INT64_MAX);
        validator.node(ast->json(), everything, "ast");
        validator.scope(scope->scope(), "scope");
        validator.typeTable();
    }
}

// The program's root, in the tree and in the scopes, spans the whole text, whichever line breaks
// it is written with; a line separator inside a string counts as a break too, as the editor's lines
// do. Columns are UTF-16 units.
TEST_F(InferencerOutputTest, RootSpansTheWholeText)
{
    struct Case {
        const char* program;
        const char* location;
    };
    const Case cases[] = {
        { "", "0:0-0:0" },
        { "# only a comment", "0:0-0:15" },
        { "a = 1\nb = 22", "0:0-1:5" },
        { "a = 1\r\nb = 22\r\n", "0:0-2:0" },
        { "a = 1\n\r\nb = 1234", "0:0-2:7" },
        { "s = \"x\xE2\x80\xA8y\"\nt = 1", "0:0-2:4" },
        { "s = \"\xC3\xA9x\xE2\x80\xA9yz\"", "0:0-1:2" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        ASSERT_TRUE(s_pipeline->compile(c.program));
        auto ast = std::dynamic_pointer_cast<AST>(s_pipeline->ast());
        auto scope = s_pipeline->scope();
        ASSERT_TRUE(ast && scope);
        EXPECT_EQ(ast->json()["location"], c.location);
        EXPECT_EQ(scope->scope()["location"], c.location);
    }
}
