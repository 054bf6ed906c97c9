// Where links and sharing find their services and the user's address: the user defaults first,
// then the build's information dictionary (empty by default), then the built-in values.

#include "app/document/NRDocumentSharing.h"
#include "app/NRDocumentURLManager.h"
#include "app/process/NRSharingUploadManager.h"

#include "LoopbackServer.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

using foundation::Json;
using foundation::UserDefaults;

// Removes the keys a test set, whatever the outcome.
struct DefaultsCleaner {
    std::vector<std::string> keys;
    ~DefaultsCleaner()
    {
        for (const auto& key : keys)
            UserDefaults::standard().removeObject(key);
    }
};

TEST(LinkConfiguration, ServicesComeFromTheDefaultsThenTheBuild)
{
    ASSERT_TRUE(apptest::g_defaultsRedirected);
    DefaultsCleaner cleaner { { "VorlenGistHost", "VorlenGistRawURL", "VorlenSharingUploadURL", "WelcomeWindowUserEmail" } };
    // What the build says (empty in the build that runs the tests).
    const auto& info = foundation::Bundle::main();
    ASSERT_EQ(info.infoString("VorlenGistHost"), "");

    app::GistService builtIn = app::GistService::configured();
    EXPECT_EQ(builtIn.host, "gist.github.com");
    EXPECT_EQ(builtIn.rawContentURL.rfind("https://", 0), 0u);
    EXPECT_EQ(app::NRSharingUploadManager::configuredUploadURL(), "");
    EXPECT_EQ(app::NRDocumentSharing::signUpEmail(), "");

    UserDefaults::standard().setString("VorlenGistHost", "gist.example.test");
    UserDefaults::standard().setString("VorlenGistRawURL", "http://127.0.0.1:9");
    UserDefaults::standard().setString("VorlenSharingUploadURL", "http://127.0.0.1:9/upload");
    UserDefaults::standard().setString("WelcomeWindowUserEmail", "ann@example.com");
    app::GistService configured = app::GistService::configured();
    EXPECT_EQ(configured.host, "gist.example.test");
    EXPECT_EQ(configured.rawContentURL, "http://127.0.0.1:9");
    EXPECT_EQ(app::NRSharingUploadManager::configuredUploadURL(), "http://127.0.0.1:9/upload");
    EXPECT_EQ(app::NRDocumentSharing::signUpEmail(), "ann@example.com");

    // An address that is not text is no address.
    UserDefaults::standard().setObject("WelcomeWindowUserEmail", Json { { "email", "x" } });
    EXPECT_EQ(app::NRDocumentSharing::signUpEmail(), "");
}

} // namespace
