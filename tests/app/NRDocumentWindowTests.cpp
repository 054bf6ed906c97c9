// The project window on the headless host: its containers and the order the panes are made in,
// the split rules applied on window resizes and divider drags, the close that asks about unsaved
// changes (a cancelled close keeps the backups running), the untitled project's folder removed
// once nothing uses it, the toolbar's actions, the progress sheet of Update Vorlen and the alert
// that tells of work kept in a backup.

#include "app/NRDocumentController.h"
#include "app/NRDocumentWindowController.h"

#include "DocumentFakes.h"
#include "support/Waiting.h"

#include "platform/appkit/Animation.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/FilePanel.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/ProgressIndicator.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

namespace {

using namespace apptest;
using foundation::Json;
using namespace std::chrono_literals;

// Notes each request instead of opening anything, in the order it came, so tests can compare whole
// lists and an unwanted extra request fails them too. The addresses are whatever the test has put
// in the field at the time of the call, which lets one window see them change.
struct RecordingPlatform : app::ApplicationPlatform {
    std::vector<std::string> urls;
    std::vector<fs::path> files, revealed, folders;
    std::vector<std::string> addresses;
    void openURL(const std::string& url, bool) override { urls.push_back(url); }
    void openFile(const fs::path& file) override { files.push_back(file); }
    void revealFile(const fs::path& file) override { revealed.push_back(file); }
    void openFolder(const fs::path& folder) override { folders.push_back(folder); }
    std::vector<std::string> interfaceAddresses() const override { return addresses; }
};

// A preview whose page gives the answer or the error the test has set, and which claims a hand for
// every device so that the hand button has something to do.
struct HandPreview : FakePreview {
    Json answer;
    std::optional<std::string> error;
    int orientationChanges = 0;
    bool deviceSupportsHand(const std::string&) const override { return true; }
    void evaluateCoffeeScript(const std::string& source, std::function<void(const Json&, const std::optional<std::string>&)> done) override
    {
        EXPECT_EQ(source, "Vorlen.Device.nextHand()");
        // The reply comes later on the main queue, as a page's would, so a test has to drain that
        // queue before it looks at the settings. Answer and error are copied now: changing the
        // fields afterwards does not alter a reply already on its way.
        dispatch::mainQueue().async([done, a = answer, e = error] { done(a, e); });
    }
    void orientationChanged() override { ++orientationChanges; }
};

// Holds what a window is opened with. The environment it hands out carries plain pointers to panes
// and defaults, and a plug-in path function that captures this, so the fixture has to outlive its
// controllers: tests declare it first, and register their pane factories before they call open().
struct WindowFixture {
    app::DocumentPaneFactory panes;
    std::shared_ptr<RecordingPlatform> platform = std::make_shared<RecordingPlatform>();
    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    ScratchFolder scratch;
    // The help web site; none by default.
    std::string helpSite;
    // Declared after scratch because members are initialised in that order and the file's path is
    // built from the folder.
    foundation::UserDefaults defaults { scratch / "defaults.json" };

    app::DocumentEnvironment environment()
    {
        app::DocumentEnvironment env;
        if (!helpSite.empty())
            env.helpPageURL = [site = helpSite](const std::string& path) { return site + path; };
        env.server = server;
        env.platform = platform;
        env.panes = &panes;
        env.pluginsPath = [this] { return scratch / "plugins"; };
        env.bundle = foundation::Bundle(scratch / "resources");
        env.defaults = &defaults;
        return env;
    }
    // The default argument is evaluated on each call, so every open() without a document gets a
    // new untitled project. The main queue is drained before returning, so that work queued during
    // set-up is done when the test starts to check.
    std::shared_ptr<app::NRDocumentWindowController> open(std::shared_ptr<app::NRDocument> document = std::make_shared<app::NRDocument>())
    {
        auto controller = app::NRDocumentWindowController::make(environment(), std::move(document));
        EXPECT_TRUE(testsupport::drainMainQueue());
        return controller;
    }
    // The document is read before any window exists to pass the environment on, so the server is
    // set on it by hand first. The name becomes the project folder's name under scratch, and the
    // tests find it again in the links.
    std::shared_ptr<app::NRDocumentWindowController> openSaved(const std::string& name = "demo.vorlen")
    {
        auto document = std::make_shared<app::NRDocument>();
        document->server = server;
        EXPECT_TRUE(document->readFromURL(makeProject(scratch / name)));
        return open(document);
    }
};

// Searches depth first, the view itself before its subviews, and returns the first button whose
// title matches exactly. A null view or no match gives null, so callers can pass a content view
// unchecked and assert on the result.
appkit::Button* findButton(appkit::View* view, const std::string& title)
{
    if (!view)
        return nullptr;
    if (auto* button = dynamic_cast<appkit::Button*>(view); button && button->title() == title)
        return button;
    for (const auto& subview : view->subviews()) {
        if (auto* found = findButton(subview.get(), title))
            return found;
    }
    return nullptr;
}

// The same depth-first search by type instead of title. The dynamic_cast accepts classes derived
// from ViewType as well.
template <typename ViewType>
ViewType* findView(appkit::View* view)
{
    if (!view)
        return nullptr;
    if (auto* found = dynamic_cast<ViewType*>(view))
        return found;
    for (const auto& subview : view->subviews()) {
        if (auto* found = findView<ViewType>(subview.get()))
            return found;
    }
    return nullptr;
}

// Clicks the button with this title in the sheet now attached to the window. A failed ASSERT
// returns from this helper only: the test is marked as failed but carries on after the call.
void answerSheet(app::NRDocumentWindowController& controller, const std::string& title)
{
    appkit::Window* sheet = controller.window().attachedSheet();
    ASSERT_NE(sheet, nullptr);
    appkit::Button* button = findButton(sheet->contentView(), title);
    ASSERT_NE(button, nullptr) << title;
    button->performClick();
}

TEST(NRDocumentWindow, PanesAreMadeEditorFirstAndEmptyContainersHoldPlaceholders)
{
    WindowFixture fixture;
    std::vector<std::string> order;
    auto editor = std::make_shared<FakeEditor>();
    // The factories are registered before the window is opened, because it asks for its panes
    // while it is set up; each one notes its turn in order.
    fixture.panes.registerEditor([&](app::NRDocument& document) {
        order.push_back("editor");
        return editor;
    });
    fixture.panes.registerPreview([&](app::NRDocument& document) {
        order.push_back("preview");
        // The preview reaches the editor while it sets up.
        EXPECT_EQ(document.codeEditViewController, editor);
        return std::make_shared<FakePreview>();
    });
    auto controller = fixture.open();
    EXPECT_EQ(order, (std::vector<std::string> { "editor", "preview" }));
    // No layer panel is registered here, so codeEditRightView has to be filled by a placeholder.
    // Each container must hold exactly one subview that covers its bounds, whether that is a pane
    // or a placeholder.
    for (appkit::View* container : { &controller->codeEditLeftView(), &controller->codeEditRightView(), &controller->mainRightView() }) {
        ASSERT_EQ(container->subviews().size(), 1u);
        EXPECT_EQ(container->subviews()[0]->frame(), container->bounds());
    }
    // The untitled project exists three levels below the temporary folder and is in the editor.
    const fs::path& project = controller->document().temporaryPath();
    EXPECT_EQ(project.parent_path().parent_path().parent_path(), fs::temp_directory_path());
    EXPECT_EQ(editor->utf8(), readText(project / "app.coffee"));
    // Comparing the whole list also shows that the untitled project was mounted once and not again
    // while the panes were made.
    EXPECT_EQ(fixture.server->mounts, (std::vector<fs::path> { project }));
    controller->window().closeNow();
}

TEST(NRDocumentWindow, TheLayerPanelIsMadeAfterThePreviewAndFindsItInTheDocument)
{
    WindowFixture fixture;
    std::vector<std::string> order;
    // Made outside its factory so that the panel's factory can compare the document's pointer with
    // this very object, and not just see that some preview is there.
    auto preview = std::make_shared<FakePreview>();
    fixture.panes.registerPreview([&](app::NRDocument&) {
        order.push_back("preview");
        return preview;
    });
    fixture.panes.registerLayerPanel([&](app::NRDocument& document) {
        order.push_back("panel");
        // The panel's page runs in the process of the preview's page, which it finds here.
        EXPECT_EQ(document.vorlenViewController, preview);
        return std::make_shared<app::DocumentLayerPanelPane>();
    });
    auto controller = fixture.open();
    EXPECT_EQ(order, (std::vector<std::string> { "preview", "panel" }));
    controller->window().closeNow();
}

TEST(NRDocumentWindow, WindowResizesFollowTheSplitRules)
{
    WindowFixture fixture;
    auto controller = fixture.open();
    app::NRDocumentWindow& window = controller->window();
    auto& left = controller->mainLeftView();
    auto& editor = controller->codeEditLeftView();
    auto& panel = controller->codeEditRightView();
    auto& preview = controller->mainRightView();
    // The starting layout that the table counts from: the window is 1200 wide, the editor has 520,
    // the layer panel 200 and the preview the remaining 480.
    ASSERT_EQ(left.frame().width(), 720);
    ASSERT_EQ(editor.frame().width(), 520);

    // Each row starts from the layout the row before left behind, so rows cannot be reordered or
    // removed alone. For example 1230 to 1000 is 230 less: the left side gives 115, from 735 to
    // 620, and the editor gives the same 115, from 535 to 420. The layer panel keeps its 200 in
    // every row.
    struct Step {
        double windowWidth;
        double left;
        double editor;
    } steps[] = {
        { 1210, 725, 525 },  // +10: half each side, the editor takes the left side's share
        { 1215, 727, 527 },  // +5 (odd): 2 to the left...
        { 1220, 730, 530 },  // ...then 3
        { 1231, 735, 535 },  // 1231 is set as 1230: +10
        { 1000, 620, 420 },  // shrinking with both sides above their minimums
        { 900, 570, 370 },
        { 800, 520, 320 },   // both above their minimums before: both narrow, past them
        { 760, 520, 320 },   // the left side at 540 or less: only the preview narrows
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.windowWidth);
        // Only the width is changed in a copy of the current frame, so origin and height stay as
        // they were and no other rule comes into play.
        graphics::Rect frame = window.frame();
        frame.size.width = step.windowWidth;
        window.setFrame(frame);
        // The window keeps its width even, so it can differ from the one asked for. The preview's
        // expected width is therefore taken from the window's real frame: for 1231 it is 1230 -
        // 735 = 495.
        EXPECT_EQ(int(window.frame().width()) % 2, 0);
        EXPECT_EQ(left.frame().width(), step.left);
        EXPECT_EQ(editor.frame().width(), step.editor);
        EXPECT_EQ(panel.frame().width(), step.left - step.editor);
        EXPECT_EQ(preview.frame().minX(), step.left);
        EXPECT_EQ(preview.frame().width(), window.frame().width() - step.left);
    }
    // From a wide left side the preview narrows to 200 and below, then only the left side
    // narrows: the editor while wider than 340, then the layer panel.
    graphics::Rect frame = window.frame();
    // At 1400 the dividers are put at 1180 and 980, which leaves 220 for the preview and 200 for
    // the layer panel. Going to 1360 takes 20 from each side and brings the preview exactly to
    // 200.
    frame.size.width = 1400;
    window.setFrame(frame);
    controller->splitView().setSplitPosition(1180);
    controller->codeEditSplitView().setSplitPosition(980);
    frame.size.width = 1360;
    window.setFrame(frame);
    EXPECT_EQ(preview.frame().width(), 200);
    EXPECT_EQ(left.frame().width(), 1160);
    // The preview is already at 200, so all 360 points come off the left side, 1160 to 800. The
    // editor is far above 340 and takes the whole loss, 960 to 600, which leaves the panel at 200.
    frame.size.width = 1000;
    window.setFrame(frame);
    EXPECT_EQ(preview.frame().width(), 200);
    EXPECT_EQ(left.frame().width(), 800);
    EXPECT_EQ(editor.frame().width(), 600);
    EXPECT_EQ(panel.frame().width(), 200);
    controller->window().closeNow();
}

TEST(NRDocumentWindow, DividerDragsSnapAndCloseTheLayerPanel)
{
    WindowFixture fixture;
    auto controller = fixture.open();
    app::NRDocumentWindow& window = controller->window();
    auto& split = controller->codeEditSplitView();
    // Plays one complete drag through the window's own event handling. The positions are given in
    // the split view's coordinates, where the divider's position is measured, and converted to
    // window coordinates for the events.
    auto drag = [&](app::NRSplitView& view, double fromX, double toX) {
        graphics::Point from = view.convertPointToView({ fromX, 100 }, nullptr);
        graphics::Point to = view.convertPointToView({ toX, 100 }, nullptr);
        appkit::Event down;
        down.type = appkit::EventType::LeftMouseDown;
        down.locationInWindow = from;
        down.window = &window;
        window.sendEvent(down);
        // Each event is a copy of the one before, so the window carries over and the button is
        // released exactly where the drag ended.
        appkit::Event dragged = down;
        dragged.type = appkit::EventType::LeftMouseDragged;
        dragged.locationInWindow = to;
        window.sendEvent(dragged);
        appkit::Event up = dragged;
        up.type = appkit::EventType::LeftMouseUp;
        window.sendEvent(up);
    };
    // Grabbed 2 points right of the 0-thick divider, dropped within 100 of the edge: snaps to 100.
    drag(split, 522, 650.5);
    // The edge is at 720. With the 2 points of the grab taken off, the drop is at 648.5, which is
    // 71.5 from the edge: under 100 but over 50, so the panel snaps to 100 wide and stays open.
    EXPECT_EQ(split.splitPosition(), 620);
    // Within 50 of the edge: the panel closes.
    drag(split, 620, 690);
    // 690 is only 30 from the edge, so the divider goes all the way to 720 and the panel has no
    // width left.
    EXPECT_EQ(split.splitPosition(), 720);
    // Far from the edge a position is floored, and never below the editor's minimum.
    drag(split, 719, 449.7);
    // The divider was grabbed 1 point to its left, at 719 for 720, and that distance is kept
    // during the drag: 449.7 + 1 = 450.7, floored to 450.
    EXPECT_EQ(split.splitPosition(), 450);
    drag(split, 450, 100);
    EXPECT_EQ(split.splitPosition(), 340);
    // The main divider keeps the left side at 540 or more and the preview at 200 or more.
    auto& main = controller->splitView();
    drag(main, 720, 300);
    EXPECT_EQ(main.splitPosition(), 540);
    drag(main, 540, 1190);
    // The window is 1200 wide, so a preview of at least 200 stops the divider at 1000 although the
    // mouse went on to 1190.
    EXPECT_EQ(main.splitPosition(), 1000);
    controller->window().closeNow();
}

TEST(NRDocumentWindow, CancellingTheSaveQuestionKeepsTheProjectRunning)
{
    WindowFixture fixture;
    auto controller = fixture.openSaved();
    app::NRDocument& document = controller->document();
    ASSERT_TRUE(document.isBackupTimerRunning());
    // Without an edit there would be nothing to ask about, and close() would go through without a
    // sheet.
    document.noteEdited();
    int closed = 0;
    controller->didClose = [&](app::NRDocumentWindowController&) { ++closed; };

    controller->window().close();
    ASSERT_NE(controller->window().attachedSheet(), nullptr);
    answerSheet(*controller, "Cancel");
    // Cancel must leave everything as it was before close(): no didClose call, the backup timer
    // still running and the controller not closed. A timer stopped as soon as the question was
    // asked would leave the edited project without backups.
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(document.isBackupTimerRunning());
    EXPECT_FALSE(controller->isClosed());

    // The question has to come again on the second close, as the cancelled one settled nothing.
    // The document can still be read after didClose because the test holds the controller.
    controller->window().close();
    answerSheet(*controller, "Don't Save");
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(document.isBackupTimerRunning());
}

TEST(NRDocumentWindow, UntitledProjectFolderIsRemovedOnceNoSavePanelUsesIt)
{
    WindowFixture fixture;
    // A save panel that stays open until the test answers it.
    appkit::FilePanelCompletion pending;
    // The presenter only stores the completion and returns no session, so from the document's side
    // the panel stays open for as long as pending is set.
    appkit::setFilePanelPresenter([&](appkit::Window*, const appkit::FilePanelOptions&, appkit::FilePanelHooks, appkit::FilePanelCompletion done) {
        pending = std::move(done);
        return std::shared_ptr<appkit::FilePanelSession>();
    });
    auto controller = fixture.open();
    // The project lies three levels below the temporary folder, so two parents up is the topmost
    // folder made for it. Checking that one shows that the whole tree goes and no empty parent is
    // left.
    fs::path top = controller->document().temporaryPath().parent_path().parent_path();
    ASSERT_TRUE(fs::exists(top));
    controller->document().saveDocument();
    ASSERT_TRUE(pending);
    controller->window().closeNow();
    EXPECT_TRUE(fs::exists(top)); // the panel still copies from it
    // The exchange empties pending and calls the old completion with no chosen file, as a
    // dismissed panel does. The completion is destroyed at the end of this statement, so nothing
    // it holds can keep the folder in use when the next line checks.
    std::exchange(pending, nullptr)(std::nullopt);
    EXPECT_FALSE(fs::exists(top));

    // An untitled project without edits and without a panel has nothing to wait for: close() asks
    // no question and the folder is gone when it returns.
    auto unedited = fixture.open();
    fs::path second = unedited->document().temporaryPath().parent_path().parent_path();
    unedited->window().close();
    EXPECT_TRUE(unedited->isClosed());
    EXPECT_FALSE(fs::exists(second));
    // The presenter captures the local pending by reference, so it is taken out before the test
    // ends and that variable goes away.
    appkit::setFilePanelPresenter(nullptr);
}

TEST(NRDocumentWindow, CopyLinkUsesTheFirstInterfaceAddress)
{
    WindowFixture fixture;
    fixture.platform->addresses = { "", "192.168.7.20", "10.0.0.3" };
    auto controller = fixture.openSaved();
    ASSERT_TRUE(controller->document().serverLocalUrl().has_value());
    controller->toolbarMirrorAction(4);
    EXPECT_EQ(appkit::Pasteboard::general().string(), "http://192.168.7.20:9/demo.vorlen");
    // With no address to put in, the link keeps the loopback host. The list is read again on each
    // copy, so the open window follows the change.
    fixture.platform->addresses = {};
    controller->toolbarMirrorAction(4);
    EXPECT_EQ(appkit::Pasteboard::general().string(), "http://127.0.0.1:9/demo.vorlen");
    // Opening in the browser uses the loopback address, since that browser runs on this machine;
    // only the copied link is meant for other devices.
    controller->toolbarMirrorAction(3);
    EXPECT_EQ(fixture.platform->urls, (std::vector<std::string> { "http://127.0.0.1:9/demo.vorlen" }));

    appkit::Menu menu;
    controller->buildMirrorMenu(menu);
    // Separators count as items here. The one at index 3 shifts what follows, so the browser and
    // link items are at 4 and 5 while the actions called above take the tags 3 and 4.
    ASSERT_EQ(menu.numberOfItems(), 9);
    EXPECT_EQ(menu.itemAtIndex(4)->title(), "Open in Browser");
    EXPECT_EQ(menu.itemAtIndex(5)->title(), "Copy Link");
    EXPECT_TRUE(menu.itemAtIndex(3)->isSeparatorItem());
    controller->window().closeNow();

    // Only the host is replaced: a project whose folder name holds the loopback digits keeps them.
    fixture.platform->addresses = { "192.168.7.20" };
    auto named = fixture.openSaved("127.0.0.1.vorlen");
    ASSERT_TRUE(named->document().serverLocalUrl().has_value());
    named->toolbarMirrorAction(4);
    EXPECT_EQ(appkit::Pasteboard::general().string(), "http://192.168.7.20:9/127.0.0.1.vorlen");
    named->window().closeNow();
}

// The viewer apps' pages and the page about mirroring are on the help web site: without one the
// items are disabled and open nothing.
TEST(NRDocumentWindow, MirrorMenuHelpItemsNeedAHelpSite)
{
    // Both passes check the same menu, once without a help site and once with one, each with a
    // fixture of its own so that the recorded URLs start empty.
    for (const std::string site : { "", "https://help.example" }) {
        WindowFixture fixture;
        fixture.helpSite = site;
        auto controller = fixture.openSaved();
        appkit::Menu menu;
        controller->buildMirrorMenu(menu);
        for (int index = 0; index < menu.numberOfItems(); ++index) {
            appkit::MenuItem* item = menu.itemAtIndex(index);
            if (item->isSeparatorItem())
                continue;
            // An empty page name marks an item that does not lead to the help site. Such items
            // stay enabled in both passes; the others are enabled only when there is a site.
            const bool onHelpSite = !app::NRDocumentWindowController::mirrorHelpPage(item->tag()).empty();
            EXPECT_EQ(item->isEnabled(), !onHelpSite || !site.empty()) << item->title() << " with site \"" << site << "\"";
        }
        // The actions are called directly, past the disabled items, so without a site the action
        // itself has to open nothing. The order of the tags gives the order of the expected pages:
        // Android, iPhone, iPad, then the page about mirroring.
        for (int tag : { 0, 1, 2, 5 })
            controller->toolbarMirrorAction(tag);
        const std::vector<std::string> expected = site.empty() ? std::vector<std::string> {}
                                                               : std::vector<std::string> { site + "/mirror/android", site + "/mirror/iphone",
                                                                                            site + "/mirror/ipad", site + "/mirror" };
        EXPECT_EQ(fixture.platform->urls, expected);
        controller->window().closeNow();
    }
}

TEST(NRDocumentWindow, ModuleAndImageLinksOpenOnlyFilesInsideTheirFolders)
{
    WindowFixture fixture;
    auto controller = fixture.openSaved();
    fs::path project = controller->document().projectPath();
    writeText(project / "modules" / "tools.coffee", "x = 1\n");
    writeText(project / "modules" / "lib" / "deep.js", "1;\n");
    writeText(project / "secret.js", "2;\n");
    writeText(project / "images" / "a.png", "png");
    // Two links with a name inside the modules folder and a target outside it: the first leaves
    // the project altogether, the second stays in the project but leaves modules. Both have to be
    // judged by where they lead.
    fs::create_symlink("/etc/passwd", project / "modules" / "passwd.js");
    fs::create_symlink(project / "secret.js", project / "modules" / "escape.js");

    // Module names come without an ending: "tools" finds the .coffee file and "lib/deep" the .js
    // file in a subfolder. An image is shown in its folder instead of being opened, so it ends up
    // in revealed.
    controller->openModule("tools");
    controller->openModule("lib/deep");
    controller->showImage("a.png");
    // The expected paths are resolved with canonical because the opened ones are, and the scratch
    // folder may itself be reached through a link.
    EXPECT_EQ(fixture.platform->files, (std::vector<fs::path> { fs::canonical(project / "modules" / "tools.coffee"),
                                                                fs::canonical(project / "modules" / "lib" / "deep.js") }));
    EXPECT_EQ(fixture.platform->revealed, (std::vector<fs::path> { fs::canonical(project / "images" / "a.png") }));

    // Names that must open nothing: a step up, the two links, an absolute path, a name with a null
    // character inside and one with no file. The length 7 keeps the null and the x in the string;
    // cut off at the null it would read "tools" and find a real module.
    for (const std::string& name : { std::string("../secret"), std::string("passwd"), std::string("escape"), project.string() + "/secret",
                                      std::string("tools\0x", 7), std::string("missing") }) {
        SCOPED_TRACE(name);
        controller->openModule(name);
        ASSERT_NE(controller->window().attachedSheet(), nullptr);
        // Each refusal puts up a sheet, which has to be answered before the next name so that the
        // next sheet found is a new one. The button opens the modules folder, which adds one entry
        // to folders.
        answerSheet(*controller, "Show Modules Folder");
    }
    controller->showImage("../secret.js");
    answerSheet(*controller, "OK");
    // The two files are those opened at the start, so no refused name has added one. The six
    // folder entries match the six names; the refused image has only an OK button and adds none.
    EXPECT_EQ(fixture.platform->files.size(), 2u);
    EXPECT_EQ(fixture.platform->folders, std::vector<fs::path>(6, project / "modules"));
    controller->window().closeNow();
}

TEST(NRDocumentWindow, PluginMenuListsBuiltInsThenTheUsersInReverse)
{
    WindowFixture fixture;
    // The files are written in the order b, a so that the expected a, b shows sorting by name and
    // not the order of creation. The .txt file has to be left out of the menu.
    writeText(fixture.scratch / "resources" / "ToolbarSnippets" / "b.coffee", "plugin.run = (c) -> c + 'b'");
    writeText(fixture.scratch / "resources" / "ToolbarSnippets" / "a.coffee", "a");
    writeText(fixture.scratch / "resources" / "ToolbarSnippets" / "notes.txt", "not a plug-in");
    struct PluginEditor : FakeEditor {
        std::vector<std::string> runs;
        void runPlugin(const std::string& source) override { runs.push_back(source); }
    };
    auto editor = std::make_shared<PluginEditor>();
    fixture.panes.registerEditor([&](app::NRDocument&) { return editor; });
    auto controller = fixture.open();

    // Builds a new menu on every call and writes separators as "---". The second call sees files
    // written while the window is open, so the folders have to be read each time the menu is made.
    auto titles = [&] {
        appkit::Menu menu;
        controller->toolbarSnippetMenu(menu);
        std::vector<std::string> result;
        for (int i = 0; i < menu.numberOfItems(); ++i)
            result.push_back(menu.itemAtIndex(i)->isSeparatorItem() ? "---" : menu.itemAtIndex(i)->title());
        return result;
    };
    EXPECT_EQ(titles(), (std::vector<std::string> { "a", "b", "---", "Show Snippets Folder\u2026" }));
    writeText(fixture.scratch / "plugins" / "x.coffee", "x");
    writeText(fixture.scratch / "plugins" / "y.coffee", "y");
    EXPECT_EQ(titles(), (std::vector<std::string> { "a", "b", "---", "y", "x", "---", "Show Snippets Folder\u2026" }));
    // The number is the position in the whole menu, with the separator counted: 0 is a, 1 is b, 2
    // the separator, 3 is y and 4 is x. The editor is given the text of the file, not its path.
    controller->toolbarSnippetAdd(1);
    controller->toolbarSnippetAdd(3);
    controller->toolbarSnippetAdd(2); // the separator runs nothing
    EXPECT_EQ(editor->runs, (std::vector<std::string> { "plugin.run = (c) -> c + 'b'", "y" }));
    controller->window().closeNow();
}

TEST(NRDocumentWindow, OrientationScaleAndHandReachTheSettings)
{
    WindowFixture fixture;
    auto preview = std::make_shared<HandPreview>();
    fixture.panes.registerPreview([&](app::NRDocument&) { return preview; });
    auto controller = fixture.openSaved();
    app::NRDocument& document = controller->document();

    // Each press switches between 0 and 90. The value is read back from the settings file straight
    // after the press, so it has to be written before the call returns.
    controller->orientationButtonPressed();
    EXPECT_EQ(Json::parse(readText(document.configPath()))["deviceOrientation"], 90);
    controller->orientationButtonPressed();
    EXPECT_EQ(Json::parse(readText(document.configPath()))["deviceOrientation"], 0);
    EXPECT_EQ(preview->orientationChanges, 2);

    // The scale pop-up has the nine entries, starts at "Fit", and follows the settings.
    app::NRPopUpMenuController* scale = controller->deviceScalePopupMenuController();
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->menuContents().size(), 9u);
    EXPECT_EQ(scale->popUpButton().titleOfSelectedItem(), "Fit");
    // Values set elsewhere show up in the pop-up: 1.5 selects "150%", and one that matches no
    // entry falls back to "Fit". In the other direction, choosing the entry at index 3 stores
    // 0.75.
    document.config().setValue("deviceScale", 1.5);
    EXPECT_EQ(scale->popUpButton().titleOfSelectedItem(), "150%");
    document.config().setValue("deviceScale", "whatever");
    EXPECT_EQ(scale->popUpButton().titleOfSelectedItem(), "Fit");
    scale->popUpButton().chooseItemAtIndex(3);
    EXPECT_EQ(document.config().values()["deviceScale"], 0.75);

    // The full-screen device disables the scale and the orientation; a phone enables the scale.
    document.config().setValue("deviceType", "fullscreen");
    EXPECT_FALSE(controller->toolbar().item("deviceScale")->isEnabled());
    EXPECT_FALSE(controller->validateAction("orientationButtonPressed:"));
    // Called directly although its validation has just failed: the action has to refuse by itself,
    // and the stored orientation stays 0.
    controller->orientationButtonPressed();
    EXPECT_EQ(Json::parse(readText(document.configPath()))["deviceOrientation"], 0);
    document.config().setValue("deviceType", "apple-iphone-6s-silver");
    EXPECT_TRUE(controller->toolbar().item("deviceScale")->isEnabled());
    EXPECT_FALSE(controller->validateAction("orientationButtonPressed:"));

    // The hand is stored only when the page answers a string.
    preview->answer = Json { { "hand", "left" } };
    controller->handButtonPressed();
    ASSERT_TRUE(testsupport::drainMainQueue());
    // An object is not a hand's name, so the setting must still equal its default. Where there is
    // no value or no default, both sides become a null Json and compare equal.
    EXPECT_EQ(document.config().value("selectedHand") ? *document.config().value("selectedHand") : Json(), document.config().defaults().value("selectedHand", Json()));
    preview->answer = "iphone-hand-2";
    controller->handButtonPressed();
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(Json::parse(readText(document.configPath()))["selectedHand"], "iphone-hand-2");
    // This time the answer is a usable string but comes with an error. The error wins, and the
    // hand stored before stays.
    preview->answer = "left";
    preview->error = "no hands";
    controller->handButtonPressed();
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(document.config().values()["selectedHand"], "iphone-hand-2");
    controller->window().closeNow();
}

TEST(NRDocumentWindow, UntitledProjectsSaveInsteadOfOpeningLinks)
{
    WindowFixture fixture;
    std::vector<app::SavePanelOptions> panels;
    appkit::setFilePanelPresenter([&](appkit::Window*, const appkit::FilePanelOptions& options, appkit::FilePanelHooks,
                                      appkit::FilePanelCompletion done) {
        app::SavePanelOptions shown;
        shown.proposedName = options.proposedName;
        panels.push_back(shown);
        // Answers each panel as dismissed, but from the main queue and not during the call, as a
        // real panel would. The test therefore drains the queue after each action, so that the
        // first panel is over before the second is asked for.
        dispatch::mainQueue().async([done] { done(std::nullopt); });
        return std::shared_ptr<appkit::FilePanelSession>();
    });
    auto controller = fixture.open();
    controller->actionTapped("tools", 0);
    ASSERT_TRUE(testsupport::drainMainQueue());
    controller->toolbarOpenUrl();
    ASSERT_TRUE(testsupport::drainMainQueue());
    // One save panel for the module link and one for opening the URL. Both were dismissed, so
    // neither action may go on to open its file or address.
    EXPECT_EQ(panels.size(), 2u);
    EXPECT_TRUE(fixture.platform->files.empty());
    EXPECT_TRUE(fixture.platform->urls.empty());
    controller->window().closeNow();
    appkit::setFilePanelPresenter(nullptr);
}

} // namespace

namespace {

TEST(NRDocumentWindowKeyStatus, BecomingKeyAndLosingItTellTheEditor)
{
    auto& center = foundation::NotificationCenter::defaultCenter();
    std::vector<std::string> posted;
    // Observes with a null sender, so posts from both windows are noted. The observers are
    // declared after posted and so are removed before it goes; the default centre is shared by the
    // whole process and would otherwise keep calling into it.
    foundation::ScopedObserver changed(center, center.addObserver(app::NRDocumentWindow::kKeyWindowChangedNotification, nullptr,
                                                                  [&](const foundation::Notification& n) { posted.push_back(n.name); }));
    foundation::ScopedObserver hide(center, center.addObserver(app::NRDocumentWindow::kHideActionsNotification, nullptr,
                                                               [&](const foundation::Notification& n) { posted.push_back(n.name); }));
    app::NRDocumentWindow first({ 0, 0, 800, 600 }, 0);
    app::NRDocumentWindow second({ 0, 0, 800, 600 }, appkit::WindowStyleBorderless);
    // The two windows are made with different style masks and both end up with 15: the document
    // window sets its own mask whatever it is given.
    EXPECT_EQ(first.styleMask(), 15u);
    EXPECT_EQ(second.styleMask(), 15u);
    first.makeKeyAndOrderFront();
    second.makeKeyAndOrderFront();
    // The first window becoming key posts one change. Moving the key status to the second adds a
    // request to hide the actions and then another change, in that order.
    EXPECT_EQ(posted, (std::vector<std::string> { "KeyWindowChangedNotification", "HideActionsNotification", "KeyWindowChangedNotification" }));
    second.closeNow();
    first.closeNow();
}

TEST(NRSplitViewAnimation, TheDividerMovesOverItsDurationThenCompletes)
{
    // Time for the animation moves only when the test advances this clock, so the halfway point
    // does not depend on how fast the machine is.
    auto clock = std::make_shared<appkit::ManualAnimationClock>();
    appkit::setAnimationClock(clock);
    auto split = std::make_shared<app::NRSplitView>(graphics::Rect { 0, 0, 1000, 500 });
    split->addSubview(std::make_shared<appkit::View>(graphics::Rect { 0, 0, 600, 500 }));
    split->addSubview(std::make_shared<appkit::View>(graphics::Rect { 600, 0, 400, 500 }));
    int completions = 0;
    split->animateSplitPosition(900, [&] { ++completions; });
    EXPECT_TRUE(split->isAnimatingSplitPosition());
    clock->advance(app::NRSplitView::kAnimationDuration / 2);
    // Advancing the clock moves nothing by itself. The main loop has to run past the length of one
    // frame so that the animation gets a step in which it reads the new time.
    ASSERT_TRUE(testsupport::runMainLoopPastDeadline(dispatch::Seconds(1.0 / 60)));
    // Only a position between start and end is required, not the midpoint 750, so the test does
    // not depend on the curve of the movement.
    EXPECT_GT(split->splitPosition(), 600);
    EXPECT_LT(split->splitPosition(), 900);
    EXPECT_EQ(completions, 0);
    // Together with the first half this is one and a half times the duration. The divider has to
    // stop at exactly 900 and not run past it, leaving 100 of the 1000 for the second view.
    clock->advance(app::NRSplitView::kAnimationDuration);
    ASSERT_TRUE(testsupport::runMainLoopPastDeadline(dispatch::Seconds(1.0 / 60)));
    EXPECT_EQ(split->splitPosition(), 900);
    EXPECT_EQ(split->lastSubview()->frame().width(), 100);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(split->isAnimatingSplitPosition());

    // Setting a position stops a running animation; its completion never runs.
    split->animateSplitPosition(500, [&] { ++completions; });
    split->setSplitPosition(700);
    // More time passes after the position was set by hand. An animation still alive would now move
    // the divider from 700 towards 500 or run its completion.
    clock->advance(1);
    ASSERT_TRUE(testsupport::runMainLoopPastDeadline(dispatch::Seconds(1.0 / 60)));
    EXPECT_EQ(split->splitPosition(), 700);
    EXPECT_EQ(completions, 1);
    // The clock was set for all animations, so it is taken out again before other tests run.
    appkit::setAnimationClock(nullptr);
}

// The window makes the project's import handler at set-up: results of its own sheet become a
// snippet through the editor, with the guard that keeps a repeated import to one line; results of
// another project's sheet change nothing.
TEST(NRDocumentWindow, ImportResultsOfItsOwnSheetReachTheEditor)
{
    // Notes the calls in order and shows nothing. Of the output path only the last folder name is
    // kept, as the scratch folder's path differs from run to run.
    struct ImportSheet : app::DocumentImportSheet {
        std::vector<std::string> calls;
        void setOutPath(const fs::path& folder) override { calls.push_back("setOutPath " + folder.filename().string()); }
        void setup() override { calls.push_back("setup"); }
        void beginSheet() override { calls.push_back("beginSheet"); }
        void importAgain() override { calls.push_back("importAgain"); }
        void close() override { calls.push_back("close"); }
    };
    struct SnippetEditor : FakeEditor {
        struct Insert {
            std::string name, guard;
            bool onTop;
        };
        std::vector<Insert> inserts;
        // Returning true tells the caller that the snippet went in; the name, guard and position
        // are kept for the checks below.
        bool insertSnippetNamed(const std::string& name, const Json&, const std::string& guard, bool onTop) override
        {
            inserts.push_back({ name, guard, onTop });
            return true;
        }
    };
    WindowFixture fixture;
    auto editor = std::make_shared<SnippetEditor>();
    fixture.panes.registerEditor([&](app::NRDocument&) { return editor; });
    auto sheet = std::make_shared<ImportSheet>();
    ImportSheet otherSheet;
    auto env = fixture.environment();
    env.makeImportSheet = [&](app::NRDocumentWindowController&) { return sheet; };
    auto document = std::make_shared<app::NRDocument>();
    document->server = fixture.server;
    ASSERT_TRUE(document->readFromURL(makeProject(fixture.scratch / "Home.vorlen")));
    // Made directly and not through fixture.open(), which would build a fresh environment without
    // the import sheet. The queue is drained here for the same reason as there.
    auto controller = app::NRDocumentWindowController::make(env, document);
    ASSERT_TRUE(testsupport::drainMainQueue());

    // The toolbar's Import button opens the sheet on the project's "imported" folder.
    auto* importButton = dynamic_cast<appkit::Button*>(controller->toolbar().item("toolbarImport:"));
    ASSERT_NE(importButton, nullptr);
    importButton->performClick();
    EXPECT_EQ(sheet->calls, (std::vector<std::string> { "setOutPath imported", "setup", "beginSheet" }));
    // The folder an import would have left behind, matching the result posted next: a document
    // called Home at scale 2.
    fs::create_directories(document->projectPath() / "imported" / "Home@2x");
    const Json result { { "docName", "Home.sketch" }, { "docPath", "/tmp/Home.sketch" }, { "identifier", "com.bohemiancoding.sketch3" },
                        { "scale", 2 }, { "info", "" } };
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The same notification with the same result, but from another sheet. The sender alone
    // decides, so nothing may reach the editor.
    center.post(app::NRImportViewControllerSuccess, otherSheet.notificationSender(), result);
    EXPECT_TRUE(editor->inserts.empty());
    center.post(app::NRImportViewControllerSuccess, sheet->notificationSender(), result);
    ASSERT_EQ(editor->inserts.size(), 1u);
    EXPECT_EQ(editor->inserts[0].name, "ImportSuccess");
    EXPECT_EQ(editor->inserts[0].guard, "ImportSuccessReplace");
    EXPECT_TRUE(editor->inserts[0].onTop);
    // The last call the sheet received: a successful import also closes it.
    EXPECT_EQ(sheet->calls.back(), "close");
    controller->window().closeNow();
}

} // namespace

TEST(NRDocumentWindow, UpdateVorlenRunsUnderAProgressSheetAndTellsAFailureInAnother)
{
    WindowFixture fixture;
    // The configured build server refuses every connection.
    fixture.defaults.setString("VorlenLibraryServerURL", "http://127.0.0.1:9");
    auto controller = fixture.openSaved();
    app::NRDocument& document = controller->document();
    // Kept for the comparison at the end: two failed updates must leave the project's library file
    // as it was.
    const std::string runtime = readText(document.projectPath() / "vorlen" / "vorlen.js");

    // Both passes use the same window and document. The second can start only because the first
    // ends with its alert answered and no update running.
    for (bool cancel : { false, true }) {
        SCOPED_TRACE(cancel ? "cancelled" : "waited for");
        controller->updateVorlenLibrary();
        ASSERT_TRUE(document.isUpdatingLibrary());
        appkit::Window* progress = controller->window().attachedSheet();
        ASSERT_NE(progress, nullptr);
        EXPECT_EQ(progress->title(), "Updating Vorlen");
        auto* bar = findView<appkit::ProgressIndicator>(progress->contentView());
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->isAnimating());
        // A second request while the first runs starts nothing.
        controller->updateVorlenLibrary();
        EXPECT_EQ(controller->window().attachedSheet(), progress);
        // Cancel takes away the sheet and its spinner, not the download, so the document still
        // counts as updating until the wait below is over.
        if (cancel) {
            answerSheet(*controller, "Cancel");
            EXPECT_EQ(controller->window().attachedSheet(), nullptr);
            EXPECT_FALSE(bar->isAnimating());
        }

        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !document.isUpdatingLibrary(); }, 60s));
        // The download still ran to its end after Cancel: either way the failure is told.
        appkit::Window* alert = controller->window().attachedSheet();
        ASSERT_NE(alert, nullptr);
        EXPECT_NE(alert, progress);
        answerSheet(*controller, "OK");
        EXPECT_EQ(controller->window().attachedSheet(), nullptr);
    }
    EXPECT_EQ(readText(document.projectPath() / "vorlen" / "vorlen.js"), runtime);
}

TEST(NRDocumentWindow, WorkKeptInABackupIsToldOnceAndItsButtonShowsTheFile)
{
    WindowFixture fixture;
    const fs::path project = makeProject(fixture.scratch / "Kept.vorlen");
    const fs::path backup = project / "vorlen" / "backups" / "backup-1.coffee";
    writeText(project / "app.coffee", "# saved\n");
    // The times are set after the texts because writing a file gives it the current time. The
    // project was last saved 100 seconds ago and the backup is from 30 seconds ago, so the backup
    // is the newer one and also holds a line the saved file lacks.
    fs::last_write_time(project / "app.coffee", fs::file_time_type::clock::now() - 100s);
    writeText(backup, "# saved\n# typed after\n");
    fs::last_write_time(backup, fs::file_time_type::clock::now() - 30s);

    auto open = [&] {
        auto document = std::make_shared<app::NRDocument>();
        document->server = fixture.server;
        EXPECT_TRUE(document->readFromURL(project));
        auto controller = fixture.open(document);
        // Runs the main loop for half a second beyond the drain in fixture.open(), so an alert
        // that comes a little later has its chance. The second opening needs this most: without
        // the wait, a missing sheet would prove nothing.
        EXPECT_TRUE(testsupport::runMainLoopPastDeadline(0.5s));
        return controller;
    };
    auto first = open();
    ASSERT_NE(first->window().attachedSheet(), nullptr);
    answerSheet(*first, "Show in File Manager");
    EXPECT_EQ(fixture.platform->revealed, std::vector<fs::path> { backup });
    first->window().close();

    // The project, the backup and the fixture's defaults are unchanged, so the same work is still
    // there to be told. That no sheet appears shows that the first telling was remembered beyond
    // its document and window.
    auto second = open();
    EXPECT_EQ(second->window().attachedSheet(), nullptr);
}
