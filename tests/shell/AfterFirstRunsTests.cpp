// Work held back at launch (the documentation window) runs once the delay has passed and every
// project window open by then has reported its first run, or at the latest time, and only once.

#include "shell/AfterFirstRuns.h"

#include "project/NRDocumentStateUpdate.h"

#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr dispatch::Seconds kDelay { 0.05 };
constexpr dispatch::Seconds kNever { 3600.0 };

// Stands for two project windows' documents: the reports are posted with them as objects.
int firstDocument = 0;
int secondDocument = 0;

void report(const void* document) { app::NRDocumentStateUpdate::success(0.01).post(document); }

} // namespace

TEST(AfterFirstRuns, WaitsForTheDelayAndForEveryOpenWindowsFirstReport)
{
    struct Case {
        const char* name;
        std::vector<const void*> open;
        std::vector<const void*> reportedBeforeDelay;
        std::vector<const void*> reportedAfterDelay;
        bool runsAtDelay;
        bool runsInTheEnd;
    };
    const Case cases[] = {
        { "no window open", {}, {}, {}, true, true },
        { "the window reported before the delay", { &firstDocument }, { &firstDocument }, {}, true, true },
        { "the window reports after the delay", { &firstDocument }, {}, { &firstDocument }, false, true },
        { "only one of two windows reported", { &firstDocument, &secondDocument }, { &firstDocument }, {}, false, false },
        { "two windows, the second reports after the delay", { &firstDocument, &secondDocument }, { &firstDocument }, { &secondDocument }, false, true },
        { "a report of a window closed since", { &firstDocument }, { &secondDocument }, {}, false, false },
    };
    for (const Case& item : cases) {
        // Work that never runs stays registered until its latest time: it holds nothing of this loop.
        auto runs = std::make_shared<int>(0);
        shell::runAfterFirstRuns(kDelay, kNever, [open = item.open] { return open; }, [runs] { ++*runs; });
        for (const void* document : item.reportedBeforeDelay)
            report(document);
        ASSERT_TRUE(testsupport::runMainLoopPastDeadline(kDelay));
        EXPECT_EQ(*runs, item.runsAtDelay ? 1 : 0) << item.name;
        for (const void* document : item.reportedAfterDelay)
            report(document);
        ASSERT_TRUE(testsupport::drainMainQueue());
        EXPECT_EQ(*runs, item.runsInTheEnd ? 1 : 0) << item.name;
        // Later reports never run it again.
        report(&firstDocument);
        report(&secondDocument);
        ASSERT_TRUE(testsupport::drainMainQueue());
        EXPECT_LE(*runs, 1) << item.name;
    }
}

TEST(AfterFirstRuns, RunsAtTheLatestTimeWhenAWindowNeverReportsAndOnlyOnce)
{
    int runs = 0;
    const dispatch::Seconds latest { 0.2 };
    shell::runAfterFirstRuns(kDelay, latest, [] { return std::vector<const void*> { &firstDocument }; }, [&] { ++runs; });
    ASSERT_TRUE(testsupport::runMainLoopPastDeadline(kDelay));
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return runs > 0; }, 60s));
    report(&firstDocument);
    ASSERT_TRUE(testsupport::runMainLoopPastDeadline(latest));
    EXPECT_EQ(runs, 1);
}
