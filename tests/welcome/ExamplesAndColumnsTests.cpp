// Example tiles and info columns: which example a tile opens and when, a missing example, the
// column button's look, width and address, the avatar row, and the example projects themselves
// compiled by the real compiler.

#include "WelcomeFixtures.h"
#include "WelcomeTestTools.h"

#include "engine/V8Engine.h"
#include "platform/appkit/WindowBackend.h"
#include "platform/graphics/ColorExtras.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/TextLayout.h"
#include "platform/foundation/Bundle.h"
#include "support/Waiting.h"
#include "welcome/WebLinks.h"
#include "welcome/WelcomeWindow.h"
#include "welcome/WelcomeWindowColumnButton.h"
#include "welcome/WelcomeWindowColumnView.h"
#include "welcome/WelcomeWindowExampleView.h"
#include "welcome/controls/AntiAliasedLabel.h"
#include "welcome/controls/FontWeight.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

using namespace std::chrono_literals;
using welcome::WelcomeWindow;
using welcome::WelcomeWindowColumnButton;
using welcome::WelcomeWindowColumnButtonState;
namespace headless = host::headless;

namespace {

// Puts the welcome window straight on its main screen for every test: the contact-sent flag is
// stored before a window is made, and without it the window starts on the sign-up screen. Opened
// examples end up in the documents recorder instead of a real document window, so tests read its
// templates list to see what a tile did.
class MainScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The headless host has to be in place before a window is made; the mouse helpers of these
        // tests work through it.
        headless::install();
        appkit::setMainScreenFrame({ 0, 0, 1920, 1080 });
        // Isolation comes before the flag, so the flag lands in this test's own defaults and not
        // in ones that are then replaced.
        welcome::testing::isolateDefaults();
        foundation::UserDefaults::standard().setBool(welcome::WelcomeControllerConstants::WelcomeWindowUserContactSucces, true);
        documents = std::make_shared<welcome::testing::RecordingDocuments>();
        welcome::setDocuments(documents);
    }
    // Takes the recorder out of the shared hook again, so the next test does not start with this
    // one's list.
    void TearDown() override { welcome::setDocuments(nullptr); }

    // The caller must hold on to the returned window, because the references handed out by tile()
    // point into its views.
    std::shared_ptr<WelcomeWindow> launch()
    {
        auto window = WelcomeWindow::make();
        window->showWelcome();
        return window;
    }
    // Throws when no title matches. GoogleTest then reports the missing title as a failure, where
    // a null result would crash at the first use.
    welcome::WelcomeWindowExampleView& tile(WelcomeWindow& window, const std::string& title)
    {
        for (auto& view : window.exampleViews())
            if (view->title() == title)
                return *view;
        throw std::runtime_error("no tile " + title);
    }

    std::shared_ptr<welcome::testing::RecordingDocuments> documents;
};

} // namespace

TEST_F(MainScreenTest, AClickOnDragOpensAnUntitledCopyOfItsExampleThenClosesTheWindow)
{
    auto window = launch();
    auto& drag = tile(*window, "Drag");
    EXPECT_EQ(drag.frame(), (graphics::Rect { 128, 0, 104, 132 }));
    // The mouse helpers take window coordinates, not the tile's own frame, which is relative to
    // its superview.
    graphics::Point centre = headless::centerOf(drag);
    headless::mouseDown(*window, centre);
    // The dimmed image is the pressed look. It can only be checked between press and release,
    // since the release brings it back to 1.
    EXPECT_EQ(drag.imageView()->alphaValue(), 0.9);
    headless::mouseUp(*window, centre);
    EXPECT_EQ(drag.imageView()->alphaValue(), 1.0);
    // Asserted rather than expected, because the next check reads element 0.
    ASSERT_EQ(documents->templates.size(), 1u);
    // The title "Drag" leads to the lower-case "drag.vorlen" in the bundle's Examples folder.
    EXPECT_EQ(documents->templates[0], foundation::Bundle::main().resourcePath() / "Examples" / "drag.vorlen");
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainScreenTest, PressDragOutAndReleaseOpensNothingAndTheEdgeCountsAsOutside)
{
    auto window = launch();
    auto& scroll = tile(*window, "Scroll");
    graphics::Point centre = headless::centerOf(scroll);
    headless::mouseDown(*window, centre);
    // The tile is 104 wide, so its edge is 52 points from the centre and 200 points lands well
    // outside.
    headless::mouseDragged(*window, { centre.x + 200, centre.y });
    // Leaving the tile with the button still down already removes the pressed look, before the
    // release.
    EXPECT_EQ(scroll.imageView()->alphaValue(), 1.0);
    headless::mouseUp(*window, { centre.x + 200, centre.y });
    EXPECT_TRUE(documents->templates.empty());
    EXPECT_TRUE(window->isVisible());

    // The right edge is outside; back inside, the release opens "scroll.vorlen".
    graphics::Rect inWindow = scroll.convertRectToView(scroll.bounds(), nullptr);
    headless::mouseDown(*window, centre);
    // maxX is the first x that no longer belongs to the tile: with a width of 104, offsets 0 up to
    // but not including 104 are inside.
    headless::mouseUp(*window, { inWindow.maxX(), centre.y });
    EXPECT_TRUE(documents->templates.empty());
    headless::mouseDown(*window, centre);
    headless::mouseDragged(*window, { centre.x + 200, centre.y });
    // Going out does not cancel the press for good; coming back dims the image again and lets the
    // release count.
    headless::mouseDragged(*window, centre);
    EXPECT_EQ(scroll.imageView()->alphaValue(), 0.9);
    // A release on the caption counts as one on the tile.
    graphics::Rect caption = scroll.subviews()[1]->convertRectToView(scroll.subviews()[1]->bounds(), nullptr);
    headless::mouseUp(*window, { caption.midX(), caption.midY() });
    // Exactly one template also proves that the two earlier presses, released outside and on the
    // edge, opened nothing later.
    ASSERT_EQ(documents->templates.size(), 1u);
    EXPECT_EQ(documents->templates[0].filename(), "scroll.vorlen");
}

TEST_F(MainScreenTest, AMissingExampleKeepsTheWindowAndShowsAnAlert)
{
    auto window = launch();
    // A tile whose title has no project in the bundle. It is added by hand because the window's
    // own tiles all have one.
    auto missing = std::make_shared<welcome::WelcomeWindowExampleView>(graphics::Rect { 0, 200, 104, 132 }, "Missing");
    window->flippedView().addSubview(missing);
    // Called directly, so this covers only the opening itself and not the mouse tracking.
    missing->openExample();
    EXPECT_TRUE(documents->templates.empty());
    // A successful opening closes the window. A failed one must leave it up, as the alert is a
    // sheet attached to it.
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(window->attachedSheet(), nullptr);
}

// Loads the bundled compiler once into a script engine, then feeds it the app.coffee of each
// example. One engine serves all four, since the CoffeeScript global stays defined between
// evaluations.
TEST_F(MainScreenTest, EveryExampleProjectIsTheTemplateWithItsOwnCodeThatCompiles)
{
    std::filesystem::path examples = foundation::Bundle::main().resourcePath() / "Examples";
    std::ifstream compilerFile(foundation::Bundle::main().resourcePath() / "VorlenTranspiler" / "coffee-script.js");
    std::stringstream compiler;
    compiler << compilerFile.rdbuf();
    auto v8 = engine::V8Engine::create();
    std::optional<std::string> loaded;
    // The newline ends a possible line comment on the compiler's last line and the semicolon
    // closes its last statement. The final 'loaded' gives the whole script a short, known result
    // to wait for.
    v8->evaluateScript(compiler.str() + "\n;'loaded'", [&](const std::string& result) { loaded = result; });
    // Results come back through a callback while the main loop runs, so the test has to turn the
    // loop itself. The long limit leaves room for slow machines.
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return loaded.has_value(); }, 60s));
    for (const char* name : { "animate", "drag", "scroll", "page" }) {
        SCOPED_TRACE(name);
        std::filesystem::path folder = examples / (std::string(name) + ".vorlen");
        ASSERT_TRUE(std::filesystem::exists(folder / "index.html"));
        ASSERT_TRUE(std::filesystem::exists(folder / "vorlen" / "vorlen.js"));
        std::ifstream codeFile(folder / "app.coffee");
        std::stringstream code;
        code << codeFile.rdbuf();
        // A file that cannot be read gives an empty string, which would compile without complaint.
        // The size check catches that before the compiler is asked.
        ASSERT_GT(code.str().size(), 100u);
        // The source is passed as a JSON string, so its quotes, backslashes and line breaks arrive
        // unchanged inside the script. The try block turns a compile error into an answer, so the
        // callback has text to report in both cases.
        std::string call = "(function(source){ try { CoffeeScript.compile(source); return 'compiled'; } catch (e) { return 'error: ' + e; } })("
            + foundation::Json(code.str()).dump() + ")";
        std::optional<std::string> answer;
        v8->evaluateScript(call, [&](const std::string& result) { answer = result; });
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return answer.has_value(); }, 60s));
        // On failure the answer holds the compiler's own message, which is printed with the name
        // of the example.
        EXPECT_NE(answer->find("compiled"), std::string::npos) << *answer;
    }
}

TEST_F(MainScreenTest, TheLearnButtonOpensTheLearnPageOnTheConfiguredHostOnlyOnAReleaseInside)
{
    // Stands in for the desktop's opener and keeps what it is asked to open, so it must exist
    // before the first click.
    welcome::testing::XdgOpenStub desktop;
    // Both hosts are stored before launch(), because the buttons already carry their complete
    // addresses when the window is up.
    foundation::UserDefaults::standard().setString("VorlenLearnHost", "learn.example.test");
    foundation::UserDefaults::standard().setString("VorlenCommunityHost", "community.example.test");
    auto window = launch();
    auto* learn = window->columnViews()[0]->columnButton();
    auto* join = window->columnViews()[1]->columnButton();
    EXPECT_EQ(learn->url(), "http://learn.example.test/learn/?utm_source=studio&utm_medium=welcome-window&utm_campaign=learn");
    EXPECT_EQ(join->url(), "https://community.example.test/groups/dazaruro/");

    // Press, drag out, release: nothing.
    graphics::Point centre = headless::centerOf(*learn);
    headless::mouseDown(*window, centre);
    EXPECT_EQ(learn->state(), WelcomeWindowColumnButtonState::Active);
    // The second text field belongs to the active look. It is opaque while pressed and back at 0
    // after the click, when the first one shows again.
    EXPECT_EQ(learn->textField2()->layer()->opacity, 1);
    headless::mouseDragged(*window, { centre.x, centre.y + 80 });
    EXPECT_EQ(learn->state(), WelcomeWindowColumnButtonState::Normal);
    headless::mouseUp(*window, { centre.x, centre.y + 80 });
    // A click: opened once.
    headless::mouseDown(*window, centre);
    headless::mouseUp(*window, centre);
    EXPECT_EQ(learn->state(), WelcomeWindowColumnButtonState::Normal);
    EXPECT_EQ(learn->textField()->layer()->opacity, 1);
    EXPECT_EQ(learn->textField2()->layer()->opacity, 0);
    // The opening is recorded outside the test's own flow, so the line is awaited before it is
    // read.
    ASSERT_TRUE(desktop.waitForLines(1));
    // Comparing the whole record with one address and one newline shows that the press dragged out
    // before left no line of its own.
    EXPECT_EQ(desktop.opened(), learn->url() + "\n");
    // The window did not move with the press on the button.
    EXPECT_TRUE(window->isVisible());
}

TEST(WelcomeWebLinks, WithoutAConfiguredHostThereIsNoAddress)
{
    welcome::testing::isolateDefaults();
    // A host built into the bundle would also be found, and the empty results expected below would
    // not hold.
    if (!foundation::Bundle::main().infoString("VorlenLearnHost").empty())
        GTEST_SKIP() << "this build configures a learn host";
    EXPECT_EQ(welcome::learnPageURL(), "");
    EXPECT_EQ(welcome::licenseAgreementURL(), "");
    // The host is given with a trailing slash on purpose: the address must still have a single
    // slash between host and path.
    foundation::UserDefaults::standard().setString("VorlenLearnHost", "site.example.test/");
    EXPECT_EQ(welcome::licenseAgreementURL(), "https://site.example.test/assets/static/downloads/eula.pdf");
}

TEST(WelcomeColumns, TheButtonFitsItsCaptionAndASocialColumnShowsFourDifferentRoundAvatars)
{
    headless::install();
    // The width of 0 is a placeholder; the button works out its own from the caption and keeps x,
    // y and height.
    WelcomeWindowColumnButton button({ 5, 76, 0, 24 }, "Learn Vorlen", "http://x.test/");
    // Unlimited bounds keep the caption from wrapping, so this is its natural width on one line.
    graphics::Rect measured = button.attTitle().boundingRect({ DBL_MAX, DBL_MAX }, graphics::UsesLineFragmentOrigin | graphics::UsesFontLeading);
    // The caption gets 28 points of padding in all and the sum is rounded up: a text 71.3 wide
    // would give ceil(99.3) = 100.
    EXPECT_EQ(button.frame(), (graphics::Rect { 5, 76, std::ceil(measured.width() + 28), 24 }));
    EXPECT_EQ(WelcomeWindowColumnButton({ 0, 0, 0, 24 }, "", "").frame().width(), 28);
    EXPECT_EQ(welcome::imageName(WelcomeWindowColumnButtonState::Active), "columnButtonActive");

    welcome::WelcomeWindowColumnView plain({ 40, 332, 224, 104 }, "T", "a\nb", "Go", false, "http://x.test/");
    // Title label, text label and button, in that order for the labels; labelOf() below relies on
    // indexes 0 and 1.
    EXPECT_EQ(plain.subviews().size(), 3u);
    EXPECT_EQ(plain.columnButton()->frame().minX(), 0);

    // Gathers the pictures over all rounds. One column shows four of five, so a single round can
    // never prove that the fifth is used. With an even shuffle, the chance that some picture is
    // left out 40 times running is about 5 times (1/5)^40.
    std::set<std::string> everSeen;
    for (int round = 0; round < 40; ++round) {
        welcome::WelcomeWindowColumnView social({ 295, 332, 224, 104 }, "T", "a\nb", "Join Now", true, "https://x.test/");
        ASSERT_EQ(social.avatars().size(), 4u);
        std::set<std::string> names(social.avatarNames().begin(), social.avatarNames().end());
        // A set drops duplicates, so four names left from four avatars means they all differ.
        EXPECT_EQ(names.size(), 4u);
        everSeen.insert(names.begin(), names.end());
        for (size_t i = 0; i < 4; ++i) {
            // Steps of 32 put the avatars at x 0, 32, 64 and 96, each 24 wide with a gap of 8.
            EXPECT_EQ(social.avatars()[i]->frame(), (graphics::Rect { 32.0 * double(i), 76, 24, 24 }));
            // Half the side of 24 makes the square a circle, and masking cuts the picture to it.
            EXPECT_EQ(social.avatars()[i]->layer()->cornerRadius, 12);
            EXPECT_TRUE(social.avatars()[i]->layer()->masksToBounds);
        }
        // The button takes the place of a fifth avatar: 4 * 32 = 128.
        EXPECT_EQ(social.columnButton()->frame().minX(), 128);
    }
    EXPECT_EQ(everSeen.size(), 5u);
}

TEST(WelcomeColumns, ShuffleKeepsEveryElement)
{
    // Zero and one element are the edge cases, where there is nothing to swap and a count minus
    // one may wrap around.
    std::vector<int> empty;
    welcome::shuffle(empty);
    EXPECT_TRUE(empty.empty());
    std::vector<int> one { 7 };
    welcome::shuffle(one);
    EXPECT_EQ(one, std::vector<int> { 7 });
    std::vector<int> many { 1, 2, 3, 4, 5, 6, 7, 8 };
    welcome::shuffle(many);
    // Only the contents are compared. A test for a changed order would fail now and then, since a
    // shuffle may return the order it was given.
    std::sort(many.begin(), many.end());
    EXPECT_EQ(many, (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8 }));
}

namespace {
// The welcome window's dark panel, flipped like the window's root view.
class PanelView : public appkit::View {
public:
    using appkit::View::View;
    // Counts y from the top, so y 332 of a column is also row 332 of the snapshot.
    bool isFlipped() const override { return true; }
    // Fills the whole bounds and ignores the dirty rectangle, so every pixel without text has the
    // one colour the test compares with.
    void drawRect(const graphics::Rect&) override
    {
        graphics::Context::current()->fillRect(bounds(), graphics::colorWithHexColorString("19191B"));
    }
};

// Both at() and the cast to a reference throw on a wrong index or type, so a changed subview order
// fails the test instead of reading the wrong view.
welcome::AntiAliasedLabel& labelOf(welcome::WelcomeWindowColumnView& column, size_t index)
{
    return dynamic_cast<welcome::AntiAliasedLabel&>(*column.subviews().at(index));
}
} // namespace

TEST(WelcomeColumns, LabelsShowWholeLeftOfTheColumnAndNeverReachTheNeighbour)
{
    headless::install();
    // Without a title bar the content fills the window, and view coordinates can be used as pixel
    // positions.
    appkit::Window window({ 0, 0, 568, 480 }, appkit::WindowStyleBorderless);
    auto panel = std::make_shared<PanelView>(graphics::Rect { 0, 0, 568, 480 });
    window.setContentView(panel);
    auto learn = std::make_shared<welcome::WelcomeWindowColumnView>(
        graphics::Rect { 40, 332, 224, 104 }, "Wide headline that runs on well past the end of its column",
        "When a first line is far too long for the width of this column it goes on and on\nthe second line stays", "Learn Vorlen", false, "http://x.test/");
    auto community = std::make_shared<welcome::WelcomeWindowColumnView>(graphics::Rect { 295, 332, 224, 104 }, "Become a Member",
                                                                        "Join our growing community of\n11.059 amazing prototypers.",
                                                                        "Join Now", false, "https://x.test/");
    panel->addSubview(learn);
    panel->addSubview(community);
    window.orderFront();
    graphics::Image image = headless::snapshot(window);
    const graphics::Color panelColour = graphics::colorWithHexColorString("19191B");
    // Window rows (from the top) of the title and text labels: y 2 to 67 in the column.
    auto textBetween = [&](int fromX, int toX) {
        for (int y = 332 + 2; y < 332 + 67; ++y)
            for (int x = fromX; x < toX; ++x)
                if (!image.pixelAt(x, y).isClose(panelColour, 8.0 / 255))
                    return true;
        return false;
    };
    // The labels start 2 points left of the column, and their first glyphs show there.
    EXPECT_TRUE(textBetween(38, 40));
    // Between the columns (the learn labels end at 262, the community labels start at 293)
    // nothing is drawn, however long the learn column's texts are.
    EXPECT_FALSE(textBetween(263, 293));

    // Each label keeps to its frame: the lines the caller gave, cut with an ellipsis when the
    // wrapped text would not fit the label's height.
    struct Case {
        const char* what;
        // Refers into the column views, which the panel and the shared pointers above keep alive.
        welcome::AntiAliasedLabel& label;
        int lines;
        bool truncated = false;
    };
    const Case cases[] = {
        { "long heading", labelOf(*learn, 0), 1, true },
        { "long first body line", labelOf(*learn, 1), 2, true },
        { "heading that fits", labelOf(*community, 0), 1, false },
        { "body that fits", labelOf(*community, 1), 2, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The text as it is drawn, which may be shortened, in contrast to attributedTitle(), which
        // stays as the caller gave it.
        graphics::AttributedString drawn = c.label.titleForDrawing();
        graphics::TextLayout layout(drawn, c.label.bounds().width());
        EXPECT_EQ(layout.lineCount(), c.lines);
        EXPECT_LE(layout.size().height, c.label.bounds().height());
        // The two texts are equal exactly when nothing was cut, so a needless ellipsis fails here
        // as well as a missing one.
        EXPECT_EQ(drawn == c.label.attributedTitle(), !c.truncated);
        if (c.truncated) {
            // Shows that the cut was needed: the full text, wrapped at the same width, is taller
            // than the label.
            EXPECT_GT(graphics::TextLayout(c.label.attributedTitle(), c.label.bounds().width()).size().height, c.label.bounds().height());
        }
    }

    // A note whose wrapped lines fit its height keeps wrapping.
    welcome::AntiAliasedLabel note({ 0, 0, 120, 40 }, "Please type again, invalid address", welcome::systemFontOfSize(11, welcome::FontWeight::Light),
                                   graphics::Color::white(), panelColour, graphics::TextAlignment::Left);
    EXPECT_EQ(note.titleForDrawing(), note.attributedTitle());
    EXPECT_EQ(graphics::TextLayout(note.titleForDrawing(), 120).lineCount(), 2);
}
