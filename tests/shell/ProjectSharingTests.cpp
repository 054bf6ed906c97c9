// The share action of a project window as the application wires it: one sharing object per
// project, the window's share button disabled while the upload runs and enabled again after its
// outcome (here the "Upload Failed" alert of an upload with no service set up), and the object of
// a closed window dropped once its upload has ended.

#include "shell/ProjectSharing.h"

#include "app/NRDocumentWindowController.h"

#include "preview/PreviewControllerSupport.h"

#include "platform/appkit/Application.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "platform/dispatch/Timer.h"

#include <gtest/gtest.h>

namespace {

using namespace previewtest;

struct RecordingNotifications : app::UserNotificationCenter {
    std::vector<app::UserNotification> delivered;
    void deliverNotification(const app::UserNotification& notification) override { delivered.push_back(notification); }
};

bool showsText(appkit::View* view, const std::string& text)
{
    if (!view)
        return false;
    if (auto* field = dynamic_cast<appkit::TextField*>(view); field && field->stringValue() == text)
        return true;
    for (const auto& subview : view->subviews())
        if (showsText(subview.get(), text))
            return true;
    return false;
}

// Answers every modal alert with its first button, noting whether it said `message`.
struct ModalAnswerer {
    explicit ModalAnswerer(std::string expected) : message(std::move(expected))
    {
        timer = dispatch::Timer::scheduled(dispatch::Seconds(0.02), true, [this](dispatch::Timer&) {
            appkit::Window* window = appkit::Application::shared().modalWindow();
            if (!window)
                return;
            ++answered;
            if (showsText(window->contentView(), this->message))
                ++matching;
            appkit::Application::shared().stopModalWithCode(appkit::ModalResponse::FirstButton);
        });
    }
    ~ModalAnswerer() { timer->invalidate(); }
    std::string message;
    int answered = 0;
    int matching = 0;
    std::shared_ptr<dispatch::Timer> timer;
};

std::shared_ptr<app::NRDocumentWindowController> openShared(const ScratchFolder& scratch, const std::string& name,
                                                           const std::shared_ptr<FakeServer>& server)
{
    fs::path project = scratch / name;
    app::NRDocument maker;
    EXPECT_TRUE(maker.createProjectAtPath(project, std::string("layer = new Layer\n")));
    auto document = std::make_shared<app::NRDocument>();
    document->server = server;
    EXPECT_TRUE(document->readFromURL(project));
    app::DocumentPaneFactory noPanes;
    app::DocumentEnvironment environment;
    environment.server = server;
    environment.panes = &noPanes;
    auto controller = app::NRDocumentWindowController::make(environment, document);
    // Shared before: no confirmation is asked.
    document->config().setValue(app::SharedPrototype, 1);
    return controller;
}

TEST(ProjectSharing, TheShareButtonWaitsForTheUploadAndEachProjectKeepsOneSharingObject)
{
    ScratchFolder scratch;
    auto server = std::make_shared<FakeServer>();
    auto notifications = std::make_shared<RecordingNotifications>();
    shell::ProjectSharing sharing(notifications);
    auto controller = openShared(scratch, "demo.vorlen", server);
    appkit::Control* button = controller->toolbar().item("toolbarShare:");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(sharing.sharingFor(*controller), nullptr);

    ModalAnswerer answerer("Upload Failed");
    sharing.share(*controller);
    app::NRDocumentSharing* first = sharing.sharingFor(*controller);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->isUploading());
    EXPECT_FALSE(button->isEnabled());
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !first->isUploading(); }, 60s));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(answerer.answered, 1);
    EXPECT_EQ(answerer.matching, 1);
    EXPECT_TRUE(notifications->delivered.empty());

    // The project keeps its sharing object.
    sharing.share(*controller);
    EXPECT_EQ(sharing.sharingFor(*controller), first);
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !first->isUploading(); }, 60s));
    EXPECT_EQ(answerer.answered, 2);

    // Once its window has closed, the next share elsewhere lets it go.
    controller->window().closeNow();
    auto other = openShared(scratch, "other.vorlen", server);
    sharing.share(*other);
    EXPECT_EQ(sharing.sharingFor(*controller), nullptr);
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !sharing.sharingFor(*other)->isUploading(); }, 60s));
    other->window().closeNow();
}

} // namespace
