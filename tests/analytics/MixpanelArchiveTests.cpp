// The archive format: values come back with their types, and a damaged file is moved aside.

#include "analytics/MixpanelArchive.h"
#include "analytics/MixpanelValues.h"
#include "AnalyticsTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace analytics;
using analyticstest::TemporaryFolder;

// Compares the value as a whole and then checks the type of single members, because JSON numbers
// of different kinds, such as 2 and 2.0, compare equal.
TEST(MixpanelArchive, ValuesReadBackWithTheirTypes)
{
    TemporaryFolder folder;
    // The sample holds kinds that are easily lost in storage: 2.0 beside whole numbers, 2^64-1,
    // which does not fit a signed 64-bit integer, a date and raw bytes.
    const Json value = Json::array({
        Json { { "event", "app.launch" }, { "properties", Json { { "time", 1700000000 }, { "ratio", 2.0 }, { "flag", true },
                                                                   { "unsigned", 18446744073709551615ull }, { "none", nullptr },
                                                                   { "when", dateValue(1700000000.25) }, { "bytes", Json::binary({ 0, 255 }) },
                                                                   { "list", Json::array({ "a", Json::array(), Json::object() }) } } } },
        "plain",
    });
    // Nothing here creates "sub", so the write has to make the parent folder itself.
    const auto file = folder.path() / "sub" / ".mp-token-events";
    ASSERT_TRUE(writeArchive(file, value));
    auto read = readArchive(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, value);
    const Json& properties = (*read)[0]["properties"];
    EXPECT_TRUE(properties["time"].is_number_integer());
    EXPECT_TRUE(properties["ratio"].is_number_float());
    EXPECT_TRUE(properties["flag"].is_boolean());
    EXPECT_EQ(dateSeconds(properties["when"]), 1700000000.25);
    // Reading keeps the file.
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(MixpanelArchive, DamagedFilesAreMovedAsideAndReadAsNothing)
{
    const std::string good = serializeArchive(Json::array({ Json { { "event", "x" } }, 1, 2, 3 }));
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string flipped = good;
    // XOR with a non-zero value is certain to change the byte, whatever it held.
    flipped[flipped.size() / 2] ^= 0x5a;
    // The last case gives its length, 23 bytes of header line plus 9 more, because the zero bytes
    // would otherwise end the string early.
    const Case cases[] = {
        { "empty", "" },
        { "cut short", good.substr(0, good.size() - 7) },
        { "garbage", "this is not an archive at all" },
        { "another format", serializeArchive(Json("x")).replace(0, 6, "other-") },
        { "bytes changed", flipped },
        // Arrays within arrays, deeper than any record, as a damaged file may hold them.
        { "nested too deeply", "vorlen-event-archive-2\n" + std::string(100000, '\x81') + "\x01" },
        // An array that claims 2^63 elements.
        { "absurd count", std::string("vorlen-event-archive-2\n\x9b\x80\0\0\0\0\0\0\0", 32) },
    };
    for (const Case& c : cases) {
        // A fresh folder per case keeps one case's ".damaged" file from being taken for the next
        // one's.
        TemporaryFolder folder;
        const auto file = folder.path() / ".mp-token-events";
        {
            // The stream has its own block so that its destructor flushes and closes the file
            // before it is read.
            std::ofstream out(file, std::ios::binary);
            out << c.bytes;
        }
        auto read = readArchive(file);
        // A change in the middle may still leave a well-formed value; anything else is refused.
        if (std::string(c.name) == "bytes changed" && read)
            continue;
        EXPECT_FALSE(read) << c.name;
        EXPECT_FALSE(std::filesystem::exists(file)) << c.name;
        std::ifstream aside(folder.path() / ".mp-token-events.damaged", std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        std::string kept((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
        EXPECT_EQ(kept, c.bytes) << c.name;
    }
    TemporaryFolder folder;
    // A missing file is not a damaged one: the read gives nothing and leaves no ".damaged" file
    // behind.
    EXPECT_FALSE(readArchive(folder.path() / "missing"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing.damaged"));
}
