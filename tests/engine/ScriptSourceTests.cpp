#include "engine/IsolateEntry.h"
#include "engine/ScriptSource.h"
#include "engine/V8Wrapper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using engine::ScriptSource;

namespace {

// An engine whose isolate the tests reach.
class Engine : public engine::V8Wrapper {
public:
    using V8Wrapper::isolate;
};

} // namespace

// Every window's engine runs the process's one copy of a bundled script: the same text asked for
// again is the same copy, a changed file gets a new one, and the old copy stays whole for the
// engines still running it.
TEST(ScriptSource, KeepsOneCopyPerTextAndANewOneForAChangedFile)
{
    const std::string key = "/bundle/VorlenTranspiler/compiler-under-test.js";
    std::shared_ptr<const ScriptSource> first = ScriptSource::shared(key, "var version = 1;");
    EXPECT_EQ(ScriptSource::shared(key, "var version = 1;").get(), first.get());
    std::shared_ptr<const ScriptSource> changed = ScriptSource::shared(key, "var version = 2;");
    EXPECT_NE(changed.get(), first.get());
    EXPECT_EQ(first->text(), "var version = 1;");
    EXPECT_EQ(ScriptSource::shared(key, "var version = 2;").get(), changed.get());
}

// The isolate reads ASCII text where it lies and holds it for as long as its string lives, after
// every other owner has let go; text with other characters is decoded from UTF-8 into a copy.
TEST(ScriptSource, TheIsolateReadsAsciiTextInPlaceAndHoldsItAsLongAsItsString)
{
    struct Case {
        const char* what;
        std::string text;
        bool readInPlace;
    };
    const Case cases[] = {
        { "ASCII", "var greeting = 'hello';", true },
        { "UTF-8", "var greeting = 'h\xC3\xA9llo \xF0\x9F\x98\x80';", false },
        { "empty", "", false },
    };
    Engine engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::IsolateEntry entry(engine.isolate());
        auto source = std::make_shared<const ScriptSource>(c.text);
        const std::weak_ptr<const ScriptSource> watched = source;
        v8::Local<v8::String> string;
        ASSERT_TRUE(ScriptSource::toV8(engine.isolate(), source).ToLocal(&string));
        source.reset();
        EXPECT_EQ(string->IsExternalOneByte(), c.readInPlace);
        EXPECT_EQ(!watched.expired(), c.readInPlace);
        const v8::String::Utf8Value value(engine.isolate(), string);
        EXPECT_EQ(std::string(*value, static_cast<size_t>(value.length())), c.text);
    }
}

// An engine that ran a bundled script lets go of the shared text when it is disposed, and the
// script it compiled from it runs.
TEST(ScriptSource, AnEngineRunsTheSharedTextAndLetsGoOfItWhenDisposed)
{
    auto source = std::make_shared<const ScriptSource>("var Compiler = { twice: function(x) { return x + x; } }; 'loaded'");
    const std::weak_ptr<const ScriptSource> watched = source;
    {
        Engine engine;
        EXPECT_EQ(engine.evaluateCachedScript("compiler", source, engine::ScriptCodeCache({}, v8::V8::GetVersion())).jsonOrEmpty(), "\"loaded\"");
        source.reset();
        EXPECT_EQ(engine.invoke("twice", "Compiler", "[\"ab\"]"), "\"abab\"");
        EXPECT_FALSE(watched.expired());
    }
    EXPECT_TRUE(watched.expired());
}
