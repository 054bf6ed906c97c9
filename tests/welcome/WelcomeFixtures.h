/*
 * Stands in for the surroundings of the welcome window, so that its tests touch neither the user's
 * settings nor real documents or analytics. A test clears the defaults first and then installs a
 * recorder, fills in the answers it should give and reads its public fields afterwards. The
 * recorders only append or count, so each test needs a fresh one.
 */
#pragma once
// What the welcome window tests share: user defaults in a folder of their own, emptied of the
// welcome window's keys before each test; a document controller and analytics clients that record
// what they are asked; and a headless main screen or sign-up screen on demand.

#include "platform/foundation/UserDefaults.h"
#include "platform/host/headless/HeadlessHost.h"
#include "support/ScratchFolder.h"
#include "welcome/Welcome.h"
#include "welcome/WelcomeControllerConstants.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace welcome::testing {

inline void isolateDefaults()
{
    // Static, so the scratch folder is set up on the first call and kept until the program ends;
    // later calls only clear the keys. It comes before standard() so that the folder is in place
    // when the defaults are used here.
    static const testsupport::ProgramScratchHome home("welcome-tests", "XDG_CONFIG_HOME");
    auto& defaults = foundation::UserDefaults::standard();
    for (const char* key : { WelcomeControllerConstants::WelcomeWindowUserContactSucces, WelcomeControllerConstants::WelcomeWindowDripCourseSucces,
                             WelcomeControllerConstants::WelcomeWindowNewsletterSucces, WelcomeControllerConstants::WelcomeWindowUserName,
                             WelcomeControllerConstants::WelcomeWindowUserEmail, WelcomeControllerConstants::WelcomeWindowShowOnStartup,
                             WelcomeControllerConstants::WelcomeWindowSignupShown, WelcomeControllerConstants::WelcomeWindowSkipCount,
                             WelcomeControllerConstants::WelcomeWindowEmailCourseOptIn, "VorlenMailingListURL", "VorlenLearnHost",
                             "VorlenCommunityHost" })
        defaults.removeObject(key);
    // Writes the removals out, so that no value from an earlier test is left in the stored file.
    defaults.synchronize();
}

struct RecordingDocuments : WelcomeDocuments {
    std::vector<std::filesystem::path> recents;
    std::vector<std::filesystem::path> opened;
    std::vector<std::filesystem::path> templates;
    int newDocuments = 0;
    int openPanels = 0;
    std::vector<std::filesystem::path> recentDocumentURLs() override { return recents; }
    void newDocument() override { ++newDocuments; }
    void openDocument() override { ++openPanels; }
    void openDocumentWithContentsOfURL(const std::filesystem::path& folder, std::function<void(std::optional<std::string>)> completion) override
    {
        // Noted before the check, so failed attempts are counted as well.
        opened.push_back(folder);
        // With an error code, is_directory reports a problem by returning false instead of
        // throwing, and the failure text is given.
        std::error_code error;
        // The completion runs before this method returns, so callers see the result at once. No
        // value means success; a text is the reason for failure.
        if (std::filesystem::is_directory(folder, error))
            completion(std::nullopt);
        else
            completion("The folder " + folder.string() + " does not exist.");
    }
    std::optional<std::string> newDocumentWithTemplatePath(const std::filesystem::path& folder) override
    {
        templates.push_back(folder);
        // No value means that no error occurred, so a template always seems to open.
        return std::nullopt;
    }
};

// Keeps the two kinds of report apart: events with properties go to tracked, those with an
// optional number to events.
struct RecordingAnalytics : WelcomeAnalytics {
    std::vector<std::pair<std::string, foundation::Json>> tracked;
    std::vector<std::pair<std::string, std::optional<double>>> events;
    void track(const std::string& event, const foundation::Json& properties) override { tracked.emplace_back(event, properties); }
    void trackEvent(const std::string& event, std::optional<double> value) override { events.emplace_back(event, value); }
    // Looks only at tracked, so names sent through trackEvent are not counted. The comparison adds
    // 0 or 1: with the names a, b, a, count("a") is 2.
    int count(const std::string& event) const
    {
        int n = 0;
        for (auto& [name, properties] : tracked)
            n += name == event;
        return n;
    }
};

} // namespace welcome::testing
