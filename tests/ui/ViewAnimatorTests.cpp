// Animations through the animators: a group of view changes that ends at its values and calls its
// completion once, a newer change that takes over from one under way, and a window frame moved
// through keyframes that ends where it was asked to.

#include "platform/appkit/ViewAnimator.h"
#include "platform/appkit/View.h"
#include "platform/appkit/Window.h"
#include "platform/dispatch/Queue.h"
#include "platform/host/headless/HeadlessHost.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(ViewAnimator, AGroupEndsAtItsValuesAndCompletesOnce)
{
    host::headless::install();
    appkit::Window window({ 0, 0, 200, 200 }, appkit::WindowStyleTitled);
    auto fading = std::make_shared<appkit::View>(graphics::Rect { 0, 0, 10, 10 });
    auto moving = std::make_shared<appkit::View>(graphics::Rect { 0, 0, 10, 10 });
    auto leaving = std::make_shared<appkit::View>(graphics::Rect { 0, 0, 10, 10 });
    for (auto& view : { fading, moving, leaving })
        window.contentView()->addSubview(view);
    fading->setAlphaValue(0);
    int completions = 0;
    appkit::AnimationGroupBuilder(0.1, appkit::TimingFunction::named(appkit::TimingFunction::Name::EaseInEaseOut))
        .alpha(fading, 1)
        .frame(moving, { 50, 60, 20, 30 })
        .removeFromSuperview(leaving)
        .completion([&] { ++completions; })
        .run();
    EXPECT_LT(fading->alphaValue(), 1);
    EXPECT_EQ(leaving->superview(), window.contentView());
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return completions > 0; }, 60s));
    EXPECT_EQ(fading->alphaValue(), 1);
    EXPECT_EQ(moving->frame(), (graphics::Rect { 50, 60, 20, 30 }));
    EXPECT_EQ(leaving->superview(), nullptr);
    EXPECT_EQ(completions, 1);

    // No duration: applied at once.
    appkit::AnimationGroupBuilder(0).alpha(fading, 0.25).run();
    EXPECT_EQ(fading->alphaValue(), 0.25);
}

TEST(ViewAnimator, ANewerChangeOfTheSamePropertyTakesOver)
{
    host::headless::install();
    auto view = std::make_shared<appkit::View>(graphics::Rect { 0, 0, 10, 10 });
    bool firstDone = false, secondDone = false;
    appkit::AnimationGroupBuilder(0.3).alpha(view, 0).completion([&] { firstDone = true; }).run();
    appkit::AnimationGroupBuilder(0.05).alpha(view, 0.5).completion([&] { secondDone = true; }).run();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return firstDone && secondDone; }, 60s));
    EXPECT_EQ(view->alphaValue(), 0.5);
}

TEST(ViewAnimator, AWindowFrameMovesThroughItsKeyframesAndEndsWhereAsked)
{
    host::headless::install();
    appkit::Window window({ 100, 100, 200, 100 }, appkit::WindowStyleTitled);
    graphics::Rect rest = window.frame();
    bool done = false;
    appkit::animateWindowFrame(window, { { 90, 100, 200, 100 }, { 110, 100, 200, 100 }, { 90, 100, 200, 100 } }, 0.1, 2, rest,
                               [&] { done = true; });
    EXPECT_TRUE(appkit::isAnimatingWindowFrame(window));
    // A second run while the first is under way takes over; only its end counts.
    graphics::Rect elsewhere { 300, 100, 200, 100 };
    bool secondDone = false;
    appkit::animateWindowFrame(window, { { 290, 100, 200, 100 } }, 0.05, 1, elsewhere, [&] { secondDone = true; });
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return done && secondDone; }, 60s));
    EXPECT_EQ(window.frame(), elsewhere);
    EXPECT_FALSE(appkit::isAnimatingWindowFrame(window));
}
