/*
 * Tests the store of user settings, which keeps set values in a JSON file and answers from
 * registered defaults where nothing is set. A fixture points the configuration home at a fresh
 * temporary folder, so the user's own settings are not touched. Set values reach the file through
 * the main queue, through synchronize, or when the object goes away, and the tests take each of
 * these paths. Further tests cover conversions between types, observers, files that cannot be
 * used, and text that is not UTF-8.
 */
#include "platform/dispatch/Queue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "support/LogRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <thread>

using foundation::FileManager;
using foundation::Json;
using foundation::UserDefaults;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& path) { return FileManager::readFile(path).value_or("<unreadable>"); }

// The parent folder is created first because a fresh configuration home does not yet hold the
// application's folder. A failed assertion here returns from this helper only; the calling test
// goes on, marked as failed.
void writeText(const fs::path& path, std::string_view text)
{
    std::error_code error;
    ASSERT_TRUE(FileManager::createDirectory(path.parent_path(), true, error)) << error.message();
    ASSERT_TRUE(FileManager::writeFile(path, text, foundation::WriteMode::InPlace, error)) << error.message();
}

// Gives each test a configuration home of its own and puts the environment back afterwards. The
// environment belongs to the whole process, so tests that use this fixture must not run at the
// same time in one process.
class UserDefaultsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto folder = FileManager::makeUniqueTemporaryDirectory("UserDefaultsTests");
        ASSERT_TRUE(folder);
        configHome = *folder;
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            savedConfigHome = old;
        // Must come before the path is asked for, since standardFilePath reads the variable at the
        // time of the call.
        setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        file = UserDefaults::standardFilePath();
    }
    void TearDown() override
    {
        // A variable that was not set before is removed rather than set to an empty text, so later
        // tests find the environment as it was.
        if (savedConfigHome)
            setenv("XDG_CONFIG_HOME", savedConfigHome->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        std::error_code ignored;
        fs::remove_all(configHome, ignored);
    }

    // The file's object once a write has happened.
    Json waitForFileWith(const std::string& key)
    {
        Json object;
        // The loop has to run here, since the write is a block on the main queue. A file that is
        // missing reads as empty text, which does not parse, so the wait simply goes on until the
        // key appears or five seconds pass.
        bool found = dispatch::runMainLoopUntil([&] {
            auto parsed = foundation::parseJson(FileManager::readFile(file).value_or(""));
            if (!parsed || !parsed->contains(key))
                return false;
            object = *parsed;
            return true;
        }, 5s);
        EXPECT_TRUE(found) << key << " never reached " << file;
        return object;
    }

    fs::path configHome;
    fs::path file;
    // Empty means the variable was not set, which is different from set to an empty text.
    std::optional<std::string> savedConfigHome;
};

} // namespace

TEST_F(UserDefaultsFile, StandardFileLivesInTheApplicationFolderOfTheConfigurationHome)
{
    EXPECT_EQ(file, configHome / "Vorlen Davuve" / "UserDefaults.json");

    // A value that is not an absolute path is ignored, as the base-directory rules say.
    const char* home = std::getenv("HOME");
    ASSERT_TRUE(home);
    // Both values must lead to the folder below HOME, the same place as when the variable is not
    // set at all, which is checked after the loop.
    for (const char* ignored : { "", "relative/config" }) {
        setenv("XDG_CONFIG_HOME", ignored, 1);
        EXPECT_EQ(UserDefaults::standardFilePath(), fs::path(home) / ".config" / "Vorlen Davuve" / "UserDefaults.json") << ignored;
    }
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(UserDefaults::standardFilePath(), fs::path(home) / ".config" / "Vorlen Davuve" / "UserDefaults.json");
}

TEST_F(UserDefaultsFile, SetValuesAreWrittenWithoutAskingAndReloadWithTheirTypes)
{
    {
        UserDefaults defaults(file);
        defaults.setBool("flag", true);
        defaults.setInteger("count", -42);
        defaults.setDouble("delay", 0.25);
        defaults.setString("name", "Grüße \"quoted\"");
        defaults.setObject("list", Json::array({ 1, "two" }));
        defaults.setObject("table", Json { { "a", 1 } });
        defaults.setString("gone", "soon");
        defaults.removeObject("gone");

        // Written by the main queue, with no synchronize.
        Json written = waitForFileWith("table");
        // The wait was for "table", which was set before "gone". The removal is still in the file
        // because the main loop did not run until all the calls had been made.
        EXPECT_FALSE(written.contains("gone"));
        EXPECT_EQ(written["name"], "Grüße \"quoted\"");
    }
    UserDefaults reloaded(file);
    EXPECT_TRUE(reloaded.boolForKey("flag"));
    EXPECT_EQ(reloaded.integerForKey("count"), -42);
    EXPECT_EQ(reloaded.doubleForKey("delay"), 0.25);
    EXPECT_EQ(reloaded.stringForKey("name"), "Grüße \"quoted\"");
    EXPECT_EQ(reloaded.arrayForKey("list"), Json::array({ 1, "two" }));
    EXPECT_EQ(reloaded.dictionaryForKey("table"), (Json { { "a", 1 } }));
    EXPECT_FALSE(reloaded.objectForKey("gone"));
    // The container readers do not convert: a dictionary is not an array, nor the other way round,
    // although both values are there.
    EXPECT_FALSE(reloaded.arrayForKey("table"));
    EXPECT_FALSE(reloaded.dictionaryForKey("list"));
}

TEST_F(UserDefaultsFile, ASetIsNotLostWhenTheProgramEndsBeforeTheMainLoopRuns)
{
    {
        // The main loop does not run inside this block, so the value can get into the file only as
        // the object is destroyed.
        UserDefaults defaults(file);
        defaults.setInteger("NRIntervalMinutesActive", 7);
    }
    EXPECT_EQ(UserDefaults(file).integerForKey("NRIntervalMinutesActive"), 7);
    // The write the main queue still holds finds the object gone and does nothing.
    bool drained = false;
    // This block is queued behind the pending write, so once it has run, the write has had its
    // turn too, after its object was gone.
    dispatch::mainQueue().async([&] { drained = true; });
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return drained; }, 60s));
}

TEST_F(UserDefaultsFile, RegisteredDefaultsAnswerUntilTheUserSetsAValueAndAreNeverWritten)
{
    UserDefaults defaults(file);
    defaults.registerDefaults({ { "fontSize", 14 }, { "theme", "dark" } });
    defaults.registerDefaults(Json::array({ 1 })); // not a dictionary: ignored
    EXPECT_EQ(defaults.integerForKey("fontSize"), 14);

    defaults.setInteger("fontSize", 18);
    // Replaces the registered 14 with 16 beneath the set value, which goes on answering 18. The 16
    // shows only after the removal further down.
    defaults.registerDefaults({ { "fontSize", 16 } });
    EXPECT_EQ(defaults.integerForKey("fontSize"), 18);
    ASSERT_TRUE(defaults.synchronize());
    // The file holds the set value alone; "theme" was only registered and is missing from it.
    EXPECT_EQ(foundation::parseJson(readText(file)), (Json { { "fontSize", 18 } }));

    defaults.removeObject("fontSize");
    EXPECT_EQ(defaults.integerForKey("fontSize"), 16);
    EXPECT_EQ(defaults.stringForKey("theme"), "dark");
    ASSERT_TRUE(defaults.synchronize());
    // Removing the last set value leaves an empty object in the file, not the old content.
    EXPECT_EQ(foundation::parseJson(readText(file)), Json::object());
}

TEST_F(UserDefaultsFile, DefaultPreferencesComeFromAJsonObjectFileWhenThereIsOne)
{
    const fs::path preferences = configHome / "DefaultPreferences.json";
    UserDefaults defaults(file);
    // A missing file and a file whose top value is an array are both refused with false, and
    // neither registers anything that would disturb the later load.
    EXPECT_FALSE(defaults.registerDefaultsFromFile(preferences));
    writeText(preferences, "[1]");
    EXPECT_FALSE(defaults.registerDefaultsFromFile(preferences));
    writeText(preferences, R"({"editorFontSize": 13, "showInvisibles": false})");
    EXPECT_TRUE(defaults.registerDefaultsFromFile(preferences));
    EXPECT_EQ(defaults.integerForKey("editorFontSize"), 13);
    EXPECT_EQ(defaults.objectForKey("showInvisibles"), Json(false));
    ASSERT_TRUE(defaults.synchronize());
    // Nothing was set, so synchronize succeeds without creating a file.
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(UserDefaultsFile, TypedReadersConvertAsThePlatformDoes)
{
    struct Case {
        Json value;
        bool asBool;
        int64_t asInteger;
        double asDouble;
        std::optional<std::string> asString;
    };
    const double huge = 1e300;
    // Fractions are cut towards zero, so -2.75 reads as -2, and numbers outside the 64-bit range
    // stop at its nearest end. Strings are read from their leading number: "  0.5s" gives 0 as an
    // integer, which stops at the point, and 0.5 as a double, which stops at the "s". A boolean
    // has no string form, and an array converts to nothing but false and zero.
    const Case cases[] = {
        { true, true, 1, 1, std::nullopt },
        { 0, false, 0, 0, "0" },
        { 2.75, true, 2, 2.75, "2.75" },
        { -2.75, true, -2, -2.75, "-2.75" },
        { huge, true, std::numeric_limits<int64_t>::max(), huge, "1e+300" },
        { -huge, true, std::numeric_limits<int64_t>::min(), -huge, "-1e+300" },
        { std::numeric_limits<uint64_t>::max(), true, std::numeric_limits<int64_t>::max(), 18446744073709551615.0, "18446744073709551615" },
        { "YES", true, 0, 0, "YES" },
        { "no", false, 0, 0, "no" },
        { "  0.5s", false, 0, 0.5, "  0.5s" },
        { "+0012", true, 12, 12, "+0012" },
        { "-3", true, -3, -3, "-3" },
        { "true", true, 0, 0, "true" },
        { Json::array({ 1 }), false, 0, 0, std::nullopt },
    };
    UserDefaults defaults(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        // The same key is used throughout, so each case also replaces a value of another type.
        defaults.setObject("key", c.value);
        EXPECT_EQ(defaults.boolForKey("key"), c.asBool);
        EXPECT_EQ(defaults.integerForKey("key"), c.asInteger);
        EXPECT_EQ(defaults.doubleForKey("key"), c.asDouble);
        EXPECT_EQ(defaults.stringForKey("key"), c.asString);
    }
    // Nothing set and nothing registered.
    EXPECT_FALSE(defaults.boolForKey("none"));
    EXPECT_EQ(defaults.integerForKey("none"), 0);
    EXPECT_FALSE(defaults.stringForKey("none"));
    EXPECT_FALSE(defaults.objectForKey("none"));
}

TEST_F(UserDefaultsFile, ObserversHearEachChangeOfTheEffectiveValueOnce)
{
    UserDefaults defaults(file);
    std::vector<Json> heard;
    // The observer hears the value that a reader would now get, whether it was set or registered,
    // and the list collects these in order.
    auto token = defaults.addObserver("delay", [&](const std::string& key, const Json& value) {
        EXPECT_EQ(key, "delay");
        EXPECT_TRUE(dispatch::isMainThread());
        heard.push_back(value);
    });
    defaults.addObserver("other", [&](const std::string&, const Json&) { ADD_FAILURE() << "another key's observer was called"; });

    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<Json> heardAfter;
    };
    // The steps share one store and build on each other, so their order matters, and each expected
    // list holds everything heard so far. Registering 0.5 while 1.0 is set is silent; removing the
    // 1.0 uncovers the 0.5 and is heard. Setting 0.5 on top of the registered 0.5 changes nothing
    // for a reader, so it is silent again.
    const Step steps[] = {
        { "register", [&] { defaults.registerDefaults({ { "delay", 0.3 } }); }, { 0.3 } },
        { "register the same value", [&] { defaults.registerDefaults({ { "delay", 0.3 } }); }, { 0.3 } },
        { "set", [&] { defaults.setDouble("delay", 1.0); }, { 0.3, 1.0 } },
        { "set the same value", [&] { defaults.setDouble("delay", 1.0); }, { 0.3, 1.0 } },
        { "register under a set value", [&] { defaults.registerDefaults({ { "delay", 0.5 } }); }, { 0.3, 1.0 } },
        { "remove", [&] { defaults.removeObject("delay"); }, { 0.3, 1.0, 0.5 } },
        { "remove again", [&] { defaults.removeObject("delay"); }, { 0.3, 1.0, 0.5 } },
        { "set to the registered value", [&] { defaults.setDouble("delay", 0.5); }, { 0.3, 1.0, 0.5 } },
        { "set to null", [&] { defaults.setObject("delay", Json()); }, { 0.3, 1.0, 0.5 } },
        { "set a string", [&] { defaults.setString("delay", "2"); }, { 0.3, 1.0, 0.5, "2" } },
    };
    for (const Step& step : steps) {
        step.change();
        // Checked straight after the change without running the main loop: a change made on the
        // main thread is told before the call returns.
        EXPECT_EQ(heard, step.heardAfter) << step.what;
    }

    defaults.removeObserver(token);
    // Removing the same token again must have no effect.
    defaults.removeObserver(token);
    defaults.setDouble("delay", 9);
    // Still the four values from the steps, so the 9 was not heard.
    EXPECT_EQ(heard.size(), 4u);
}

TEST_F(UserDefaultsFile, AChangeFromAnotherThreadIsHeardOnTheMainThread)
{
    UserDefaults defaults(file);
    std::vector<Json> heard;
    bool onMainThread = false;
    defaults.addObserver("k", [&](const std::string&, const Json& value) {
        onMainThread = dispatch::isMainThread();
        heard.push_back(value);
    });
    // The main thread sits in join while the setters run, so they must return without waiting for
    // it. The observer can be called only once the loop runs below.
    std::thread([&] {
        defaults.setInteger("k", 1);
        defaults.setInteger("k", 2);
    }).join();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return heard.size() == 2; }, 60s));
    EXPECT_TRUE(onMainThread);
    // Both changes arrive, each with its own value and in the order they were made; they are not
    // merged into the latest one.
    EXPECT_EQ(heard, (std::vector<Json> { 1, 2 }));
    EXPECT_EQ(defaults.integerForKey("k"), 2);
}

TEST_F(UserDefaultsFile, AnUnusableFileIsKeptAndChangesGoBesideIt)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    // These are the ways a file can fail: broken syntax, a top value that is not an object, a path
    // that cannot be read as a file, and nesting beyond what the parser accepts.
    const Case cases[] = {
        { "not JSON", [](const fs::path& path) { writeText(path, "{\"fontSize\": 18, oops"); } },
        { "not an object", [](const fs::path& path) { writeText(path, "[\"fontSize\", 18]"); } },
        { "a folder", [](const fs::path& path) { fs::create_directories(path / "inside"); } },
        { "nested 10,000 levels", [](const fs::path& path) { writeText(path, "{\"fontSize\": " + std::string(10000, '[') + std::string(10000, ']') + "}"); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        // Clears the whole folder, since the file beside the main one, left by the case before,
        // would otherwise be loaded in this one.
        fs::remove_all(file.parent_path(), ignored);
        c.make(file);
        const std::string before = fs::is_directory(file) ? "" : readText(file);
        const fs::path recovered = file.parent_path() / "UserDefaults.recovered.json";
        {
            // The recorder must exist before the store, because the message is logged while the
            // store is being constructed.
            testsupport::LogRecorder log("UserDefaults");
            UserDefaults defaults(file);
            EXPECT_TRUE(defaults.mainFileWasUnusable());
            // Told through the program's log.
            EXPECT_EQ(log.count(file.string() + " cannot be used ("), 1u) << ::testing::PrintToString(log.messages());
            EXPECT_EQ(defaults.writeTarget(), recovered);
            defaults.registerDefaults({ { "fontSize", 12 } });
            // The 18 written in some of the broken files must not leak through; the registered 12
            // answers.
            EXPECT_EQ(defaults.integerForKey("fontSize"), 12);
            defaults.setInteger("zoom", 3);
            ASSERT_TRUE(defaults.synchronize());
        }
        if (fs::is_directory(file))
            EXPECT_TRUE(fs::exists(file / "inside"));
        else
            EXPECT_EQ(readText(file), before);
        // Changes are written beside the main file, and only those set in this run, without the
        // registered font size.
        EXPECT_EQ(foundation::parseJson(readText(recovered)), (Json { { "zoom", 3 } }));

        // The next run still leaves the main file alone and finds the change.
        UserDefaults again(file);
        EXPECT_EQ(again.integerForKey("zoom"), 3);
        EXPECT_EQ(again.writeTarget(), recovered);
    }
}

TEST_F(UserDefaultsFile, AMendedFileIsUsedAgainAndTwoUnusableFilesAreBothKept)
{
    const fs::path recovered = file.parent_path() / "UserDefaults.recovered.json";
    writeText(file, "{\"mended\": true}");
    writeText(recovered, "{\"zoom\": 3}");
    {
        UserDefaults defaults(file);
        EXPECT_FALSE(defaults.mainFileWasUnusable());
        EXPECT_TRUE(defaults.boolForKey("mended"));
        // A main file that can be read is used alone: the value in the recovered file beside it is
        // not merged in.
        EXPECT_FALSE(defaults.objectForKey("zoom"));
    }

    writeText(file, "broken");
    writeText(recovered, "broken too");
    UserDefaults defaults(file);
    // With both files unusable there is nowhere left to write without destroying one of them, and
    // the empty path says so. Values still work in memory, but synchronize reports false.
    EXPECT_TRUE(defaults.writeTarget().empty());
    defaults.setInteger("zoom", 4);
    EXPECT_EQ(defaults.integerForKey("zoom"), 4); // kept for this run
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(readText(file), "broken");
    EXPECT_EQ(readText(recovered), "broken too");
}

TEST_F(UserDefaultsFile, TextThatIsNotUtf8IsStoredWithReplacementCharactersAndNumbersMustBeFinite)
{
    {
        UserDefaults defaults(file);
        // The literal is split because "\xffb" would be read as one longer hexadecimal escape.
        defaults.setString("name", "a\xff" "b");
        defaults.setObject("list", Json::array({ "\xc3" }));
        defaults.setString("bad\xfe", "key");
        defaults.setDouble("delay", 0.5);
        // NaN and infinity have no form in JSON, so both calls are ignored and the 0.5 set before
        // them stays.
        defaults.setDouble("delay", std::numeric_limits<double>::quiet_NaN());
        defaults.setDouble("delay", std::numeric_limits<double>::infinity());
        // The invalid byte turns into U+FFFD, which is the three bytes EF BF BD in UTF-8. The
        // replacement is made when the value is set, so a reader sees the same text before and
        // after a reload.
        EXPECT_EQ(defaults.stringForKey("name"), "a\xef\xbf\xbd" "b");
        EXPECT_EQ(defaults.doubleForKey("delay"), 0.5);
        ASSERT_TRUE(defaults.synchronize());
    }
    UserDefaults reloaded(file);
    EXPECT_EQ(reloaded.stringForKey("name"), "a\xef\xbf\xbd" "b");
    EXPECT_EQ(reloaded.arrayForKey("list"), Json::array({ "\xef\xbf\xbd" }));
    EXPECT_EQ(reloaded.stringForKey("bad\xef\xbf\xbd"), "key");
    EXPECT_EQ(reloaded.stringForKey("bad\xfe"), "key"); // the key is read as it was stored
    // The key is mended on removal as well as on reading, so the entry is gone under its stored
    // name too. Two keys that differ only in their invalid bytes can thus name the same entry.
    reloaded.removeObject("bad\xfe");
    EXPECT_FALSE(reloaded.objectForKey("bad\xef\xbf\xbd"));
    EXPECT_EQ(reloaded.doubleForKey("delay"), 0.5);
}
