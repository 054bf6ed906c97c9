/*
 * Checks how a project's JSON config file and its in-memory settings behave. The NRConfig tests
 * mostly go through real files in a ScratchFolder: the constructor takes a path, setValues
 * replaces the values, save writes them, and a second object on the same path shows what reached
 * the disk. The ProjectSettings tests need no file and work on the store itself: defaults,
 * merging, typed readers and observers. One NRConfig test swaps the process-wide log sink and has
 * to put the previous one back before it ends.
 */
#include "app/document/NRConfig.h"
#include "project/ProjectSettings.h"

#include "AppTestSupport.h"

#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

#include <optional>

using namespace app;
using apptest::ScratchFolder;
using foundation::Json;
namespace fs = std::filesystem;

TEST(NRConfig, ReadsObjectsAndTellsMissingFromUnparsableFiles)
{
    ScratchFolder folder;
    // A missing file reads as an empty object, while an unparsable one has no value at all.
    // Callers depend on that difference to tell "nothing saved yet" from "something is there that
    // cannot be used".
    EXPECT_EQ(NRConfig(folder / "missing.json").values(), Json::object());

    apptest::writeText(folder / "bad.json", "{ not json");
    EXPECT_FALSE(NRConfig(folder / "bad.json").values().has_value());

    apptest::writeText(folder / "good.json", R"({"deviceScale": 0.5, "custom": [1, 2]})");
    EXPECT_EQ(NRConfig(folder / "good.json").values(), (Json { { "deviceScale", 0.5 }, { "custom", { 1, 2 } } }));
}

TEST(NRConfig, SaveWritesPrettyJsonThatReadsBackWithIntegersAndDoublesApart)
{
    ScratchFolder folder;
    NRConfig config(folder / "config.json");
    // The numbers cover both kinds: -1 is an integer, 0.3 and 1.0 are doubles. 1.0 is the telling
    // one, because written as plain 1 it would come back as an integer.
    config.setValues(Json { { "deviceScale", -1 }, { "updateDelay", 0.3 }, { "contentScale", 1.0 }, { "selectedHand", "" } });
    ASSERT_TRUE(config.save());

    std::string text = apptest::readText(folder / "config.json");
    EXPECT_NE(text.find('\n'), std::string::npos);
    // Lines are broken inside the text, but nothing follows the closing brace.
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.find("\"deviceScale\": -1"), std::string::npos) << text;
    EXPECT_NE(text.find("\"contentScale\": 1.0"), std::string::npos) << text;
    // Reading through a new object checks the file's content, not the values that config still
    // holds.
    Json reread = *NRConfig(folder / "config.json").values();
    EXPECT_TRUE(reread["deviceScale"].is_number_integer());
    EXPECT_TRUE(reread["updateDelay"].is_number_float());
    EXPECT_TRUE(reread["contentScale"].is_number_float());
}

TEST(NRConfig, SaveToAnUnwritablePlaceFailsAndLeavesNoFile)
{
    ScratchFolder folder;
    // The parent folder is missing. save has to report failure and must not create the folder to
    // succeed.
    NRConfig config(folder / "no-such-folder" / "config.json");
    EXPECT_FALSE(config.save());
    EXPECT_FALSE(fs::exists(folder / "no-such-folder"));
}

TEST(NRConfig, JsonText)
{
    // Each row pairs a value with its expected JSON text. An absent value is written as "null"; an
    // absent text means the conversion itself has to fail.
    struct Case {
        std::optional<Json> value;
        std::optional<std::string> text;
    } cases[] = {
        { std::nullopt, "null" },
        { Json("say \"hi\""), R"("say \"hi\"")" },
        { Json(3), "3" },
        { Json { { "a", 1 } }, "{\n  \"a\": 1\n}" },
        { Json(std::string("\xff\xfe")), std::nullopt }, // not UTF-8: an error, not a crash
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(NRConfig::toJson(c.value, &error), c.text);
        // The error is filled exactly when no text comes back. For the bytes ff fe both sides are
        // false; for the other rows both are true.
        EXPECT_EQ(error.empty(), c.text.has_value());
    }
    EXPECT_EQ(NRConfig::fromJson("[1]"), Json::array({ 1 }));
    EXPECT_FALSE(NRConfig::fromJson("").has_value());
}

TEST(ProjectSettings, StartsWithTheSevenDefaults)
{
    ProjectSettings settings;
    EXPECT_EQ(settings.values(), (Json { { "updateDelay", 0.3 }, { "deviceType", "apple-iphone-6s-silver" }, { "deviceScale", -1 }, { "contentScale", 1 }, { "deviceOrientation", 0 }, { "sharedPrototype", 0 }, { "selectedHand", "" } }));
    // The default has to be an integer, the kind of number that is saved as -1 and not as -1.0.
    EXPECT_TRUE(settings.values()["deviceScale"].is_number_integer());
    EXPECT_DOUBLE_EQ(settings.updateDelay(), 0.3);
}

TEST(ProjectSettings, MergeTakesKnownTypesAndUnknownKeysAndRefusesWhatReadersCannotUse)
{
    ProjectSettings settings;
    // Entries are judged one by one: 0.5 and "left" replace the defaults, the unknown key is kept
    // as it is, and the number 7 and the null are dropped because their readers need a text and a
    // number. The call still returns true with two entries refused.
    EXPECT_TRUE(settings.merge(Json { { "deviceScale", 0.5 }, { "custom", "kept" }, { "deviceType", 7 }, { "updateDelay", nullptr }, { "selectedHand", "left" } }));
    EXPECT_DOUBLE_EQ(settings.deviceScale(), 0.5);
    EXPECT_EQ(settings.values()["custom"], "kept");
    EXPECT_EQ(settings.deviceType(), "apple-iphone-6s-silver");
    EXPECT_DOUBLE_EQ(settings.updateDelay(), 0.3);
    EXPECT_EQ(settings.selectedHand(), "left");

    // Here the argument as a whole is no object, so merge returns false and the 0.5 merged earlier
    // stays.
    for (Json notAnObject : { Json::array({ 1 }), Json("text"), Json(nullptr), Json(4) }) {
        EXPECT_FALSE(settings.merge(notAnObject));
        EXPECT_DOUBLE_EQ(settings.deviceScale(), 0.5);
    }
}

TEST(ProjectSettings, OneReaderOfTheUpdateDelayWithItsDefault)
{
    struct Case {
        std::optional<Json> stored;
        double delay;
        bool live;
    };
    // Any stored number is returned as it is, and updates are live just for the positive ones: 0.5
    // and 2 are, 0 and -1 are not.
    const Case cases[] = {
        { Json(0.5), 0.5, true }, { Json(2), 2, true }, { Json(0), 0, false }, { Json(-1), -1, false },
        // Nothing, or something that is no number: the default, which runs live.
        { std::nullopt, kDefaultUpdateDelay, true }, { Json("0.5"), kDefaultUpdateDelay, true },
        { Json(true), kDefaultUpdateDelay, true }, { Json(nullptr), kDefaultUpdateDelay, true },
    };
    for (const Case& test : cases) {
        // No defaults under the value: the reader's own default is what a missing value reads as.
        ProjectSettings settings(Json::object());
        if (test.stored)
            settings.setValue(UpdateDelay, *test.stored);
        const std::string label = test.stored ? test.stored->dump() : "none";
        EXPECT_DOUBLE_EQ(settings.updateDelay(), test.delay) << label;
        EXPECT_EQ(settings.liveUpdatesOn(), test.live) << label;
    }
    // This object starts with the defaults. Once the key is removed, neither the -1 nor the stored
    // default is left, and the reader supplies kDefaultUpdateDelay itself.
    ProjectSettings removed;
    removed.setValue(UpdateDelay, -1);
    removed.removeValue(UpdateDelay);
    EXPECT_DOUBLE_EQ(removed.updateDelay(), kDefaultUpdateDelay);
}

TEST(ProjectSettings, ObserversHearTheirKeyOnEverySetAndMayGoAwayTwice)
{
    ProjectSettings settings;
    std::vector<std::string> heard;
    // The returned handle is what removes this observer later. The second observer's handle is
    // dropped, and it still hears its key.
    auto scale = settings.addObserver(DeviceScale, [&](const std::string& key, const Json& value) { heard.push_back(key + "=" + value.dump()); });
    settings.addObserver(DeviceType, [&](const std::string& key, const Json& value) { heard.push_back(key + "=" + value.dump()); });
    settings.setValue(DeviceScale, 2);
    // Setting an equal value notifies again: there is no comparison with the old one. The
    // updateDelay change adds nothing, as nobody observes that key, and merge notifies just as
    // setValue does.
    settings.setValue(DeviceScale, 2);
    settings.setValue(UpdateDelay, 1.0);
    settings.merge(Json { { "deviceType", "x" } });
    EXPECT_EQ(heard, (std::vector<std::string> { "deviceScale=2", "deviceScale=2", "deviceType=\"x\"" }));

    settings.removeObserver(scale);
    settings.removeObserver(scale);
    settings.setValue(DeviceScale, 3);
    EXPECT_EQ(heard.size(), 3u);
}

TEST(ProjectSettings, RemovingAKeyTellsItsObserversOnlyWhenItWasThere)
{
    ProjectSettings settings;
    std::vector<std::string> heard;
    settings.addObserver(SelectedHand, [&](const std::string& key, const Json& value) { heard.push_back(key + "=" + value.dump()); });
    // selectedHand has a default, so the first removal finds the key and reports null. The second
    // removal and the unknown key find nothing and stay silent, which leaves one entry in heard.
    settings.removeValue(SelectedHand);
    EXPECT_EQ(settings.value(SelectedHand), nullptr);
    EXPECT_FALSE(settings.values().contains(SelectedHand));
    settings.removeValue(SelectedHand);
    settings.removeValue("neverThere");
    EXPECT_EQ(heard, (std::vector<std::string> { "selectedHand=null" }));
    // A reader of a removed key gets its empty value.
    EXPECT_EQ(settings.selectedHand(), "");
}

TEST(NRConfig, AFileThatCouldNotBeReadOrParsedIsNeverWrittenOver)
{
    ScratchFolder folder;
    apptest::writeText(folder / "bad.json", "{ \"mine\": 1, not json");
    // The link's target does not exist, yet the name is taken. That has to count as a load error
    // and not as a missing file, or save would treat the path as free.
    fs::create_symlink("nowhere.json", folder / "dangling.json");
    std::vector<std::string> logged;
    // The sink captures a local vector by reference, so the previous sink must be restored before
    // the test returns. Domain and message can be null and are checked before use.
    foundation::LogSink previous = foundation::setLogSink([&](const foundation::LogRecord& record) {
        if (record.domain && std::string(record.domain) == "NRConfig" && record.message)
            logged.push_back(record.message);
    });
    for (const char* name : { "bad.json", "dangling.json" }) {
        NRConfig config(folder / name);
        EXPECT_TRUE(config.loadError().has_value()) << name;
        // The new values are fine in themselves; save must refuse because of the earlier load
        // error alone.
        config.setValues(Json { { "deviceScale", 1 } });
        EXPECT_FALSE(config.save()) << name;
        // The refusal is logged, through the program's log.
        ASSERT_FALSE(logged.empty()) << name;
        // rfind with position 0 tests for a prefix, so the reason logged after the path may vary.
        EXPECT_EQ(logged.back().rfind("NRConfig.save error: " + (folder / name).string(), 0), 0u) << logged.back();
    }
    foundation::setLogSink(previous);
    EXPECT_EQ(apptest::readText(folder / "bad.json"), "{ \"mine\": 1, not json");
    EXPECT_TRUE(fs::is_symlink(folder / "dangling.json"));
    EXPECT_FALSE(fs::exists(folder / "nowhere.json"));

    // A missing file is no error: the first save makes it.
    NRConfig fresh(folder / "fresh.json");
    EXPECT_FALSE(fresh.loadError().has_value());
    EXPECT_TRUE(fresh.save());
}
