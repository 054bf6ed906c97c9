/*
 * Checks the on-disk store for compiled script data, first alone and then together with the V8
 * engine that uses it. The first tests store bytes, alter the name, source, version or file
 * contents, and expect load() to answer only when everything still agrees. The last test runs a
 * fresh engine per step against one cache folder, so whatever one engine stores is all the next
 * can reuse.
 */
#include "engine/ScriptCodeCache.h"
#include "engine/V8Wrapper.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using engine::ScriptCodeCache;
using engine::V8Wrapper;
using testsupport::ScratchFolder;

namespace {

// Binary mode keeps the bytes as stored. A file that can't be opened gives an empty string, which
// callers have to check for.
std::string fileText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Truncation matters because some damaged versions are shorter than the file they replace; a
// leftover tail would change the case being tested.
void writeFileText(const std::filesystem::path& path, const std::string& text) { std::ofstream(path, std::ios::binary | std::ios::trunc) << text; }

// The length is given because the text contains a NUL, at which the plain constructor would stop
// after 8 characters. It counts 8 letters, the NUL, 4 letters, the line break and the byte 0xff:
// 15.
const std::string kData = std::string("compiled\0form\n\xff", 15);

} // namespace

TEST(ScriptCodeCache, AnswersTheDataOnlyForTheSameScriptSourceAndEngine)
{
    ScratchFolder folder("script-cache");
    const ScriptCodeCache cache(folder / "cache", "10.2.154");
    EXPECT_FALSE(cache.load("compiler", "source"));
    cache.store("compiler", "source", kData);
    EXPECT_EQ(cache.load("compiler", "source"), kData);
    EXPECT_FALSE(cache.load("compiler", "source changed"));
    EXPECT_FALSE(cache.load("inferencer", "source"));
    EXPECT_FALSE(ScriptCodeCache(folder / "cache", "10.2.155").load("compiler", "source"));
    // A later store replaces the entry.
    cache.store("compiler", "source changed", "newer");
    EXPECT_EQ(cache.load("compiler", "source changed"), "newer");
    // A script name has one entry, so storing data for the changed source gives up the data for
    // the earlier one.
    EXPECT_FALSE(cache.load("compiler", "source"));
}

TEST(ScriptCodeCache, IgnoresAFileThatIsDamagedOrCutShort)
{
    ScratchFolder folder("script-cache");
    const ScriptCodeCache cache(folder.path(), "10.2.154");
    cache.store("compiler", "source", kData);
    const std::string good = fileText(cache.fileFor("compiler"));
    ASSERT_FALSE(good.empty());
    // The data is taken to be the tail of the file, so the header's size follows from the two
    // lengths and the cases need not know its layout.
    const size_t dataStart = good.size() - kData.size();
    struct Case {
        const char* what;
        std::string text;
    };
    std::string flipped = good;
    // Flips one bit, turning the p of "compiled" into P. The file length stays the same, so a
    // length check alone could not notice it.
    flipped[dataStart + 3] ^= 0x20;
    std::string longer = good + "x";
    std::string otherMagic = good;
    otherMagic[0] = 'v';
    const Case cases[] = {
        { "empty", "" },
        { "header only", good.substr(0, dataStart) },
        { "cut in the data", good.substr(0, good.size() - 1) },
        { "cut in the header", good.substr(0, 30) },
        { "a changed data byte", flipped },
        { "more data than stated", longer },
        { "another format", otherMagic },
        { "no header", kData },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFileText(cache.fileFor("compiler"), c.text);
        EXPECT_FALSE(cache.load("compiler", "source"));
    }
    // A damaged file is replaced by the next store.
    cache.store("compiler", "source", kData);
    EXPECT_EQ(cache.load("compiler", "source"), kData);
}

TEST(ScriptCodeCache, WithoutAFolderItHoldsAndStoresNothing)
{
    // An empty path stands for having no folder: store() must return quietly and load() must
    // answer nothing.
    const ScriptCodeCache cache({}, "10.2.154");
    cache.store("compiler", "source", kData);
    EXPECT_FALSE(cache.load("compiler", "source"));
}

// The engine's side: the first engine compiles from the source and stores V8's data after it ran a
// function; the next one runs from that data; data V8 refuses (intact in its file, but not V8's)
// is ignored, the script runs all the same, and fresh data replaces it.
TEST(ScriptCodeCache, EnginesRunBundledScriptsFromTheCacheAndIgnoreDataV8Refuses)
{
    ScratchFolder folder("script-cache");
    const ScriptCodeCache cache(folder.path(), v8::V8::GetVersion());
    const std::string script = "var Compiler = { twice: function(x) { return [x, x].join(''); } }; 'loaded'";
    const auto source = std::make_shared<const engine::ScriptSource>(script);
    // Each call builds a new engine, as a restart would. The expected count is 1 when the script
    // had to be compiled from source and so has data to store, and 0 when the cached data was
    // accepted. Storing comes after invoke() because V8 compiles functions lazily, so data taken
    // then can include the function that ran.
    auto run = [&](size_t expectedAwaiting) {
        V8Wrapper wrapper;
        EXPECT_EQ(wrapper.evaluateCachedScript("compiler", source, cache).jsonOrEmpty(), "\"loaded\"");
        EXPECT_EQ(wrapper.scriptsAwaitingCodeCache(), expectedAwaiting);
        EXPECT_EQ(wrapper.invoke("twice", "Compiler", "[\"ab\"]"), "\"abab\"");
        wrapper.storeCodeCaches(cache);
        EXPECT_EQ(wrapper.scriptsAwaitingCodeCache(), 0u);
    };
    {
        SCOPED_TRACE("no cache yet");
        run(1);
    }
    // Confirms that the first engine left an entry. The next run expects 0 scripts waiting, which
    // depends on it.
    ASSERT_TRUE(cache.load("compiler", script));
    {
        SCOPED_TRACE("from the cache");
        run(0);
    }
    // Going through store() gives the entry a valid header, so load() hands it out and the refusal
    // has to come from V8 itself.
    cache.store("compiler", script, "not what V8 makes, though stored intact");
    {
        SCOPED_TRACE("refused by V8");
        run(1);
    }
    {
        SCOPED_TRACE("replaced");
        run(0);
    }
    // Without a folder nothing is kept for storing.
    V8Wrapper wrapper;
    // The script is compiled from source here too, but the count stays 0 because there is nowhere
    // to store its data.
    EXPECT_EQ(wrapper.evaluateCachedScript("compiler", source, ScriptCodeCache({}, v8::V8::GetVersion())).jsonOrEmpty(), "\"loaded\"");
    EXPECT_EQ(wrapper.scriptsAwaitingCodeCache(), 0u);
    // A script that does not compile is reported as such, cache or not.
    const auto broken = std::make_shared<const engine::ScriptSource>("this is not javascript");
    EXPECT_EQ(wrapper.evaluateCachedScript("broken", broken, cache).outcome, engine::ScriptOutcome::CompileError);
}
