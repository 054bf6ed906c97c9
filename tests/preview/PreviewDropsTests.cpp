// The drops on their own, over a project folder, an editor and a window: a module already required
// is pointed at rather than required again, a failed copy is told and inserts nothing, and the
// replace question answered after the drops are gone changes nothing.

#include "preview/PreviewDrops.h"

#include "PreviewControllerSupport.h"

using namespace previewtest;

namespace {

// A window whose sheets stay up until the test answers them.
struct WindowWithOpenSheet : FakeWindow {
    // Completions kept here rather than called at once, as the base window does with
    // `sheetAnswer`; a test answers a sheet by calling its entry, at the same index as in
    // `sheets`.
    std::vector<std::function<void(int)>> openSheets;
    void presentSheet(const app::AlertContent& alert, std::function<void(int)> completion) override
    {
        sheets.push_back(alert);
        openSheets.push_back(std::move(completion));
    }
};

struct DropsOverAProject {
    ScratchFolder scratch;
    fs::path project = scratch / "Drops.vorlen";
    std::shared_ptr<FakeEditorPane> editorPane = std::make_shared<FakeEditorPane>();
    std::shared_ptr<app::DocumentEditorPane> editor = editorPane;
    std::shared_ptr<WindowWithOpenSheet> windowFake = std::make_shared<WindowWithOpenSheet>();
    std::shared_ptr<app::DocumentWindowServices> window = windowFake;
    int reloads = 0;
    // Declared last because its initializer reads the members above, and so that it is destroyed
    // before them. Both lambdas capture `this`, so the struct must stay where it was built.
    std::unique_ptr<preview::PreviewDrops> drops = std::make_unique<preview::PreviewDrops>(
        preview::PreviewDrops::Parts { [this] { return project; }, editor, window, [this] { ++reloads; } });

    // Makes only the project folder itself; the first test therefore also shows that a drop
    // creates `modules` when it is absent.
    DropsOverAProject() { fs::create_directories(project); }
};

TEST(PreviewDropsAlone, AModuleAlreadyRequiredIsPointedAtAndANewOneRequiredOnTop)
{
    DropsOverAProject d;
    writeText(d.scratch / "input.coffee", "exports.x = 1");
    writeText(d.scratch / "fresh.coffee", "exports.y = 2");
    d.editorPane->text = foundation::fromUtf8("a = 1\ninput = require \"input\"\n");
    d.drops->droppedModule(d.scratch / "input.coffee");
    EXPECT_EQ(readText(d.project / "modules" / "input.coffee"), "exports.x = 1");
    ASSERT_EQ(d.editorPane->selections.size(), 1u);
    // 6 characters for the first line with its newline plus 23 for the require line give 29: the
    // caret belongs at the end of the require line, before its newline.
    const size_t end = std::string("a = 1\ninput = require \"input\"").size();
    EXPECT_EQ(d.editorPane->selections[0].location.value, static_cast<int64_t>(end));
    EXPECT_TRUE(d.editorPane->snippets.empty());

    d.drops->droppedModule(d.scratch / "fresh.coffee");
    ASSERT_EQ(d.editorPane->snippets.size(), 1u);
    EXPECT_EQ(d.editorPane->snippets[0].name, "DropModule");
    EXPECT_EQ(d.editorPane->snippets[0].context, (Json { { "moduleName", "fresh" } }));
    EXPECT_TRUE(d.editorPane->snippets[0].onTop);
    // One reload for each drop, including the first, which only moved the selection.
    EXPECT_EQ(d.reloads, 2);
}

TEST(PreviewDropsAlone, ACopyThatFailsIsToldAndInsertsNothing)
{
    DropsOverAProject d;
    // A plain file holding the name `images` keeps a folder of that name from being created, which
    // makes the copy fail.
    writeText(d.project / "images", "a file where the folder should be");
    writeText(d.scratch / "logo.png", "png");
    d.drops->droppedImage(graphics::Size { 10, 20 }, d.scratch / "logo.png");
    ASSERT_EQ(d.windowFake->alerts.size(), 1u);
    EXPECT_EQ(d.windowFake->alerts[0].message, "\"logo.png\" could not be copied into the project.");
    EXPECT_TRUE(d.editorPane->snippets.empty());
}

TEST(PreviewDropsAlone, TheReplaceQuestionAnsweredAfterTheDropsAreGoneChangesNothing)
{
    DropsOverAProject d;
    writeText(d.project / "modules" / "same.coffee", "old");
    writeText(d.scratch / "same.coffee", "new");
    d.drops->droppedModule(d.scratch / "same.coffee");
    // The name is already taken in `modules`, so the drop has asked and is waiting for the answer.
    ASSERT_EQ(d.windowFake->openSheets.size(), 1u);
    d.drops.reset();
    // The held completion outlives the drops, so it must not reach into them. Answer 0 is the one
    // that would overwrite; "Cancel" would leave the old text in any case and prove nothing.
    d.windowFake->openSheets[0](0); // "Replace"
    EXPECT_EQ(readText(d.project / "modules" / "same.coffee"), "old");
    EXPECT_EQ(d.reloads, 0);
}

} // namespace
