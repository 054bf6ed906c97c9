// How values are put into scripts for plug-ins, and the host factory seam.

#include "editor/PluginScriptHost.h"

#include <gtest/gtest.h>

using editor::PluginScriptHost;
using foundation::Json;

// Each result is checked twice, as exact text and by parsing it back, so an escape that alters the
// value fails too.
TEST(PluginScriptHostJson, ValuesBecomeScriptLiterals)
{
    struct Case {
        std::optional<Json> value;
        std::string json;
    };
    const Case cases[] = {
        { std::nullopt, "null" },
        { Json("plain"), "\"plain\"" },
        { Json("say \"hi\"\\n"), R"("say \"hi\"\\n")" },
        { Json("line\nbreak\ttab"), R"("line\nbreak\ttab")" },
        // Line and paragraph separators end a string literal in older script engines.
        { Json("a\u2028b\u2029c"), R"("a\u2028b\u2029c")" },
        { Json("caf\u00e9 \U0001F600"), R"("caf\u00e9 \ud83d\ude00")" },
        { Json("</script>"), "\"</script>\"" },
        { Json(42), "42" },
        { Json { { "a", 1 } }, R"({"a":1})" },
    };
    for (const Case& test : cases) {
        std::string error;
        std::optional<std::string> json = PluginScriptHost::toJson(test.value, &error);
        // Stops the test here on a refusal, since the next lines dereference the optional.
        ASSERT_TRUE(json.has_value()) << error;
        EXPECT_EQ(*json, test.json);
        // A missing value has no Json to compare with, so a default Json, which is null, stands in
        // for it.
        EXPECT_EQ(Json::parse(*json), test.value.value_or(Json()));
    }
}

TEST(PluginScriptHostJson, TextThatIsNotUtf8IsRefusedWithAReason)
{
    std::string error;
    // The byte 0xFF occurs nowhere in valid UTF-8, so "ab" before it cannot save the text.
    EXPECT_FALSE(PluginScriptHost::toJson(Json(std::string("ab\xff")), &error).has_value());
    EXPECT_FALSE(error.empty());
}

namespace {
class NamedHost final : public PluginScriptHost {
public:
    void evaluateCoffeeScript(const std::string&, Completion) override {}
    void evaluateJavaScript(const std::string&, Completion) override {}
};
} // namespace

TEST(PluginScriptHostFactory, NoHostUntilOneIsInstalledAndNoneAfterRemoval)
{
    EXPECT_EQ(editor::makePluginScriptHost(), nullptr);
    int made = 0;
    // The factory outlives this statement and holds a reference to the local counter, so it must
    // be removed before the test returns.
    editor::setPluginScriptHostFactory([&] {
        ++made;
        return std::make_unique<NamedHost>();
    });
    EXPECT_NE(editor::makePluginScriptHost(), nullptr);
    EXPECT_NE(editor::makePluginScriptHost(), nullptr);
    // Two calls ran the factory twice: a host is made per call, not kept and handed out again.
    EXPECT_EQ(made, 2);
    editor::setPluginScriptHostFactory({});
    EXPECT_EQ(editor::makePluginScriptHost(), nullptr);
}
