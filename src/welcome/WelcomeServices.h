#pragma once
// What the welcome and about windows need from the rest of the application, as two small
// interfaces the application implements and hands over once at launch (`welcome::setDocuments`,
// `welcome::setAnalytics` in Welcome.h). Without them the windows still work: documents open
// nothing and analytics calls go nowhere.

#include "platform/foundation/Json.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace welcome {

// The shared document controller, as far as the welcome window uses it. Each opening call closes
// the welcome window before it opens or creates a document, as the document controller does.
class WelcomeDocuments {
public:
    virtual ~WelcomeDocuments() = default;
    // The recently opened project folders, most recent first.
    virtual std::vector<std::filesystem::path> recentDocumentURLs() { return {}; }
    // A new untitled project.
    virtual void newDocument() {}
    // The open panel; the welcome window comes back when it leaves no document open.
    virtual void openDocument() {}
    // Opens the project at `folder` and shows it. `completion` runs once, with none when the
    // project opened and with the reason when it could not be opened.
    virtual void openDocumentWithContentsOfURL(const std::filesystem::path& folder,
                                               std::function<void(std::optional<std::string> error)> completion)
    {
        if (completion)
            completion(std::string("No document controller is available."));
    }
    // A new untitled project copied from the project folder `templateFolder`, shown at once.
    // Answers the reason when it could not be made, none when it was.
    virtual std::optional<std::string> newDocumentWithTemplatePath(const std::filesystem::path& templateFolder)
    {
        return std::string("No document controller is available.");
    }
    // Shows the documentation window.
    virtual void showDocumentation() {}
};

// The two analytics clients, fire-and-forget. An implementation that has no client (data
// collection switched off) does nothing.
class WelcomeAnalytics {
public:
    virtual ~WelcomeAnalytics() = default;
    // The event client: an event with properties, and the people record.
    virtual void track(const std::string& event, const foundation::Json& properties) {}
    virtual void peopleSet(const foundation::Json& properties) {}
    virtual void peopleSetOnce(const foundation::Json& properties) {}
    // The page-based sender: an event with an optional value.
    virtual void trackEvent(const std::string& event, std::optional<double> value) {}
};

} // namespace welcome
