#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

#include <fstream>

TEST(Bundle, FindsResourcesByNameTypeAndFolder)
{
    auto folder = std::filesystem::temp_directory_path() / ("bundle-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "Sub");
    std::ofstream(folder / "Sub" / "thing.js") << "x";
    std::ofstream(folder / "plain") << "y";
    foundation::Bundle bundle(folder);
    EXPECT_EQ(bundle.pathForResource("thing", "js", "Sub"), folder / "Sub" / "thing.js");
    EXPECT_EQ(bundle.pathForResource("plain", ""), folder / "plain");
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
