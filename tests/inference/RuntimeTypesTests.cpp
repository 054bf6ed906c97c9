// The runtime's type descriptions as programs meet them: layer instances with types of their own,
// the JavaScript built-ins, and a shared global table that no program changes.

#include "TranspileSupport.h"
#include "inference/Members.h"

#include <gtest/gtest.h>

using namespace inference;

namespace {

// All tests share one pipeline, so a runtime type changed by one program would show up in later
// ones. Each compile brings a new scope, which is why the helpers ask the pipeline for it on every
// call.
class RuntimeTypesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_pipeline = new inferencetest::Pipeline(); }
    static void TearDownTestSuite()
    {
        delete s_pipeline;
        s_pipeline = nullptr;
    }

    // The raw type reference the root scope gives `name`.
    static std::string refOf(const std::string& name)
    {
        const auto& vars = s_pipeline->scope()->vars();
        auto it = vars.find(name);
        return it != vars.end() && it->is_string() ? it->get<std::string>() : "<none>";
    }

    // Unlike refOf, follows the reference to the type and gives that type's name.
    static std::string nameOf(const std::string& variable)
    {
        auto scope = s_pipeline->scope();
        TypePtr type = typeForAnyObject(variable, *scope);
        return type ? type->name() : "<none>";
    }

    static inferencetest::Pipeline* s_pipeline;
};

inferencetest::Pipeline* RuntimeTypesTest::s_pipeline = nullptr;

} // namespace

TEST_F(RuntimeTypesTest, EveryLayerHasATypeOfItsOwnStableAcrossCompiles)
{
    const std::string program = "a = new Layer\nb = new Layer\ns = new ScrollComponent\nn = 5";
    ASSERT_TRUE(s_pipeline->compile(program));
    const std::string a = refOf("a"), b = refOf("b"), s = refOf("s");
    EXPECT_EQ(a, "#0:4");
    EXPECT_EQ(b, "#1:4");
    EXPECT_EQ(s, "#2:4");
    EXPECT_EQ(nameOf("a"), "layer");
    EXPECT_EQ(nameOf("s"), "scrollComponent");
    // Members come from the class.
    auto scope = s_pipeline->scope();
    EXPECT_TRUE(membersForType(typeForAnyObject("a", *scope), *scope).contains("opacity"));
    EXPECT_TRUE(membersForType(typeForAnyObject("s", *scope), *scope).contains("scrollX"));

    // The same text gives the same keys; text added after them leaves them.
    ASSERT_TRUE(s_pipeline->compile(program + "\nc = new Layer"));
    EXPECT_EQ(refOf("a"), a);
    EXPECT_EQ(refOf("b"), b);
    EXPECT_EQ(refOf("c"), "#4:4");
    EXPECT_EQ(refOf("n").rfind("@", 0), 0u) << "other values keep their global types";
}

TEST_F(RuntimeTypesTest, JavaScriptGlobalsAreDescribed)
{
    // One program covers constructors, a regular expression literal, plain functions, and methods
    // called on the results (`d.getTime()`, `r.test`), so the last two cases also depend on the
    // types found for `d` and `r`.
    ASSERT_TRUE(s_pipeline->compile("d = new Date()\nr = /ab/\ni = parseInt(\"3\")\nf = parseFloat(\"3.5\")\nnan = isNaN(i)\n"
                                    "e = new Error(\"x\")\np = new Promise((resolve, reject) -> resolve(1))\nt = setTimeout((-> 1), 10)\n"
                                    "t2 = d.getTime()\nok = r.test(\"ab\")"));
    auto scope = s_pipeline->scope();
    struct Case {
        const char* variable;
        const char* typeName;
    };
    const Case cases[] = {
        { "d", "Date" }, { "r", "RegExp" }, { "i", "number" }, { "f", "number" }, { "nan", "boolean" }, { "e", "Error" },
        { "p", "Promise" }, { "t", "number" }, { "t2", "number" }, { "ok", "boolean" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(nameOf(c.variable), c.typeName) << c.variable;
    // The program uses none of these, yet they must be found from its scope.
    for (const char* global : { "console", "setInterval", "clearTimeout", "clearInterval" })
        EXPECT_TRUE(typeForAnyObject(global, *scope)) << global;
}

TEST_F(RuntimeTypesTest, AProgramNeverChangesTheRuntimeTypes)
{
    // The first program assigns to members of runtime types; the second, compiled by the same
    // pipeline, would see them if they had been written into the shared table.
    ASSERT_TRUE(s_pipeline->compile("layer = new Layer\nlayer.animate.stale = 5\nScreen.extra = 1"));
    ASSERT_TRUE(s_pipeline->compile("x = new Layer\ny = x.animate"));
    auto scope = s_pipeline->scope();
    TypePtr animate = typeForAnyObject("y", *scope);
    // `animate` is a function that can carry members, so the check for "stale" looks at the very
    // type that was assigned to.
    ASSERT_TRUE(is<TFunc>(animate));
    EXPECT_FALSE(membersForType(animate, *scope).contains("stale"));
    EXPECT_FALSE(membersForType("Screen", *scope).contains("extra"));
    // A program's own objects still learn members by assignment.
    ASSERT_TRUE(s_pipeline->compile("o = {}\no.added = 5\nq = o"));
    // Fetched again because the scope taken above belongs to the previous program and has no `q`.
    scope = s_pipeline->scope();
    EXPECT_TRUE(membersForType(typeForAnyObject("q", *scope), *scope).contains("added"));
}
