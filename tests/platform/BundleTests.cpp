/*
 * Checks resource lookup and the information dictionary of a Bundle, first on temporary folders
 * filled by the test and then on the main bundle that the build lays out. Missing resources,
 * missing keys and unreadable files must give empty results, not errors.
 */
#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

#include <fstream>

TEST(Bundle, FindsResourcesByNameTypeAndFolder)
{
    // The process id keeps test programs running at the same time out of each other's folders.
    auto folder = std::filesystem::temp_directory_path() / ("bundle-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "Sub");
    std::ofstream(folder / "Sub" / "thing.js") << "x";
    std::ofstream(folder / "plain") << "y";
    foundation::Bundle bundle(folder);
    EXPECT_EQ(bundle.pathForResource("thing", "js", "Sub"), folder / "Sub" / "thing.js");
    EXPECT_EQ(bundle.pathForResource("plain", ""), folder / "plain");
    // Lookup does not descend: thing.js lies in Sub and is not found from the top.
    EXPECT_FALSE(bundle.pathForResource("thing", "js"));
    EXPECT_FALSE(bundle.pathForResource("missing", "js", "Sub"));
    EXPECT_FALSE(bundle.pathForResource("", "js", "Sub"));
    std::filesystem::remove_all(folder);
}

TEST(Bundle, MainBundleIsTheResourceFolderBesideThePrograms)
{
    // The build copies resources/ and the bundled compiler next to every program.
    EXPECT_TRUE(foundation::Bundle::main().pathForResource("coffee-script", "js", "VorlenTranspiler"));
}

TEST(Bundle, InformationDictionaryComesFromTheBuildAndSendsNothingByDefault)
{
    const auto& bundle = foundation::Bundle::main();
    ASSERT_TRUE(bundle.infoDictionary().is_object());
    EXPECT_FALSE(bundle.infoString("CFBundleShortVersionString").empty());
    // The fallback is true, so a missing key fails the test as well.
    EXPECT_EQ(bundle.infoDictionary().value("NRDataCollectionDisabled", true), false);
    // Service addresses are empty unless a build sets them.
    EXPECT_EQ(bundle.infoString("VorlenEventsAPIURL"), "");
    EXPECT_EQ(bundle.infoString("NoSuchKey"), "");
}

TEST(Bundle, AMissingOrBrokenInformationFileIsAnEmptyDictionary)
{
    auto folder = std::filesystem::temp_directory_path() / ("bundle-info-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(foundation::Bundle(folder).infoDictionary().empty());
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next Bundle reads it.
    std::ofstream(folder / "Info.json") << "[1, 2";
    EXPECT_TRUE(foundation::Bundle(folder).infoDictionary().empty());
    // Valid JSON this time, but an array, which cannot serve as a dictionary.
    std::ofstream(folder / "Info.json", std::ios::trunc) << "[1, 2]";
    EXPECT_TRUE(foundation::Bundle(folder).infoDictionary().empty());
    std::filesystem::remove_all(folder);
}
