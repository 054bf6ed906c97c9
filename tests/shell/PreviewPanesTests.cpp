// The project window with the real layer panel and preview as its factory makes them (on the
// scripted web engine of the headless host): made after the editor, the panel before the preview,
// each in its container and linked to the other; the window's questions answered by the preview.

#include "shell/PreviewPanes.h"

#include "app/NRDocumentWindowController.h"
#include "preview/NRServerLogWindowController.h"
#include "preview/QKDeviceManager.h"

#include "preview/PreviewControllerSupport.h"

#include "platform/appkit/FileDrop.h"
#include "platform/appkit/MenuPopUp.h"
#include "platform/appkit/Window.h"

#include <gtest/gtest.h>

namespace {

using namespace previewtest;

struct WindowFixture {
    ScratchFolder scratch;
    app::DocumentPaneFactory panes;
    std::shared_ptr<FakeEditorPane> editor = std::make_shared<FakeEditorPane>();
    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    std::vector<std::string> made;

    WindowFixture()
    {
        panes.registerEditor([this](app::NRDocument&) {
            made.push_back("editor");
            return editor;
        });
        shell::registerPreviewPanes(panes);
    }

    std::shared_ptr<app::NRDocumentWindowController> open()
    {
        fs::path project = scratch / "Proj.vorlen";
        app::NRDocument maker;
        EXPECT_TRUE(maker.createProjectAtPath(project, std::string("layer = new Layer\n")));
        auto document = std::make_shared<app::NRDocument>();
        document->server = server;
        EXPECT_TRUE(document->readFromURL(project));
        app::DocumentEnvironment environment;
        environment.server = server;
        environment.panes = &panes;
        auto controller = app::NRDocumentWindowController::make(environment, document);
        EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return document->serverLocalUrl().has_value(); }, 60s));
        return controller;
    }
};

TEST(PreviewPanes, TheFactoryMakesTheRealPreviewThenTheRealPanelAfterTheEditor)
{
    WindowFixture fixture;
    auto controller = fixture.open();
    EXPECT_EQ(fixture.made, (std::vector<std::string> { "editor" }));

    auto panel = std::dynamic_pointer_cast<shell::LayerPanelPane>(controller->layerPanelViewController());
    auto preview = std::dynamic_pointer_cast<shell::PreviewPane>(controller->vorlenViewController());
    ASSERT_TRUE(panel);
    ASSERT_TRUE(preview);
    EXPECT_EQ(controller->document().vorlenViewController, preview);

    // Each pane fills its container.
    ASSERT_EQ(controller->codeEditRightView().subviews().size(), 1u);
    EXPECT_EQ(controller->codeEditRightView().subviews()[0], panel->view());
    ASSERT_EQ(controller->mainRightView().subviews().size(), 1u);
    EXPECT_EQ(controller->mainRightView().subviews()[0], preview->view());
    EXPECT_EQ(preview->view()->frame(), controller->mainRightView().bounds());
    EXPECT_EQ(panel->view()->frame(), controller->codeEditRightView().bounds());

    // The preview found the editor's compile pipeline, made before it, and was given the panel,
    // made after it; the panel routes its messages to it.
    EXPECT_EQ(preview->transpiler(), fixture.editor->compiler);
    EXPECT_EQ(preview->layerPanelViewController(), panel->controller());
    EXPECT_EQ(panel->controller()->vorlenViewController, static_cast<preview::NRVorlenViewController*>(preview.get()));

    // The preview loads the project's page from the server.
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return preview->useHTTPServerLoading() && !preview->webViewController().webView()->uri().empty(); }, 60s));
    EXPECT_TRUE(preview->webViewController().webView()->uri().starts_with("http://127.0.0.1:9/"));

    // A panel that outlives its window's preview routes nothing to it.
    std::shared_ptr<preview::NRLayerPanelViewController> heldPanel = panel->controller();
    controller->window().closeNow();
    preview.reset();
    panel.reset();
    controller.reset();
    testsupport::drainMainQueue();
    EXPECT_EQ(heldPanel->vorlenViewController, nullptr);
}

TEST(PreviewPanes, ThePreviewAnswersTheWindowsDeviceAndLogQuestions)
{
    WindowFixture fixture;
    auto controller = fixture.open();
    auto preview = std::dynamic_pointer_cast<shell::PreviewPane>(controller->vorlenViewController());
    ASSERT_TRUE(preview);
    app::DocumentPreviewPane& pane = *preview;

    // The hand question follows the device catalogue.
    for (const char* device : { "apple-iphone-6s-silver", "apple-ipad-air-2-silver", "fullscreen", "no-such-device" })
        EXPECT_EQ(pane.deviceSupportsHand(device), preview::QKDeviceManager::sharedInstance().deviceSupportsHand(device)) << device;

    // The toolbar's device button pops up the device menu at the point it gives, in the window.
    struct PopUp {
        std::shared_ptr<appkit::Menu> menu;
        int item = -1;
        graphics::Point location;
        appkit::View* view = nullptr;
    } popUp;
    appkit::setMenuPopUpPresenter([&](std::shared_ptr<appkit::Menu> menu, int item, graphics::Point location, appkit::View& view) {
        popUp = { menu, item, location, &view };
    });
    pane.showDeviceMenu(40, 500);
    appkit::setMenuPopUpPresenter(nullptr);
    EXPECT_EQ(popUp.menu, preview->deviceSettingsMenuController().deviceMenu());
    EXPECT_FALSE(popUp.menu->items().empty());
    EXPECT_EQ(popUp.item, 0);
    EXPECT_EQ(popUp.location, (graphics::Point { 40, 500 }));
    EXPECT_EQ(popUp.view, controller->window().contentView());

    // CoffeeScript evaluated in the page answers once.
    int answers = 0;
    pane.evaluateCoffeeScript("1 + 1", [&](const foundation::Json&, const std::optional<std::string>&) { ++answers; });
    EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return answers == 1; }, 60s));

    // The server log is the application's one log window.
    pane.showServerLogWindow();
    auto log = preview::NRServerLogWindowController::sharedInstance();
    ASSERT_NE(log->window(), nullptr);
    EXPECT_TRUE(log->window()->isVisible());
    log->window()->close();
    controller->window().closeNow();
}

// The window's drop target lies over its whole content, on top, and is the window's target for
// dragged files: an image dropped there is copied into the project and used in the program.
TEST(PreviewPanes, FilesDroppedOnTheWindowReachThePreview)
{
    WindowFixture fixture;
    auto controller = fixture.open();
    const std::shared_ptr<appkit::View>& dropView = controller->dragDropView();
    ASSERT_TRUE(dropView);
    appkit::View* content = controller->window().contentView();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->subviews().back(), dropView);
    EXPECT_EQ(dropView->frame(), content->bounds());
    EXPECT_EQ(dropView->hitTest(graphics::Point { 10, 10 }), nullptr);
    std::shared_ptr<appkit::FileDropTarget> target = controller->window().fileDropTarget();
    ASSERT_TRUE(target);

    const fs::path image = fixture.scratch / "Logo.PNG";
    // Not a picture that loads: it is copied and used all the same, at 0 by 0.
    writeText(image, "not really a picture");
    EXPECT_EQ(target->draggingEntered({ image }, appkit::DragOperationGeneric | appkit::DragOperationCopy), appkit::DragOperationCopy);
    EXPECT_TRUE(target->performDragOperation({ image }));
    target->draggingEnded();
    EXPECT_TRUE(fs::exists(controller->document().projectPath() / "images" / "Logo.PNG"));
    ASSERT_EQ(fixture.editor->snippets.size(), 1u);
    EXPECT_EQ(fixture.editor->snippets[0].name, "DropImage");
    EXPECT_EQ(fixture.editor->snippets[0].context["imageName"], "Logo.PNG");
    controller->window().closeNow();
}

} // namespace
