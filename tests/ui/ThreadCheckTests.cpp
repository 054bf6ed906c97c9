/*
 * Runs one forbidden call after another on a worker queue and expects each to abort the process
 * with a message naming the method. The objects are made on the main thread, and the test exists
 * only where NDEBUG is not defined.
 */
#include "platform/appkit/View.h"
#include "platform/appkit/Window.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/Timer.h"

#include <gtest/gtest.h>

using namespace appkit;
using graphics::Rect;

#ifndef NDEBUG
// Views, windows and timers belong to the main thread; debug builds stop a worker that touches them.
TEST(ThreadChecksDeathTest, ViewsWindowsAndTimersTouchedFromAWorkerAbortWithTheirPlace)
{
    // This style runs the test afresh in a new process instead of only forking, which matters once
    // threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto view = std::make_shared<View>(Rect { 0, 0, 40, 20 });
    Window window(Rect { 0, 0, 100, 100 }, WindowStyleTitled);
    window.setContentView(std::make_shared<View>(Rect { 0, 0, 100, 100 }));
    auto timer = dispatch::Timer::scheduled(dispatch::Seconds(60), false, [](dispatch::Timer&) {});
    auto worker = dispatch::SerialQueue::create("worker");

    struct Case {
        const char* pattern;
        std::function<void()> touch;
    } cases[] = {
        { "View::setNeedsDisplayInRect.*: used off the main thread", [&] { view->setNeedsDisplay(true); } },
        { "View::addSubview.*: used off the main thread", [&] { window.contentView()->addSubview(view); } },
        { "Window::sendEvent.*: used off the main thread", [&] { window.sendEvent(Event {}); } },
        { "Timer::invalidate.*: used off the main thread", [&] { timer->invalidate(); } },
    };
    // Each abort happens in a child process, so the objects here survive for the next case and the
    // timer still needs invalidating below.
    for (const Case& c : cases)
        EXPECT_DEATH(worker->sync(c.touch), c.pattern);
    timer->invalidate();
}
#endif
