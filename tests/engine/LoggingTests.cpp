/*
 * Checks that the logging calls hand complete records to whichever sink is installed, that the
 * default sink copes with null strings, and that notification names are stable across threads. The
 * fixture swaps in a sink that copies each record into a vector, and the tests then compare that
 * vector with the calls in the order they were made. The default sink is tested without the
 * fixture, by capturing stderr instead.
 */
#include "engine/Logging.h"
#include "engine/NotificationName.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

using namespace engine;

namespace {

// What a sink saw, with the strings copied and null kept apart from empty.
struct Seen {
    // Kept as a bare pointer and compared by address only; the logger itself belongs to the test.
    const Logger* logger;
    std::optional<std::string> filename, functionName, domain, message;
    int32_t lineNumber, level;
    bool isMarker;
};

std::optional<std::string> copy(const char* text)
{
    return text ? std::optional<std::string>(text) : std::nullopt;
}

class LoggingTest : public testing::Test {
protected:
    void SetUp() override
    {
        // setLogSink() returns the sink it replaces, which is kept so that it can be put back. The
        // new sink captures this and must not stay installed longer than the fixture lives.
        previous = setLogSink([this](const LogRecord& r) {
            seen.push_back(Seen { r.logger, copy(r.filename), copy(r.functionName), copy(r.domain), copy(r.message), r.lineNumber, r.level, r.isMarker });
        });
    }
    void TearDown() override { setLogSink(previous); }

    std::vector<Seen> seen;
    LogSink previous;
};

} // namespace

TEST_F(LoggingTest, EveryFormReachesTheSinkWithItsFields)
{
    Logger logger;
    LogMessage("memory", 3, "deinit");
    LogMessageF("file.cpp", 12, "run", "net", 1, "%d of %s", 2, "three");
    LogMessageTo(&logger, "ui", 2, "x=%.1f", 1.5);
    LogMessageToF(&logger, "a.cpp", 7, "f", "io", 4, "%s", "done");
    LogMarker("start");
    // ASSERT stops the test here if a record is absent, since the indexing below would otherwise
    // read past the end of the vector.
    ASSERT_EQ(seen.size(), 5u);

    EXPECT_EQ(seen[0].domain, "memory");
    EXPECT_EQ(seen[0].level, 3);
    EXPECT_EQ(seen[0].message, "deinit");
    // The short form takes no file, so the field must arrive as null rather than as an empty
    // string.
    EXPECT_EQ(seen[0].filename, std::nullopt);

    EXPECT_EQ(seen[1].filename, "file.cpp");
    EXPECT_EQ(seen[1].lineNumber, 12);
    EXPECT_EQ(seen[1].functionName, "run");
    EXPECT_EQ(seen[1].message, "2 of three");

    EXPECT_EQ(seen[2].logger, &logger);
    EXPECT_EQ(seen[2].message, "x=1.5");

    EXPECT_EQ(seen[3].logger, &logger);
    EXPECT_EQ(seen[3].filename, "a.cpp");
    EXPECT_EQ(seen[3].domain, "io");
    EXPECT_EQ(seen[3].message, "done");

    EXPECT_TRUE(seen[4].isMarker);
    EXPECT_EQ(seen[4].message, "start");
}

TEST_F(LoggingTest, AbsentStringsArriveAsNullNotEmpty)
{
    LogMessage(nullptr, 3, "deinit");
    LogMessage("", 3, nullptr);
    LogMarker(nullptr);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].domain, std::nullopt);
    EXPECT_EQ(seen[1].domain, "");
    EXPECT_EQ(seen[1].message, std::nullopt);
    EXPECT_EQ(seen[2].message, std::nullopt);
}

TEST(Logging, DefaultSinkAcceptsNullDomainsAndMarkers)
{
    // The GLib sink must take every form without a domain, file or message; nothing to compare.
    testing::internal::CaptureStderr();
    // Only this message is looked for in stderr afterwards; the two calls after it merely have to
    // return. The second passes a null format as well as a null file and function.
    LogMessage(nullptr, 0, "critical without domain");
    LogMessageF(nullptr, 0, nullptr, "vorlen-test", 2, nullptr);
    LogMarker(nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("critical without domain"), std::string::npos);
}

TEST(NotificationName, NamesAreFixedAndSafeOnFirstConcurrentUse)
{
    std::vector<std::thread> threads;
    // Both vectors get their full size before any thread starts. Each thread then assigns only its
    // own elements, so no lock is needed, and the joins come before the first read.
    std::vector<std::string> refresh(4), hide(4);
    for (size_t i = 0; i < refresh.size(); ++i)
        threads.emplace_back([&, i] {
            refresh[i] = NotificationName::VorlenRefresh();
            hide[i] = NotificationName::HideActions();
        });
    for (auto& thread : threads)
        thread.join();
    for (size_t i = 0; i < refresh.size(); ++i) {
        EXPECT_EQ(refresh[i], "VorlenRefreshNotification");
        EXPECT_EQ(hide[i], "HideActionsNotification");
    }
}
