// The drop view over a project window: which drags it accepts, the border above everything while a
// supported file hovers, and what a drop hands to the preview.

#include "PreviewControllerSupport.h"

#include "preview/NRVorlenDragDropView.h"

#include "platform/appkit/Window.h"
#include "platform/host/headless/HeadlessHost.h"

using namespace previewtest;
using preview::NRVorlenDragDropView;

namespace {

// Puts a drop view over the content of a 300 by 200 window and connects it to the base fixture's
// preview. The view is handed a plain pointer to that preview, so the preview has to outlive it,
// which decides the order in TearDown.
class DropViewFixture : public PreviewFixture {
protected:
    void SetUp() override
    {
        // The headless host goes in ahead of the base set-up and the window, because a window is
        // built on the host that is installed.
        host::headless::install();
        PreviewFixture::SetUp();
        window = std::make_unique<appkit::Window>(graphics::Rect { 0, 0, 300, 200 }, appkit::WindowStyleTitled);
        dropView = std::make_shared<NRVorlenDragDropView>(window->contentView()->bounds());
        dropView->setVorlenViewController(preview.get());
        window->contentView()->addSubview(dropView);
    }

    void TearDown() override
    {
        // Runs SetUp backwards: the view leaves its window and both are released while the preview
        // behind the view's pointer still exists.
        dropView->removeFromSuperview();
        dropView.reset();
        window.reset();
        PreviewFixture::TearDown();
    }

    std::unique_ptr<appkit::Window> window;
    std::shared_ptr<NRVorlenDragDropView> dropView;
};

} // namespace

TEST_F(DropViewFixture, AcceptsSupportedFilesFromSourcesThatLetItChoose)
{
    // Adding the view to the window was enough to make it the drop target. It covers the whole
    // content view, so it must stay out of hit testing and keyboard focus, or it would take clicks
    // and keys meant for the views beneath.
    ASSERT_EQ(window->fileDropTarget().get(), static_cast<appkit::FileDropTarget*>(dropView.get()));
    EXPECT_EQ(dropView->hitTest({ 10, 10 }), nullptr);
    EXPECT_FALSE(dropView->canBecomeKeyView());

    const uint32_t any = appkit::DragOperationCopy | appkit::DragOperationGeneric | appkit::DragOperationMove;
    struct Case {
        std::vector<fs::path> files;
        uint32_t mask;
        uint32_t answer;
        // Kept apart from the answer because the border follows from the files alone, while the
        // answer also depends on the source's mask.
        bool border;
    };
    // One supported file is enough: notes.txt with lib.coffee is accepted, notes.txt with
    // page.html is not.
    const Case cases[] = {
        { { "/tmp/a.png" }, any, appkit::DragOperationCopy, true },
        { { "/tmp/notes.txt", "/tmp/lib.coffee" }, any, appkit::DragOperationCopy, true },
        { { "/tmp/notes.txt", "/tmp/page.html" }, any, appkit::DragOperationNone, false },
        // A source that only moves or links is refused, though the border shows.
        { { "/tmp/a.mov" }, appkit::DragOperationMove | appkit::DragOperationLink, appkit::DragOperationNone, true },
        { {}, any, appkit::DragOperationNone, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dropView->draggingEntered(c.files, c.mask), c.answer);
        EXPECT_EQ(dropView->isShowingBorder(), c.border);
        dropView->draggingExited();
        EXPECT_FALSE(dropView->isShowingBorder());
        EXPECT_EQ(window->topOverlayView(), nullptr);
    }
}

TEST_F(DropViewFixture, TheBorderIsDrawnAlongTheEdgesWhileAFileHovers)
{
    const graphics::Color border { 0.69, 0.839, 1.0, 1.0 };
    // Sampled before the drag, so that a later match at this left-edge pixel can be put down to
    // the border.
    const graphics::Color edge = host::headless::pixelAt(*window, 1, 100);
    EXPECT_FALSE(edge.isClose(border, 0.05));
    // A source that offers just the generic operation still gets a copy as its answer.
    ASSERT_EQ(dropView->draggingEntered({ "/tmp/a.jpg" }, appkit::DragOperationGeneric), appkit::DragOperationCopy);
    EXPECT_TRUE(host::headless::pixelAt(*window, 1, 100).isClose(border, 0.05)) << host::headless::pixelAt(*window, 1, 100);
    EXPECT_TRUE(host::headless::pixelAt(*window, 150, 1).isClose(border, 0.05));
    EXPECT_FALSE(host::headless::pixelAt(*window, 150, 100).isClose(border, 0.05));
    dropView->draggingEnded();
    EXPECT_FALSE(host::headless::pixelAt(*window, 1, 100).isClose(border, 0.05));
}

TEST_F(DropViewFixture, ADropHandsEveryFileToThePreview)
{
    const fs::path module = scratch / "drop" / "helpers.js";
    writeText(module, "exports.z = 3;\n");
    ASSERT_TRUE(waitForLoad());
    ASSERT_EQ(dropView->draggingEntered({ module }, appkit::DragOperationGeneric), appkit::DragOperationCopy);
    EXPECT_TRUE(dropView->performDragOperation({ module }));
    dropView->draggingEnded();
    EXPECT_EQ(readText(project / "modules" / "helpers.js"), "exports.z = 3;\n");
    ASSERT_EQ(editor->snippets.size(), 1u);
    EXPECT_EQ(editor->snippets[0].name, "DropModule");
    EXPECT_FALSE(dropView->isShowingBorder());

    // Leaving the window gives up being its drop target.
    dropView->removeFromSuperview();
    EXPECT_EQ(window->fileDropTarget(), nullptr);
}
