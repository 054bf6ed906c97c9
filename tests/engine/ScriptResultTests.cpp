// The engine tells its failures apart: each kind comes back as its own outcome and is logged as
// its own message, while the string interface still answers the JSON text or "".

#include "engine/Logging.h"
#include "engine/V8Wrapper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

using engine::ScriptOutcome;
using engine::V8Wrapper;
using namespace std::chrono_literals;

namespace {

struct LoggedMessage {
    std::string domain;
    int32_t level;
    std::string message;
};

// Collects what the engine logs while it lives; the GLib sink comes back afterwards.
class LogCapture {
public:
    LogCapture()
    {
        m_previous = engine::setLogSink([this](const engine::LogRecord& record) {
            m_messages.push_back({ record.domain ? record.domain : "", record.level, record.message ? record.message : "" });
        });
    }
    ~LogCapture() { engine::setLogSink(m_previous); }
    std::vector<LoggedMessage> take() { return std::exchange(m_messages, {}); }

private:
    engine::LogSink m_previous;
    std::vector<LoggedMessage> m_messages;
};

// One call, either an evaluate (no object) or an invoke.
struct Call {
    std::optional<std::string> object;
    std::optional<std::string> method;
    std::string text; // the script, or the argument text of an invoke
};

} // namespace

TEST(ScriptResult, EachFailureHasItsOwnOutcomeAndItsOwnLogMessage)
{
    // A short limit, so that the runaway case ends quickly; everything else finishes in time.
    V8Wrapper v8(0.3s);
    v8.evaluate("var Tools = { echo: function(x) { return x; }, forever: function() { for (;;) {} } };");

    struct Case {
        const char* name;
        Call call;
        ScriptOutcome outcome;
        const char* json;             // what the string interface answers
        const char* loggedStartsWith; // the one message logged, or null for none
    };
    const Case cases[] = {
        { "success", { "Tools", "echo", "[[1, \"a\"]]" }, ScriptOutcome::Success, "[1,\"a\"]", nullptr },
        { "compile error", { std::nullopt, std::nullopt, "this is not javascript" }, ScriptOutcome::CompileError, "",
          "Failed to compile: SyntaxError" },
        { "missing object", { "Nobody", "echo", "[]" }, ScriptOutcome::ObjectNotFound, "", "object not found: Nobody" },
        { "absent object name", { std::nullopt, "echo", "[]" }, ScriptOutcome::ObjectNotFound, "", "object not found: (null)" },
        { "missing method", { "Tools", "nothing", "[]" }, ScriptOutcome::MethodNotFound, "", "method not found: Tools.nothing" },
        { "bad arguments", { "Tools", "echo", "{\"a\": 1}" }, ScriptOutcome::BadArguments, "", "bad arguments: {\"a\": 1}" },
        { "terminated", { "Tools", "forever", "[]" }, ScriptOutcome::Terminated, "", "script terminated: ran longer than 0.3 s" },
        { "threw", { std::nullopt, std::nullopt, "throw new Error('boom')" }, ScriptOutcome::Threw, "",
          "script threw: Error: boom" },
        { "not serializable", { std::nullopt, std::nullopt, "var o = {}; o.self = o; o" }, ScriptOutcome::NotSerializable, "",
          "result not serializable: TypeError" },
    };

    LogCapture log;
    testing::internal::CaptureStdout(); // the printed messages are checked elsewhere
    for (const Case& c : cases) {
        const bool isEvaluate = !c.call.object && !c.call.method;
        engine::ScriptResult result = isEvaluate ? v8.evaluateScript(c.call.text)
                                                 : v8.invokeMethod(c.call.method, c.call.object, c.call.text);
        EXPECT_EQ(result.outcome, c.outcome) << c.name << ": " << engine::describe(result.outcome) << " " << result.text;
        EXPECT_EQ(result.jsonOrEmpty(), c.json) << c.name;
        // The result-keeping calls log nothing themselves.
        EXPECT_TRUE(log.take().empty()) << c.name;

        std::string answer = isEvaluate ? v8.evaluate(c.call.text) : v8.invoke(c.call.method, c.call.object, c.call.text);
        EXPECT_EQ(answer, c.json) << c.name;
        std::vector<LoggedMessage> logged = log.take();
        if (!c.loggedStartsWith) {
            EXPECT_TRUE(logged.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(logged.size(), 1u) << c.name;
        EXPECT_EQ(logged[0].domain, "V8Engine") << c.name;
        EXPECT_TRUE(logged[0].message.starts_with(c.loggedStartsWith)) << c.name << ": " << logged[0].message;
    }
    testing::internal::GetCapturedStdout();

    // After the stop the wrapper takes the next call as usual.
    EXPECT_EQ(v8.evaluate("6 * 7"), "42");
}
