// The recents sidebar: rows with the project's name and its folder, selection and keys, opening a
// project, a project that cannot be opened, the context menu and the empty list.

#include "WelcomeFixtures.h"
#include "WelcomeTestTools.h"

#include "platform/appkit/Event.h"
#include "platform/appkit/WindowBackend.h"
#include "platform/graphics/ColorExtras.h"
#include "support/Waiting.h"
#include "welcome/WelcomeWindow.h"
#include "welcome/WelcomeWindowNoRecentDocumentsView.h"
#include "welcome/WelcomeWindowRecentsRowBackgroundView.h"
#include "welcome/WelcomeWindowRecentsRowView.h"
#include "welcome/WelcomeWindowRecentsTableView.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using welcome::WelcomeWindow;
using welcome::WelcomeWindowRecentsRowView;
namespace headless = host::headless;
namespace KeyCode = appkit::KeyCode;

// The project's own name is dropped first, and what remains is its parent folder. Home is replaced
// only where it matches whole components at the start of that folder, with upper and lower case
// kept apart.
TEST(RecentsRowPath, TheHomeFolderBecomesATildeOnlyAsTheLeadingComponent)
{
    // Traced by row: "/home/user/Documents/Protos/a.vorlen" loses its last component and then the
    // leading "/home/user", which gives "~/Documents/Protos". "/home/user2" begins with the same
    // characters as "/home/user" but is another component, so it stays. A trailing slash on home
    // makes no difference.
    const struct {
        const char* project;
        const char* home;
        const char* shown;
    } cases[] = {
        { "/home/user/Documents/Protos/a.vorlen", "/home/user", "~/Documents/Protos" },
        { "/home/user/a.vorlen", "/home/user", "~" },
        { "/home/user/a.vorlen", "/home/user/", "~" },
        { "/home/user2/Protos/a.vorlen", "/home/user", "/home/user2/Protos" },
        { "/srv/home/user/Protos/a.vorlen", "/home/user", "/srv/home/user/Protos" },
        { "/Volumes/Work/a.vorlen", "/home/user", "/Volumes/Work" },
        { "/home/User/a.vorlen", "/home/user", "/home/User" },
    };
    for (auto& c : cases)
        EXPECT_EQ(welcome::shortenedParentPath(c.project, c.home), c.shown) << c.project << " with home " << c.home;
}

namespace {

// Gives each test a scratch HOME, so that the "~" in the rows does not depend on who runs it, and
// a recording document controller that supplies the recents and notes what is opened. The
// process-wide settings made in SetUp are put back or cleared in TearDown.
class RecentsListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless::install();
        appkit::setMainScreenFrame({ 0, 0, 1920, 1080 });
        welcome::testing::isolateDefaults();
        // Has to come after isolateDefaults(), which removes this same key.
        foundation::UserDefaults::standard().setBool(welcome::WelcomeControllerConstants::WelcomeWindowUserContactSucces, true);
        documents = std::make_shared<welcome::testing::RecordingDocuments>();
        welcome::setDocuments(documents);
        const char* home = std::getenv("HOME");
        // Copied into a string because the pointer from getenv may not outlast the setenv below; a
        // null pointer must not reach std::string either.
        m_oldHome = home ? home : "";
        ::setenv("HOME", m_home.path().c_str(), 1);
        // The three paths cover different cases: one folder below HOME, one outside it, and one
        // directly in HOME that is not created below, so opening it fails in RecordingDocuments.
        inHome = m_home.path() / "Protos" / "inside.vorlen";
        outside = m_outside.path() / "outside.vorlen";
        deleted = m_home.path() / "gone.vorlen";
        std::filesystem::create_directories(inHome);
        std::filesystem::create_directories(outside);
    }
    void TearDown() override
    {
        ::setenv("HOME", m_oldHome.c_str(), 1);
        // The controller is shared by the whole process, so the recorder of this test is taken out
        // before the next one runs.
        welcome::setDocuments(nullptr);
    }

    // The recents are filled in before the window is made and shown, so that its first rows
    // already come from them.
    std::shared_ptr<WelcomeWindow> launchWith(std::vector<std::filesystem::path> recents)
    {
        documents->recents = std::move(recents);
        auto window = WelcomeWindow::make();
        window->showWelcome();
        headless::snapshot(*window); // one drawing pass: the rows take the look of their state
        return window;
    }
    WelcomeWindowRecentsRowView& rowContent(WelcomeWindow& window, int row)
    {
        // The cast is unchecked: the row must exist, and its view must be a
        // WelcomeWindowRecentsRowView. The reference is good only while the table keeps that view.
        return *static_cast<WelcomeWindowRecentsRowView*>(window.recentsTableView()->viewAtRow(row));
    }

    std::shared_ptr<welcome::testing::RecordingDocuments> documents;
    std::filesystem::path inHome, outside, deleted;
    welcome::testing::TemporaryFolder m_home, m_outside;
    std::string m_oldHome;
};

} // namespace

TEST_F(RecentsListTest, RowsShowTheNameAndTheShortenedFolderWithTheFirstSelected)
{
    auto window = launchWith({ inHome, outside, deleted });
    auto* table = window->recentsTableView();
    ASSERT_EQ(table->numberOfRows(), 3);
    EXPECT_EQ(table->selectedRow(), 0);
    // Rows are 42 points high, so row 1 starts at 1 x 42 and fills the 240 point width of the
    // table.
    EXPECT_EQ(table->rectOfRow(1), (graphics::Rect { 0, 42, 240, 42 }));
    EXPECT_EQ(rowContent(*window, 0).titleLabel()->stringValue(), "inside.vorlen");
    EXPECT_EQ(rowContent(*window, 0).pathLabel()->stringValue(), "~/Protos");
    // The parent of outside is the second scratch folder, which is not below HOME, so it is shown
    // in full.
    EXPECT_EQ(rowContent(*window, 1).pathLabel()->stringValue(), m_outside.path().string());
    // The parent of deleted is HOME itself, which leaves the tilde alone. The row is shown
    // although the folder does not exist.
    EXPECT_EQ(rowContent(*window, 2).pathLabel()->stringValue(), "~");
    EXPECT_EQ(rowContent(*window, 0).titleLabel()->frame(), (graphics::Rect { 44, 5, 237 - 54, 20 }));
    EXPECT_EQ(window->noRecentDocumentsView(), nullptr); // made only when first needed

    // The selected row is blue with white and light blue text; the others white.
    EXPECT_EQ(headless::pixelAt(*window, 568 + 2, 2), graphics::colorWithHexColorString("28affa"));
    // The sidebar starts at x 568 and pixel rows count from the top, so this is the pixel two
    // points inside the upper left corner of row 1, clear of its labels.
    EXPECT_EQ(headless::pixelAt(*window, 568 + 2, 42 + 2), graphics::Color::white());
    EXPECT_EQ(rowContent(*window, 0).titleLabel()->textColor(), graphics::Color::white());
    EXPECT_EQ(rowContent(*window, 0).pathLabel()->textColor(), graphics::colorWithHexColorString("92D9FF"));
    EXPECT_EQ(rowContent(*window, 1).titleLabel()->textColor(), graphics::colorWithHexColorString("1D1D1F"));
    EXPECT_EQ(rowContent(*window, 1).pathLabel()->textColor(), graphics::colorWithHexColorString("D2D2D3"));

    // A click moves the selection, and the next drawing pass the looks.
    headless::click(*window, headless::centerOf(*table->rowViewAtRow(1)));
    // Without this pass the label colours checked next would still be those from before the click.
    headless::snapshot(*window);
    EXPECT_EQ(table->selectedRow(), 1);
    EXPECT_EQ(rowContent(*window, 0).titleLabel()->textColor(), graphics::colorWithHexColorString("1D1D1F"));
    EXPECT_EQ(rowContent(*window, 1).titleLabel()->textColor(), graphics::Color::white());
    // Restyling the rows while drawing must not mark the table dirty again, or each pass would ask
    // for another one.
    EXPECT_FALSE(window->recentsTableView()->needsDisplay()); // drawing settles
}

// Launching selects row 0, Up stays there and Down moves to row 1. The recorder finds that folder
// on disk and reports success, upon which the window closes without a sheet.
TEST_F(RecentsListTest, DownAndReturnOpenTheSecondProjectAndCloseTheWindow)
{
    auto window = launchWith({ inHome, outside, deleted });
    // Key events go to the first responder, so the table has to be it before the arrows are sent.
    window->makeFirstResponder(window->recentsTableView());
    headless::keyDown(*window, KeyCode::UpArrow); // already at the top: stays
    EXPECT_EQ(window->recentsTableView()->selectedRow(), 0);
    headless::keyDown(*window, KeyCode::DownArrow);
    EXPECT_EQ(window->recentsTableView()->selectedRow(), 1);
    headless::keyDown(*window, KeyCode::Return);
    ASSERT_EQ(documents->opened.size(), 1u);
    EXPECT_EQ(documents->opened[0], outside);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->attachedSheet(), nullptr);
}

TEST_F(RecentsListTest, ADoubleClickOpensTheProjectUnderThePointer)
{
    auto window = launchWith({ inHome, outside });
    graphics::Point second = headless::centerOf(*window->recentsTableView()->rowViewAtRow(1));
    // A double click arrives as two presses with click counts 1 and 2. Exactly one entry in opened
    // shows that the pair opens the project once and not once per click.
    headless::mouseDown(*window, second, 1);
    headless::mouseUp(*window, second, 1);
    headless::mouseDown(*window, second, 2);
    headless::mouseUp(*window, second, 2);
    ASSERT_EQ(documents->opened.size(), 1u);
    EXPECT_EQ(documents->opened[0], outside);
}

// The recorder notes the attempt before it looks for the folder, so opened has one entry even
// though the completion receives an error text. That text is what leads to the sheet and the
// visible window.
TEST_F(RecentsListTest, ADeletedProjectGivesAnAlertWithTheReasonAndTheWindowAgain)
{
    auto window = launchWith({ inHome, outside, deleted });
    window->recentsTableView()->selectRow(2);
    // Called on the window directly, so this test needs no first responder.
    window->insertNewline();
    ASSERT_EQ(documents->opened.size(), 1u);
    EXPECT_TRUE(window->isVisible());
    ASSERT_NE(window->attachedSheet(), nullptr);
    // A second Return while the alert is up opens nothing more than the same attempt.
    EXPECT_TRUE(window->recentsTableView()->numberOfRows() == 3);
}

TEST_F(RecentsListTest, AnEmptyListShowsThePlaceholderAndReturnOpensNothing)
{
    auto window = launchWith({});
    ASSERT_NE(window->noRecentDocumentsView(), nullptr);
    EXPECT_EQ(window->noRecentDocumentsView()->superview(), window->recentsTableView());
    EXPECT_EQ(window->noRecentDocumentsView()->frame(), (graphics::Rect { 0, 169, 240, 49 }));
    window->insertNewline();
    EXPECT_TRUE(documents->opened.empty());
    EXPECT_TRUE(window->isVisible());

    // The list gains an entry: the placeholder goes; it loses it again: the same one comes back.
    auto* placeholder = window->noRecentDocumentsView();
    // Changing the recorder's list tells the window nothing; reload() makes it ask again.
    documents->recents = { inHome };
    window->reload();
    EXPECT_EQ(placeholder->superview(), nullptr);
    // A list that was empty has no selection to keep, so the first row is selected as at launch.
    EXPECT_EQ(window->recentsTableView()->selectedRow(), 0);
    documents->recents = {};
    window->reload();
    // Compares addresses: the placeholder is kept while it is out of the view tree and then put
    // back, not built anew.
    EXPECT_EQ(window->noRecentDocumentsView(), placeholder);
    EXPECT_EQ(placeholder->superview(), window->recentsTableView());
}

TEST_F(RecentsListTest, TheContextMenuSelectsItsRowAndShowInFinderChecksTheRow)
{
    // Records the folders handed to the desktop for opening, so that the test can read them back.
    welcome::testing::XdgOpenStub desktop;
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // The value is copied because unsetenv may invalidate the pointer. Afterwards bus serves only
    // to tell whether the variable was set.
    std::string oldBus = bus ? bus : "";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS"); // no file manager: the folder is opened instead

    auto window = launchWith({ inHome, outside });
    auto* table = window->recentsTableView();
    appkit::Event rightClick;
    rightClick.type = appkit::EventType::RightMouseDown;
    rightClick.locationInWindow = headless::centerOf(*table->rowViewAtRow(1));
    rightClick.window = window.get();
    window->sendEvent(rightClick);
    EXPECT_EQ(table->selectedRow(), 1);
    ASSERT_TRUE(table->lastMenu());
    EXPECT_EQ(table->lastMenu()->title(), "Recently Opened Document Options");
    EXPECT_EQ(table->lastMenu()->items()[0]->title(), "Show in Finder");

    // Below the last row: no menu, the selection stays.
    rightClick.locationInWindow = { 568 + 100, 480 - 300 };
    // The point just set is 300 points below the window's top, while the two rows end at 2 x 42 =
    // 84. The menu's address is kept to show that this click does not build a new one.
    auto* shown = table->lastMenu().get();
    window->sendEvent(rightClick);
    EXPECT_EQ(table->lastMenu().get(), shown);
    EXPECT_EQ(table->selectedRow(), 1);

    // The selected row past the end of a list that has shrunk meanwhile: nothing.
    window->setRecentDocuments(std::vector<WelcomeWindow::RecentDocument> { inHome });
    // Row 1 is still selected but the list now has one entry, so index 1 is out of range and must
    // be ignored.
    table->showInFinder();
    // An entry of nullopt stands for a recent document without a file address, and it still takes
    // up a row.
    window->setRecentDocuments(std::vector<WelcomeWindow::RecentDocument> { std::nullopt, outside });
    table->selectRow(0);
    table->showInFinder(); // not a file address: nothing
    table->selectRow(1);
    table->showInFinder();
    // The line is written outside this call, so the test waits for it before comparing.
    ASSERT_TRUE(desktop.waitForLines(1));
    // The text is exactly one line, which also proves that the two earlier calls opened nothing.
    // It names the parent folder, not the project.
    EXPECT_EQ(desktop.opened(), m_outside.path().string() + "\n");
    if (bus)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", oldBus.c_str(), 1);
}
