/*
 * Checks small helpers one by one: hex colour parsing, seeded and random colours, free file names,
 * array mapping and date comparison. The colour, array and date tests are pure calls compared with
 * fixed results. The file name tests share a fixture that gives each test an empty folder on disk,
 * because the suggested name depends on what already exists there.
 */
#include "app/categories/ArrayExtras.h"
#include "app/categories/DateExtras.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/FileManagerExtras.h"
#include "platform/graphics/ColorExtras.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace app;
using foundation::suggestFilenameAtPath;
using graphics::Color;
using graphics::colorWithHexColorString;
using graphics::randomColorWithAlpha;
using graphics::randomColorWithSeed;
using namespace std::chrono_literals;

TEST(HexColor, ParsesSixDigitsWithOrWithoutPrefix)
{
    const Color expected = Color::fromBytes(0x36, 0x36, 0x3A);
    struct Case { const char* text; Color color; };
    // The digits are read as one number, whose low 24 bits are then split into red, green and
    // blue. So "36zz" reads as 0x000036, giving red 0, green 0 and blue 0x36.
    const Case cases[] = {
        { "36363A", expected },
        { "#36363A", expected },
        { "x36363a", expected },      // any seven-character text loses its first character
        { "FF36363A", expected },     // the top byte is ignored
        { "0x36363A", expected },
        { "  36363A", expected },
        { "28affa", Color::fromBytes(0x28, 0xAF, 0xFA) },
        { "36zz", Color::fromBytes(0, 0, 0x36) }, // reading stops at the first non-hex digit
        { "zzzzzz", Color::black() },
        { "", Color::black() },
        { "FFFFFFFFFFFF", Color::white() }, // saturates at 32 bits; low 24 bits all ones
    };
    for (const Case& c : cases)
        EXPECT_EQ(colorWithHexColorString(std::string_view(c.text)), c.color) << c.text;
}

TEST(RandomColor, SeededColoursAreStableAndInRange)
{
    Color a = randomColorWithSeed(u"layer", 0.5);
    EXPECT_EQ(a, randomColorWithSeed(u"layer", 0.5));
    EXPECT_NE(a, randomColorWithSeed(u"other", 0.5));
    EXPECT_EQ(a.alpha, 0.5);
    for (int i = 0; i < 50; ++i) {
        Color c = randomColorWithAlpha(1);
        // The upper bound is 254 / 255, about 0.996, so a component at full strength fails here.
        // Fifty draws sample the range; they do not prove it.
        for (double component : { c.red, c.green, c.blue })
            EXPECT_TRUE(component >= 0 && component <= 254 / 255.0);
    }
}

class SuggestFilename : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time out of each other's folders.
        // An earlier run may have had the same id, hence the removal before creating.
        folder = std::filesystem::temp_directory_path() / ("suggest-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    void touch(const std::string& name) { std::ofstream(folder / name) << "x"; }
    std::filesystem::path folder;
};

TEST_F(SuggestFilename, CountsUpFromOneAndKeepsTheExtension)
{
    EXPECT_EQ(suggestFilenameAtPath(folder / "Name.vorlen"), folder / "Name.vorlen");
    // A folder takes the name just as a file does.
    std::filesystem::create_directory(folder / "Name.vorlen");
    EXPECT_EQ(suggestFilenameAtPath(folder / "Name.vorlen"), folder / "Name (1).vorlen");
    touch("Name (1).vorlen");
    EXPECT_EQ(suggestFilenameAtPath(folder / "Name.vorlen"), folder / "Name (2).vorlen");
    touch("Plain");
    EXPECT_EQ(suggestFilenameAtPath(folder / "Plain"), folder / "Plain (1)");
}

TEST_F(SuggestFilename, NeverAnswersAnExistingNameEvenPastFiveHundredCopies)
{
    touch("a.txt");
    // Takes a.txt and the numbers 1 to 512, so the first free name is number 513.
    for (int i = 1; i <= 512; ++i)
        touch("a (" + std::to_string(i) + ").txt");
    std::filesystem::path suggested = suggestFilenameAtPath(folder / "a.txt");
    EXPECT_EQ(suggested, folder / "a (513).txt");
    EXPECT_FALSE(std::filesystem::exists(suggested));
}

TEST(ArrayMap, MapsInOrderAndStopsWhenAsked)
{
    std::vector<int> numbers { 1, 2, 3, 4 };
    auto all = mapObjectsUsingBlock(numbers, [](int n, size_t i, bool&) { return n * 10 + int(i); });
    EXPECT_EQ(all, (std::vector<int> { 10, 21, 32, 43 }));
    // The element that sets `stop` still contributes its result: 2 is kept, 3 is never visited.
    auto some = mapObjectsUsingBlock(numbers, [](int n, size_t, bool& stop) { stop = n == 2; return n; });
    EXPECT_EQ(some, (std::vector<int> { 1, 2 }));
}

TEST(DateCompare, NamedComparisons)
{
    // One clock reading serves both sides; a second reading could differ and break the equality
    // checks.
    Date now = std::chrono::system_clock::now();
    Date later = now + 1s;
    EXPECT_TRUE(isLaterThan(later, now));
    EXPECT_TRUE(isEarlierThan(now, later));
    EXPECT_TRUE(isLaterThanOrEqualTo(now, now));
    EXPECT_TRUE(isEarlierThanOrEqualTo(now, now));
    EXPECT_FALSE(isLaterThan(now, now));
}
