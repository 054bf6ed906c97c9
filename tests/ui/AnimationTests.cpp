/*
 * Moves layer animations by hand in time, so that the value shown at a chosen moment can be
 * checked exactly. The fixture swaps in a ManualAnimationClock and takes the shared driver off
 * automatic: advance() moves the time, and tickAll() then lets the driver finish what is over and
 * ask for redraws. Presentation values follow the clock without a tick. The timing curves are
 * checked on their own, with no clock at all.
 */
#include "platform/appkit/Animation.h"
#include "platform/appkit/Layer.h"
#include "platform/appkit/View.h"

#include <gtest/gtest.h>

using namespace appkit;

namespace {

class ManualClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock = std::make_shared<ManualAnimationClock>();
        setAnimationClock(clock);
        // From here on the ticks come from the tests' own tickAll() calls, so a test can look at a
        // layer between moving the clock and letting the driver react.
        AnimationDriver::shared().setAutomatic(false);
    }
    void TearDown() override
    {
        // The clock and the driver are shared by the whole process; left as they are, later tests
        // would run on a clock that nobody advances.
        setAnimationClock(nullptr);
        AnimationDriver::shared().setAutomatic(true);
    }
    std::shared_ptr<ManualAnimationClock> clock;
};

// Sets no timing function, and the tests count on an even run: a quarter of the way through, the
// value is 1 - 0.25 = 0.75.
std::shared_ptr<BasicAnimation> opacityFade(double duration)
{
    auto fade = std::make_shared<BasicAnimation>("opacity");
    fade->fromValue = 1;
    fade->toValue = 0;
    fade->duration = duration;
    return fade;
}

} // namespace

TEST(TimingFunction, CurvesPassThroughTheirEndsAndEaseWhereNamed)
{
    using Name = TimingFunction::Name;
    for (Name name : { Name::Linear, Name::EaseIn, Name::EaseOut, Name::EaseInEaseOut, Name::Default }) {
        TimingFunction f = TimingFunction::named(name);
        EXPECT_NEAR(f.valueAt(0), 0, 1e-9);
        EXPECT_NEAR(f.valueAt(1), 1, 1e-9);
        double previous = 0;
        // Adding 0.05 repeatedly gathers rounding error, so the last step may miss 1 slightly; the
        // exact end is checked above.
        for (double t = 0.05; t <= 1; t += 0.05) {
            EXPECT_GE(f.valueAt(t), previous - 1e-9); // never goes back
            previous = f.valueAt(t);
        }
    }
    EXPECT_NEAR(TimingFunction::named(Name::Linear).valueAt(0.3), 0.3, 1e-9);
    EXPECT_LT(TimingFunction::named(Name::EaseIn).valueAt(0.2), 0.2);
    EXPECT_GT(TimingFunction::named(Name::EaseOut).valueAt(0.2), 0.2);
    EXPECT_NEAR(TimingFunction::named(Name::EaseInEaseOut).valueAt(0.5), 0.5, 1e-6);
}

TEST_F(ManualClock, AnimationRunsOnTheClockAndCompletesOnce)
{
    auto layer = Layer::make();
    int finished = 0, cancelled = 0;
    auto fade = opacityFade(2);
    fade->completion = [&](bool done) { (done ? finished : cancelled)++; };
    layer->addAnimation(fade, "fade");
    EXPECT_DOUBLE_EQ(layer->presentationValue("opacity"), 1);
    clock->advance(0.5);
    EXPECT_DOUBLE_EQ(layer->presentationValue("opacity"), 0.75);
    AnimationDriver::shared().tickAll();
    EXPECT_EQ(finished, 0);
    clock->advance(1.5);
    // The clock now stands at 0.5 + 1.5 = 2 seconds, the full duration. The second tick shows that
    // a finished animation does not complete again.
    AnimationDriver::shared().tickAll();
    AnimationDriver::shared().tickAll();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(cancelled, 0);
    EXPECT_TRUE(layer->animationKeys().empty());
    EXPECT_DOUBLE_EQ(layer->presentationValue("opacity"), 1); // back to the model value
}

TEST_F(ManualClock, ReplacingAnAnimationEndsTheOldOneUnfinished)
{
    auto layer = Layer::make();
    std::vector<std::string> ends;
    auto first = opacityFade(1);
    first->completion = [&](bool done) { ends.push_back(done ? "first done" : "first cut"); };
    auto second = opacityFade(1);
    second->completion = [&](bool done) { ends.push_back(done ? "second done" : "second cut"); };
    layer->addAnimation(first, "fade");
    // The key is the same, so the first animation is cut at this call. The clock never moves in
    // this test, so neither animation can end as done.
    layer->addAnimation(second, "fade");
    EXPECT_EQ(layer->animationKeys().size(), 1u);
    layer->removeAllAnimations();
    EXPECT_EQ(ends, (std::vector<std::string> { "first cut", "second cut" }));
}

TEST_F(ManualClock, GroupsRepeatForeverAndClipTheirChildren)
{
    auto layer = Layer::make();
    // There is no fromValue, so the turn starts from the layer's model value, here 0; half of its
    // one second gives 5. The rotation reads the same with or without the ".z".
    auto turn = std::make_shared<BasicAnimation>("transform.rotation");
    turn->toValue = 10;
    turn->duration = 1;
    auto group = std::make_shared<AnimationGroup>();
    group->duration = 2;
    group->repeatCount = Animation::kRepeatForever;
    group->animations.push_back(turn);
    layer->addAnimation(group, "spin");

    clock->advance(0.5);
    EXPECT_DOUBLE_EQ(layer->presentationValue("transform.rotation.z"), 5);
    clock->advance(1.0); // the child is over but the group goes on: its end value holds
    EXPECT_DOUBLE_EQ(layer->presentationValue("transform.rotation"), 10);
    clock->advance(1.0); // second cycle, half a second in
    EXPECT_DOUBLE_EQ(layer->presentationValue("transform.rotation"), 5);
    clock->advance(1000);
    AnimationDriver::shared().tickAll();
    EXPECT_EQ(layer->animationKeys().size(), 1u);
}

TEST_F(ManualClock, AnimationsAskTheirViewToRedraw)
{
    View view(graphics::Rect { 0, 0, 10, 10 });
    view.setWantsLayer(true);
    auto sublayer = Layer::make();
    view.layer()->addSublayer(sublayer);
    // Clears what the setup marked, so that the flag seen below can come only from the sublayer's
    // animation, passed up to the view that owns the root layer.
    view.setNeedsDisplay(false);
    sublayer->addAnimation(opacityFade(1), "fade");
    EXPECT_TRUE(view.needsDisplay());
    view.setNeedsDisplay(false);
    clock->advance(0.1);
    AnimationDriver::shared().tickAll();
    EXPECT_TRUE(view.needsDisplay());
}
