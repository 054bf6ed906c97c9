// The main screen of the welcome window: title and version, example tiles, info columns, the close
// button and the recents sidebar, built at once or with their entrance animations.

#include "welcome/WelcomeWindow.h"

#include "platform/appkit/ScrollView.h"
#include "platform/appkit/ViewAnimator.h"
#include "platform/foundation/Bundle.h"
#include "platform/graphics/ColorExtras.h"
#include "welcome/WebLinks.h"
#include "welcome/WelcomeWindowColumnView.h"
#include "welcome/WelcomeWindowExampleView.h"
#include "welcome/WelcomeWindowOpenProjectButton.h"
#include "welcome/WelcomeWindowRecentsTableView.h"
#include "welcome/controls/AntiAliasedLabel.h"
#include "welcome/controls/FontWeight.h"
#include "welcome/controls/ImageMouseOverButton.h"

namespace welcome {

using appkit::TimingFunction;
using graphics::colorWithHexColorString;

namespace {

TimingFunction easeInEaseOut() { return TimingFunction::named(TimingFunction::Name::EaseInEaseOut); }

// Animates from the view's current alpha up to 1, so callers set the alpha to 0 first; without
// that there would be nothing to see.
void fadeIn(const std::shared_ptr<appkit::View>& view, TimingFunction timing)
{
    appkit::AnimationGroupBuilder(0.3, timing).alpha(view, 1.0).run();
}

} // namespace

void WelcomeWindow::addRecentsSidebar(bool animated)
{
    // The scroll view doubles as the mark that the sidebar exists, so a repeated call adds
    // nothing. The other add methods guard themselves in the same way with their own members.
    if (m_recentsScrollView)
        return;
    double width = frame().width();
    double height = frame().height();
    loadRecentFiles();
    // The list takes the right-hand strip down to the bottom bar. The bar starts at height -
    // BottomBarHeight, exactly where the list ends, so the two fill the window's full height.
    m_recentsScrollView = std::make_shared<appkit::ScrollView>(graphics::Rect { width - SideBarWidth, 0, SideBarWidth, height - BottomBarHeight });
    m_recentsScrollView->setHasVerticalScroller(true);
    m_recentsScrollView->setAutohidesScrollers(true);
    m_recentsScrollView->setScrollerStyle(appkit::ScrollerStyle::Overlay);
    m_recentsScrollView->setBackgroundColor(graphics::Color::white());
    m_recentsScrollView->setDrawsBackground(true);
    m_flippedView->addSubview(m_recentsScrollView);

    m_recentsTableView = std::make_shared<WelcomeWindowRecentsTableView>(m_recentsScrollView->bounds());
    m_recentsTableView->setWelcomeWindow(this);
    m_recentsTableView->setAllowsEmptySelection(false);
    // The window holds the table, so the table gets weak references back to it; strong ones would
    // form a cycle that keeps both alive.
    m_recentsTableView->setDataSource(appkit::weakInterface<appkit::TableViewDataSource>(*this));
    m_recentsTableView->setDelegate(appkit::weakInterface<appkit::TableViewDelegate>(*this));
    m_recentsTableView->setDoubleAction("handleDoubleClick:");
    m_recentsTableView->setColumnWidth(SideBarWidth - 3);
    m_recentsScrollView->setDocumentView(m_recentsTableView);
    loadRecentFiles();
    showOrHideNoRecentFileInfo();
    // The list of recent documents can be unset or empty, and row 0 exists only when it has an
    // entry.
    if (m_recentDocuments && !m_recentDocuments->empty())
        m_recentsTableView->selectRow(0);

    m_bottomBar = std::make_shared<FlippedView>(graphics::Rect { width - SideBarWidth, height - BottomBarHeight, SideBarWidth, BottomBarHeight });
    m_bottomBar->setWantsLayer(true);
    m_bottomBar->layer()->backgroundColor = graphics::Color::white();
    auto separator = appkit::Layer::make();
    separator->frame = { 0, 0, SideBarWidth, 1 }; // the bar's top edge: the bar is flipped
    separator->backgroundColor = graphics::Color::rgba(0.9, 0.9, 0.9, 1.0);
    m_bottomBar->layer()->addSublayer(separator);
    auto openButton = std::make_shared<WelcomeWindowOpenProjectButton>(graphics::Rect { 8, 4, 0, 22 }, "Open prototype...");
    openButton->setTarget(this);
    openButton->setAction("openFile");
    m_bottomBar->addSubview(openButton);
    // A square of side BottomBarHeight - 2. Its right edge falls at (SideBarWidth -
    // BottomBarHeight - 1) + (BottomBarHeight - 2) = SideBarWidth - 3, and its top at 2 keeps it
    // clear of the separator line.
    auto newButton = std::make_shared<ImageMouseOverButton>(
        graphics::Rect { SideBarWidth - BottomBarHeight - 1, 2, BottomBarHeight - 2, BottomBarHeight - 2 }, "icon-new", "icon-new");
    newButton->setTarget(this);
    newButton->setAction("newPrototype");
    m_bottomBar->addSubview(newButton);
    m_flippedView->addSubview(m_bottomBar);

    if (!animated)
        return;
    // Both parts already stand at their final places, so these frames are saved as the animation's
    // targets before the parts are moved.
    graphics::Rect scrollFrame = m_recentsScrollView->frame();
    graphics::Rect barFrame = m_bottomBar->frame();
    // Moves a frame right by the sidebar's width. A part that starts at width - SideBarWidth then
    // starts at width, just outside the window's right edge. Both parts move by the same amount,
    // so they slide in as one.
    auto shifted = [&](graphics::Rect rect) { return graphics::Rect { rect.minX() + SideBarWidth, rect.minY(), rect.width(), rect.height() }; };
    m_recentsScrollView->setFrame(shifted(scrollFrame));
    m_bottomBar->setFrame(shifted(barFrame));
    // The completion runs later, when the window may be gone. A weak reference does not prolong
    // its life, and a failed lock skips the callback's work.
    auto weak = weakReference();
    appkit::AnimationGroupBuilder(0.3, easeInEaseOut())
        .frame(m_recentsScrollView, scrollFrame)
        .frame(m_bottomBar, barFrame)
        .completion([weak] {
            if (auto window = weak.lock()) {
                // The reference was taken from this WelcomeWindow, so the static cast back to that
                // type holds.
                auto& welcome = static_cast<WelcomeWindow&>(*window);
                // The keyboard focus moves to the list only after the slide. The path without
                // animation returns earlier and leaves the focus as it is.
                if (welcome.m_recentsTableView)
                    welcome.makeFirstResponder(welcome.m_recentsTableView.get());
            }
        })
        .run();
}

void WelcomeWindow::addWelcomeText(bool animated)
{
    if (m_welcomeLabel)
        return;
    // The text is centred in the area left of the sidebar, not in the whole window.
    double width = frame().width() - SideBarWidth;
    m_welcomeLabel = std::make_shared<AntiAliasedLabel>(graphics::Rect { 0, 41, width, 38 }, "Welcome to Vorlen", systemFontOfSize(32, FontWeight::Ultralight),
                                                        graphics::Color::white(), colorWithHexColorString("19191B"), graphics::TextAlignment::Center, 1.0f);
    m_flippedView->addSubview(m_welcomeLabel);
    const auto& info = foundation::Bundle::main().infoDictionary();
    auto version = info.find("CFBundleShortVersionString");
    // Without a version string in the bundle's information there is no second line, and
    // m_subTitleLabel stays null; the animation code below checks for that.
    if (version != info.end() && version->is_string()) {
        m_subTitleLabel = std::make_shared<AntiAliasedLabel>(graphics::Rect { 0, 80, width, 20 }, "Davuve " + version->get<std::string>(),
                                                             systemFontOfSize(12, FontWeight::Light), colorWithHexColorString("62626B"),
                                                             colorWithHexColorString("19191B"), graphics::TextAlignment::Center);
        m_flippedView->addSubview(m_subTitleLabel);
    }
    if (!animated)
        return;
    // Both labels are hidden before either fade starts, so the second line does not show while it
    // waits for its turn.
    m_welcomeLabel->setAlphaValue(0);
    if (m_subTitleLabel)
        m_subTitleLabel->setAlphaValue(0);
    fadeIn(m_welcomeLabel, TimingFunction::named(TimingFunction::Name::Linear));
    // The delay of 0.2 is shorter than the title's fade of 0.3, so the two fades overlap. The
    // lambda holds a shared pointer, which keeps the label alive until the fade begins.
    if (auto subtitle = m_subTitleLabel)
        delay(0.2, [subtitle] { fadeIn(subtitle, TimingFunction::named(TimingFunction::Name::Linear)); });
}

void WelcomeWindow::addExamples(bool animated)
{
    if (!m_exampleViews.empty())
        return;
    // The strip is just wide enough for four tiles: the last one starts at 3 * 128 = 384 and ends
    // at 384 + 104 = 488. A step of 128 leaves gaps of 24.
    auto strip = std::make_shared<FlippedView>(graphics::Rect { 40, 144, 488, 132 });
    m_flippedView->addSubview(strip);
    // Each title also selects the tile's image and its example project, so an entry here needs
    // both among the resources.
    const char* titles[] = { "Animate", "Drag", "Scroll", "Page" };
    for (int i = 0; i < 4; ++i) {
        auto tile = std::make_shared<WelcomeWindowExampleView>(graphics::Rect { 128.0 * i, 0, 104, 132 }, titles[i]);
        strip->addSubview(tile);
        m_exampleViews.push_back(tile);
    }
    if (!animated)
        return;
    for (size_t i = 0; i < m_exampleViews.size(); ++i) {
        auto tile = m_exampleViews[i];
        // The loop hides every tile in the same pass and only the fades are staggered, by 0, 0.1,
        // 0.2 and 0.3. With a fade of 0.3 each, the last tile is done at 0.6.
        tile->setAlphaValue(0);
        delay(0.1 * double(i), [tile] { fadeIn(tile, easeInEaseOut()); });
    }
}

void WelcomeWindow::addColumns(bool animated)
{
    if (!m_columnViews.empty())
        return;
    // The line break in the text is explicit, and the column's body label is tall enough for these
    // two lines. An empty page address still gives a column, with its button disabled.
    auto learn = std::make_shared<WelcomeWindowColumnView>(graphics::Rect { 40, 332, 224, 104 }, "Learn to Prototype",
                                                           "Vorlen has extensive guides to help\nyou understand prototyping.", "Learn Vorlen",
                                                           false, learnPageURL());
    m_flippedView->addSubview(learn);
    // The first column ends at 40 + 224 = 264, which leaves 31 between the two. The true argument
    // makes this the social column, with avatars in front of its button.
    auto community = std::make_shared<WelcomeWindowColumnView>(graphics::Rect { 295, 332, 224, 104 }, "Become a Member",
                                                               "Join our growing community of\n11.059 amazing prototypers.", "Join Now", true,
                                                               communityPageURL());
    m_flippedView->addSubview(community);
    // Stored before the early return, because a non-empty list is what stops a second call from
    // adding the columns again.
    m_columnViews = { learn, community };
    if (!animated)
        return;
    // Both columns are hidden at once, although the second starts its fade 0.1 later; otherwise it
    // would be visible at first and then vanish.
    learn->setAlphaValue(0);
    community->setAlphaValue(0);
    fadeIn(learn, easeInEaseOut());
    delay(0.1, [community] { fadeIn(community, easeInEaseOut()); });
}

void WelcomeWindow::addCloseButton(bool animated)
{
    if (m_closeButton)
        return;
    m_closeButton = std::make_shared<ImageMouseOverButton>(graphics::Rect { 0, 1, 30, 30 }, "close", "closeActive");
    // The same colour that the labels on this screen use as their background, so the button blends
    // in with them.
    m_closeButton->setBackgroundColor(colorWithHexColorString("19191B"));
    m_closeButton->setTarget(this);
    // The action is sent to the window itself, set as the target above.
    m_closeButton->setAction("close");
    m_flippedView->addSubview(m_closeButton);
    if (!animated)
        return;
    m_closeButton->setAlphaValue(0);
    fadeIn(m_closeButton, easeInEaseOut());
}

} // namespace welcome
