// The preview's main-thread objects stop a worker that uses them, in debug builds: the server
// controller (its queued mounts and its child belong to the main queue) and every web view.

#include "preview/NRServerController.h"
#include "platform/webkit/NRWebViewController.h"

#include "platform/dispatch/SerialQueue.h"
#include "platform/webkit/FakeWebEngine.h"

#include <gtest/gtest.h>

#include <functional>

#ifndef NDEBUG
// EXPECT_DEATH runs each case in a child process, so an abort ends only that child, and the next
// case finds the parent's controller and web view as they were.
TEST(PreviewThreadChecksDeathTest, TheServerControllerAndWebViewsUsedFromAWorkerAbortWithTheirPlace)
{
    // Starts the test program again for each death statement instead of only forking: a fork
    // copies just the calling thread, and these statements need a worker.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    preview::NRServerProgram program;
    program.interpreter = "/nonexistent/python3";
    program.script = "/nonexistent/run.py";
    preview::NRServerController controller(program);
    webkit::NRWebViewController web(std::make_unique<webkit::FakeWebEngine>());
    auto worker = dispatch::SerialQueue::create("worker");

    // The pattern is matched against what the child wrote to stderr, so dying for another reason
    // fails the case. `eval` is expected to stop under the name runEndpoint, and `loadURL` under
    // WebView::loadURI.
    struct Case {
        const char* pattern;
        std::function<void()> touch;
    } cases[] = {
        { "NRServerController::start.*: used off the main thread", [&] { controller.start(); } },
        { "NRServerController::mount.*: used off the main thread", [&] { controller.mount("/tmp", [](const auto&, const auto&) {}); } },
        { "NRServerController::runEndpoint.*: used off the main thread", [&] { controller.eval("1"); } },
        { "NRServerController::stop.*: used off the main thread", [&] { controller.stop(); } },
        { "WebView::loadURI.*: used off the main thread", [&] { web.loadURL("about:blank"); } },
        { "WebView::evaluateJavaScript.*: used off the main thread", [&] { web.evaluateJavaScript("1", nullptr); } },
    };
    for (const Case& c : cases)
        EXPECT_DEATH(worker->sync(c.touch), c.pattern);
}
#endif
