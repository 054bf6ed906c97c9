#include "TranspilerTestSupport.h"

#include "engine/CodeTranspiler.h"
#include "engine/V8Engine.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "support/ElapsedTime.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using engine::V8Engine;
using engine::V8Wrapper;
using namespace std::chrono_literals;

namespace {

// The wrapper is single-threaded by contract, not by thread: each call takes a V8 locker, so a
// test may drive it directly from its own thread.
V8Wrapper& sharedWrapper()
{
    static V8Wrapper* wrapper = new V8Wrapper();
    return *wrapper;
}

std::string capturedOutput(const std::function<void()>& action)
{
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

// A wrapper whose context creation fails, as it does when V8 cannot make one.
class WrapperWithoutContext : public V8Wrapper {
public:
    WrapperWithoutContext() : V8Wrapper(kDefaultExecutionTimeLimit, DeferSetup {}) { setup(); }

protected:
    void createContext() override {}
};

// A wrapper that tells how much memory its heap holds.
class WrapperWithHeapFigures : public V8Wrapper {
public:
    // Bytes of the heap backed by memory now (pages in use and pages kept for later).
    size_t physicalHeapBytes() const
    {
        v8::HeapStatistics statistics;
        isolate()->GetHeapStatistics(&statistics);
        return statistics.total_physical_size();
    }
};

} // namespace

TEST(V8Wrapper, ReleasingMemoryGivesGarbageBackAndKeepsWhatIsReachable)
{
    WrapperWithHeapFigures v8;
    v8.evaluate("var Kept = { items: [] }; for (var i = 0; i < 1000; i++) Kept.items.push('item ' + i); 0");
    // A compile's worth of short-lived objects, left for the collector.
    v8.evaluate("(function () { var all = []; for (var i = 0; i < 200000; i++) all.push({ at: i, text: 'x' + i }); return all.length; })()");
    v8.runPendingTasks();
    const size_t before = v8.physicalHeapBytes();

    v8.releaseMemory();
    const size_t after = v8.physicalHeapBytes();
    EXPECT_LT(after, before / 2) << before << " bytes before, " << after << " after";
    EXPECT_EQ(v8.evaluate("Kept.items.length + ':' + Kept.items[999]"), "\"1000:item 999\"");

    // Releasing again, or with nothing to collect, changes nothing that scripts see.
    v8.releaseMemory();
    EXPECT_EQ(v8.evaluate("Kept.items.pop()"), "\"item 999\"");
}

TEST(V8Wrapper, ReleasingMemoryFirstRunsTheScriptThatLetsGoOfTheLastRequest)
{
    WrapperWithHeapFigures v8;
    // Module state that still holds its last request's data, as a compiler's does.
    v8.evaluate("var Module = { last: [] }; for (var i = 0; i < 200000; i++) Module.last.push({ at: i, text: 'x' + i }); 0");
    v8.releaseMemory();
    const size_t holding = v8.physicalHeapBytes();

    v8.setScriptBeforeRelease("Module.last = null");
    v8.releaseMemory();
    EXPECT_LT(v8.physicalHeapBytes(), holding / 2) << holding << " bytes while the data was held";
    EXPECT_EQ(v8.evaluate("Module.last"), "null");

    // A script that throws is logged, and the release and later requests go on.
    v8.setScriptBeforeRelease("Module.missing.call()");
    v8.evaluate("Module.last = []; for (var i = 0; i < 200000; i++) Module.last.push({ at: i }); Module.last = null; 0");
    const size_t garbage = v8.physicalHeapBytes();
    v8.releaseMemory();
    EXPECT_LT(v8.physicalHeapBytes(), garbage);
    EXPECT_EQ(v8.evaluate("1 + 1"), "2");
}

// The compiler scripts as a project window's engine runs them: once idle, the engine keeps nothing
// of the last program it compiled, however long that was.
TEST(V8Wrapper, AnIdleCompilerEngineKeepsNothingOfTheLastProgram)
{
    WrapperWithHeapFigures v8;
    const foundation::Bundle bundle = foundation::Bundle::main();
    for (const char* name : { "coffee-script", "inferencer" }) {
        const std::optional<std::filesystem::path> path = bundle.pathForResource(name, "js", "VorlenTranspiler");
        ASSERT_TRUE(path) << name;
        v8.evaluate(enginetest::readText(*path));
    }
    auto compile = [&](const std::string& program) {
        const foundation::Json options = { { "returnScope", true }, { "returnAST", true }, { "returnLineMap", false } };
        const foundation::Json arguments = foundation::Json::array({ program, { { "sourceMap", true } }, options });
        return v8.invoke("cs2js", "Inferencer", arguments.dump());
    };
    ASSERT_NE(compile("a = 1").find("\"js\""), std::string::npos);
    v8.releaseMemory();
    const size_t small = v8.physicalHeapBytes();

    std::string program;
    for (int i = 0; i < 800; ++i) {
        const std::string n = std::to_string(i);
        program += "layer" + n + " = new Layer\n  x: " + n + "\n  width: " + std::to_string(40 + i % 300) + "\nlayer" + n
            + ".on Events.Click, -> print \"clicked " + n + " at #{layer" + n + ".x}\"\n";
    }
    ASSERT_NE(compile(program).find("\"js\""), std::string::npos);
    // Left alone, the compiler holds on to the program's tokens, text and line map (about 11 MiB
    // here, against 3 MiB for the whole engine after a one-line program).
    v8.releaseMemory();
    const size_t holding = v8.physicalHeapBytes();
    v8.setScriptBeforeRelease(engine::CodeTranspiler::kForgetLastProgram);
    v8.releaseMemory();
    EXPECT_LT(v8.physicalHeapBytes(), holding / 2) << holding << " bytes before, " << small << " after a one-line program";
    // And it compiles as before.
    EXPECT_NE(compile("b = 2").find("b = 2"), std::string::npos);
}

TEST(V8Wrapper, EvaluateAnswersTheJsonTextOfTheCompletionValue)
{
    struct Case {
        const char* script;
        const char* expected;
    };
    const Case cases[] = {
        { "1 + 1", "2" },
        { "'a' + 'b'", "\"ab\"" },
        { "({k: [1, null, 'é😀']})", "{\"k\":[1,null,\"é😀\"]}" },
        { "'caf\\u00e9'", "\"café\"" },              // one byte per character, above ASCII
        { "var declared;", "undefined" },        // completion value undefined
        { "(function() {})", "undefined" },      // JSON.stringify gives undefined for functions
        { "var o = {}; o.self = o; o", "" },     // cyclic: JSON.stringify throws
        { "this is not javascript", "" },        // does not compile
        { "throw new Error('boom')", "" },       // throws
    };
    for (const Case& c : cases)
        EXPECT_EQ(sharedWrapper().evaluate(c.script), c.expected) << c.script;
}

// What the scripts hand the host arrives as the UTF-8 V8 itself would write, whether V8 keeps the
// string one byte or two per character, flat or joined from pieces.
TEST(V8Wrapper, TextHandedToTheHostArrivesAsUtf8)
{
    V8Wrapper& v8 = sharedWrapper();
    std::vector<std::string> received;
    v8.setHostMessageHandler([&](const std::string& channel, std::string text, engine::TreeWords) {
        if (channel == "bytes")
            received.push_back(std::move(text));
    });
    struct Case {
        const char* text; // a JavaScript expression
        std::string expected;
    };
    const std::string longAscii(200000, 'a');
    const Case cases[] = {
        { "''", "" },
        { "'plain {\"json\": [1]}'", "plain {\"json\": [1]}" },
        { "'caf\\u00e9 \\u00ff\\u0080'", "caf\xC3\xA9 \xC3\xBF\xC2\x80" },
        { "'\\u2713 \\u07ff \\u0800'", "\xE2\x9C\x93 \xDF\xBF \xE0\xA0\x80" },
        { "'\\ud83d\\ude00'", "\xF0\x9F\x98\x80" },
        // Lone and reversed surrogates are written in their three-byte form, as V8 writes them.
        { "'a\\ud800b'", "a\xED\xA0\x80" "b" },
        { "'\\ude00\\ud83d'", "\xED\xB8\x80\xED\xA0\xBD" },
        { "'x\\udbff'", "x\xED\xAF\xBF" },
        // A long string joined from pieces, its one character above ASCII at the end.
        { "new Array(200001).join('a') + '\\u00e9'", longAscii + "\xC3\xA9" },
        { "new Array(200001).join('a') + '\\u2713'", longAscii + "\xE2\x9C\x93" },
    };
    for (const Case& c : cases) {
        received.clear();
        v8.evaluate(std::string("sendToHost('bytes', ") + c.text + "); 0");
        ASSERT_EQ(received.size(), 1u) << c.text;
        EXPECT_TRUE(received[0] == c.expected) << c.text << ": " << received[0].size() << " bytes, expected " << c.expected.size();
    }
    v8.setHostMessageHandler(nullptr);
}

// A tree handed over as an Int32Array and an array of strings arrives whole, copied out of the
// engine (later writes to the array do not reach it), a subarray from its own start; anything else
// in those places leaves the tree empty while the text still arrives.
TEST(V8Wrapper, TreeWordsHandedToTheHostArriveWithTheText)
{
    V8Wrapper& v8 = sharedWrapper();
    std::vector<std::pair<std::string, engine::TreeWords>> received;
    v8.setHostMessageHandler([&](const std::string& channel, std::string text, engine::TreeWords tree) {
        if (channel == "tree")
            received.emplace_back(std::move(text), std::move(tree));
    });
    v8.evaluate("var w = new Int32Array(8); w.set([5, -1, 7, 2147483647, -2147483648]);"
                " sendToHost('tree', '{}', w.subarray(1, 5), ['caf\\u00e9', '\\ud83d\\ude00', '']); w[1] = 9; 0");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].first, "{}");
    EXPECT_EQ(received[0].second.words, (std::vector<int32_t> { -1, 7, 2147483647, -2147483647 - 1 }));
    EXPECT_EQ(received[0].second.strings, (std::vector<std::string> { "caf\xC3\xA9", "\xF0\x9F\x98\x80", "" }));

    const char* const notATree[] = {
        "sendToHost('tree', 't')",
        "sendToHost('tree', 't', new Int32Array(2))",
        "sendToHost('tree', 't', new Float64Array(2), ['a'])",
        "sendToHost('tree', 't', [1, 2], ['a'])",
        "sendToHost('tree', 't', new Int32Array(2), 'a')",
        "sendToHost('tree', 't', new Int32Array(2), ['a', 3])",
    };
    for (const char* script : notATree) {
        received.clear();
        v8.evaluate(std::string(script) + "; 0");
        ASSERT_EQ(received.size(), 1u) << script;
        EXPECT_EQ(received[0].first, "t") << script;
        EXPECT_TRUE(received[0].second.words.empty() && received[0].second.strings.empty()) << script;
    }
    v8.setHostMessageHandler(nullptr);
}

TEST(V8Wrapper, SyntaxErrorCompilesWithoutRunningAndNamesTheLine)
{
    V8Wrapper& v8 = sharedWrapper();
    struct Case {
        const char* script;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        { "var a = 1;\nfunction f() { return a; }", std::nullopt },
        // Valid scripts that would throw, loop or change the context are not run.
        { "throw new Error('boom')", std::nullopt },
        { "while (true) {}", std::nullopt },
        { "globalThis.ranByTheCheck = true;", std::nullopt },
        { "var a = 1;\n<!DOCTYPE html>", "SyntaxError: Unexpected token '<' (line 2)" },
        { "window.Vorlen = { layers: [1, 2,\n", "SyntaxError: Unexpected end of input (line 2)" },
        // An error inside a function that is compiled lazily is still found.
        { "function later() {\n  return 1 +;\n}", "SyntaxError: Unexpected token ';' (line 2)" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(v8.syntaxError(c.script), c.error) << c.script;
    EXPECT_EQ(v8.evaluate("typeof ranByTheCheck"), "\"undefined\"");
}

TEST(V8Wrapper, InvokeCallsTheNamedMethodWithTheGlobalObjectAsReceiver)
{
    V8Wrapper& v8 = sharedWrapper();
    v8.evaluate("var Tools = { marker: 'tools',"
                "  receiver: function() { return this === globalThis ? 'global' : this.marker; },"
                "  echo: function() { return Array.prototype.slice.call(arguments); },"
                "  nothing: function() {},"
                "  fails: function() { throw new Error('no'); },"
                "  calls: 0, count: function() { Tools.calls++; return Tools.calls; } };"
                "var NotAnObject = 3;");

    struct Case {
        std::optional<std::string> object;
        std::optional<std::string> method;
        const char* arguments;
        const char* expected;
    };
    const Case cases[] = {
        { "Tools", "receiver", "[]", "\"global\"" },
        { "Tools", "echo", "[\"a\", 1, {\"b\": true}]", "[\"a\",1,{\"b\":true}]" },
        { "Tools", "nothing", "[]", "undefined" },
        { "Tools", "fails", "[]", "" },
        { "Missing", "echo", "[]", "" },
        { "Tools", "missing", "[]", "" },
        { "NotAnObject", "toString", "[]", "" },
        { std::nullopt, "echo", "[]", "" },
        { "Tools", std::nullopt, "[]", "" },
        { "Tools", "echo", "{\"not\": \"an array\"}", "" },
        { "Tools", "echo", "[unparsable", "" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(v8.invoke(c.method, c.object, c.arguments), c.expected)
            << c.object.value_or("(none)") << "." << c.method.value_or("(none)") << " " << c.arguments;
    }

    // Bad arguments are reported and the function is not called.
    std::string output = capturedOutput([&] { EXPECT_EQ(v8.invoke("count", "Tools", "{}"), ""); });
    EXPECT_EQ(output, "Bad arguments ({}). Expecting a string containing a JSON Array");
    EXPECT_EQ(v8.evaluate("Tools.calls"), "0");
}

TEST(V8Wrapper, PrintWritesEachArgumentBehindThePrefix)
{
    V8Wrapper& v8 = sharedWrapper();
    EXPECT_EQ(capturedOutput([&] { v8.evaluate("print()"); }), "");
    EXPECT_EQ(capturedOutput([&] { v8.evaluate("print('a', 1)"); }), "<<v8>> a <<v8>> 1\n");
    EXPECT_EQ(capturedOutput([&] { v8.evaluate("console.log({})"); }), "<<v8>> [object Object]\n");
    EXPECT_EQ(capturedOutput([&] { v8.evaluate("console.warn('careful')"); }), "<<v8>> careful\n");
}

TEST(V8Wrapper, PrintedLinesGoToTheConsoleWhereverItIsSent)
{
    V8Wrapper& v8 = sharedWrapper();
    std::FILE* console = std::tmpfile();
    ASSERT_NE(console, nullptr);
    std::FILE* previous = foundation::setConsoleStream(console);
    const std::string output = capturedOutput([&] {
        v8.evaluate("print('a\\u0000b', 2)");
        v8.invoke("m", "NoSuchObject", "[]");
    });
    EXPECT_EQ(foundation::setConsoleStream(previous), console);
    EXPECT_EQ(output, "") << "nothing reaches standard output while the console is sent elsewhere";

    std::rewind(console);
    std::string written;
    for (int c; (c = std::fgetc(console)) != EOF;)
        written += static_cast<char>(c);
    std::fclose(console);
    EXPECT_EQ(written, std::string("<<v8>> a\0b <<v8>> 2\n", 20) + "Object NoSuchObject not found\n");
}

TEST(V8Wrapper, WithoutAContextEveryCallAnswersEmpty)
{
    testing::internal::CaptureStderr();
    WrapperWithoutContext v8;
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(v8.hasContext());
    EXPECT_EQ(v8.evaluate("1 + 1"), "");
    EXPECT_EQ(v8.invoke("cs2js", "Inferencer", "[]"), "");
    EXPECT_EQ(v8.syntaxError("1 + 1"), "no script engine");
}

TEST(V8Wrapper, RunawayScriptIsStoppedAndTheWrapperKeepsWorking)
{
    V8Wrapper v8(0.2s);
    v8.evaluate("var Loops = { forever: function() { for (;;) {} } };");

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(v8.evaluate("while (true) {}"), "");
    EXPECT_EQ(v8.invoke("forever", "Loops", "[]"), "");
    EXPECT_TRUE(testsupport::tookLessThan(started, 5s, "two runaway scripts stopped at 0.2 s each"));

    EXPECT_EQ(v8.evaluate("6 * 7"), "42");
    EXPECT_EQ(v8.invoke("toString", "Loops", "[]"), "\"[object Object]\"");
    // A call that ends in time is not stopped by its expired watch later on. The last call's
    // watch expires on the global queue through a delayed call: one set now with the same limit
    // comes after it, and once the global queue has finished what it took before, that expiry
    // has been handled.
    auto expired = std::make_shared<std::promise<void>>();
    dispatch::after(0.2s, dispatch::globalQueue(), [expired] { expired->set_value(); });
    ASSERT_EQ(expired->get_future().wait_for(60s), std::future_status::ready);
    ASSERT_TRUE(testsupport::waitForGlobalQueueWork());
    EXPECT_EQ(v8.evaluate("var s = 0; for (var i = 0; i < 1000; i++) s += i; s"), "499500");
}

#ifndef NDEBUG
TEST(V8WrapperDeathTest, AWrapperUsedFromAThreadOtherThanItsOwnAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    V8Wrapper& v8 = sharedWrapper(); // made and used on this thread
    auto other = dispatch::SerialQueue::create("other");
    EXPECT_DEATH(other->sync([&] { v8.evaluate("1"); }), "A script engine used on a thread other than its own");
}
#endif

TEST(V8Engine, QueuesAreNumberedInCreationOrder)
{
    auto first = V8Engine::create();
    auto second = V8Engine::create();
    const int64_t number = std::stoll(first->queueLabel().substr(std::string("V8EngineQueue_").size()));
    EXPECT_EQ(first->queueLabel(), "V8EngineQueue_" + std::to_string(number));
    EXPECT_EQ(second->queueLabel(), "V8EngineQueue_" + std::to_string(number + 1));
    EXPECT_GE(V8Engine::nrOfInstances(), number + 2);
}

TEST(V8Engine, RequestsRunInOrderAndAnswerOnTheMainThread)
{
    auto engine = V8Engine::create();
    std::vector<std::string> answers;
    bool allOnMainThread = true;
    auto record = [&](const std::string& result) {
        allOnMainThread = allOnMainThread && dispatch::isMainThread();
        answers.push_back(result);
    };
    // Made right after construction: they wait for the wrapper and then run in order.
    engine->evaluateScript("var Log = { items: [], add: function(x) { Log.items.push(x); return Log.items.length; } }; 0",
                           record);
    engine->invokeMethod("Log", "add", foundation::Json::array({ "a" }), record);
    engine->evaluateScript("Log.add('b')", record);
    engine->invokeMethod("Log", "add", foundation::Json::array({ "c" }));
    engine->evaluateScript("Log.items", record);
    // Text that is not UTF-8 cannot be written as JSON: the function is called with no arguments.
    engine->invokeMethod("Log", "add", foundation::Json::array({ std::string("\xff\xfe") }), record);

    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return answers.size() == 5; }, 60s));
    EXPECT_TRUE(allOnMainThread);
    EXPECT_EQ(answers, (std::vector<std::string> { "0", "1", "2", "[\"a\",\"b\",\"c\"]", "4" }));
}

TEST(V8Engine, LastReferenceDroppedOnItsOwnQueueDisposesSafely)
{
    auto engine = V8Engine::create();
    std::weak_ptr<V8Engine> watcher = engine;
    bool answered = false;
    // The queued request holds the engine; once our reference is gone, the request's is the last
    // one and the engine ends on its own queue's thread.
    engine->evaluateScript("var s = 0; for (var i = 0; i < 2e6; i++) s += i; s > 0", [&](const std::string& result) {
        EXPECT_EQ(result, "true");
        answered = true;
    });
    engine.reset();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return answered && watcher.expired(); }, 60s));

    // Engines made afterwards work as before.
    auto next = V8Engine::create();
    std::string result;
    next->evaluateScript("'still working'", [&](const std::string& text) { result = text; });
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !result.empty(); }, 60s));
    EXPECT_EQ(result, "\"still working\"");
}

TEST(V8Engine, EngineDroppedOnTheMainThreadWithWorkQueued)
{
    auto engine = V8Engine::create();
    std::weak_ptr<V8Engine> watcher = engine;
    engine->evaluateScript("1");
    engine->invokeMethod("Nothing", "here", foundation::Json::array());
    engine.reset();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return watcher.expired(); }, 60s));
}

TEST(V8Engine, AnEngineWaitingToReleaseItsMemoryEndsWhenItsOwnerLetsGo)
{
    auto engine = V8Engine::create();
    std::weak_ptr<V8Engine> watcher = engine;
    bool answered = false;
    engine->evaluateScript("'done'", [&](const std::string&) { answered = true; });
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return answered; }, 60s));
    // The release armed by that request must not hold the engine (and its isolate) until it is due.
    const auto released = std::chrono::steady_clock::now();
    engine.reset();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return watcher.expired(); }, 60s));
    EXPECT_TRUE(testsupport::tookLessThan(released, V8Engine::kIdleReleaseDelay, "ending an engine whose memory release is armed"));
}

// An engine whose next request is not about to come gives its garbage back soon after its last
// request, once per quiet spell, and a shorter delay set before the release never makes it come
// early once the delay has grown again. The release is seen through the script it runs first.
TEST(V8Engine, TheIdleReleaseFollowsTheDelaySetLastAndComesOncePerQuietSpell)
{
    auto engine = V8Engine::create();
    std::atomic<int> released { 0 };
    engine->setHostMessageHandler([&](const std::string& channel, std::string, engine::TreeWords) {
        if (channel == "released")
            ++released;
    });
    engine->setScriptBeforeRelease("sendToHost('released', '')");
    auto served = [&](const std::string& script) {
        bool answered = false;
        engine->evaluateScript(script, [&](const std::string&) { answered = true; });
        return dispatch::runMainLoopUntil([&] { return answered; }, 60s);
    };
    const dispatch::Seconds quick { 0.05 };

    // Nothing served yet: nothing to give back, whatever the delay.
    engine->setIdleReleaseDelay(quick);
    ASSERT_TRUE(testsupport::runMainLoopPastDeadline(10 * quick));
    EXPECT_EQ(released.load(), 0);
    EXPECT_EQ(engine->releases(), 0u);

    ASSERT_TRUE(served("var garbage = []; for (var i = 0; i < 100000; i++) garbage.push({ i: i }); garbage = null; 0"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return engine->releases() == 1; }, 60s)) << "waited 60 s for the release";
    EXPECT_EQ(released.load(), 1);
    // Served nothing since: setting the delay again arms nothing.
    engine->setIdleReleaseDelay(quick);
    ASSERT_TRUE(testsupport::runMainLoopPastDeadline(10 * quick));
    EXPECT_EQ(engine->releases(), 1u);

    // The delay grows right after a request (the window became the key window): the release
    // armed for the shorter delay does not come, and the request still gets its release once the
    // delay is short again. The shorter delay leaves the main loop ample time, on a loaded machine
    // too, to grow it before that release would be due.
    const dispatch::Seconds shorter { 3.0 };
    engine->setIdleReleaseDelay(shorter);
    ASSERT_TRUE(served("1"));
    engine->setIdleReleaseDelay(V8Engine::kIdleReleaseDelay);
    ASSERT_TRUE(testsupport::runMainLoopPastDeadline(shorter + dispatch::Seconds { 1.0 }));
    EXPECT_EQ(engine->releases(), 1u);
    engine->setIdleReleaseDelay(quick);
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return engine->releases() == 2; }, 60s)) << "waited 60 s for the second release";
    EXPECT_EQ(released.load(), 2);
    EXPECT_EQ(engine->idleReleaseDelay(), quick);

    // The engine answers as before.
    std::string answer;
    engine->evaluateScript("typeof garbage + ':' + (40 + 2)", [&](const std::string& result) { answer = result; });
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !answer.empty(); }, 60s));
    EXPECT_EQ(answer, "\"object:42\"");
}

TEST(V8Engine, RunawayRequestDoesNotBlockTheQueue)
{
    auto engine = V8Engine::create(0.2s);
    std::vector<std::string> answers;
    engine->evaluateScript("while (true) {}", [&](const std::string& result) { answers.push_back(result); });
    engine->evaluateScript("'next'", [&](const std::string& result) { answers.push_back(result); });
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return answers.size() == 2; }, 60s));
    EXPECT_EQ(answers, (std::vector<std::string> { "", "\"next\"" }));
}

TEST(V8Engine, AnswerTakenOnTheEnginesQueueNeedsNoMainLoop)
{
    auto engine = V8Engine::create();
    engine->evaluateScript("var Sum = { of: function(a, b) { return a + b; } }; 0");
    std::promise<std::pair<std::string, std::string>> taken;
    engine->invokeMethodAnsweringOnQueue("Sum", "of", foundation::Json::array({ 2, 3 }), [&](std::string result) {
        taken.set_value({ std::move(result), dispatch::currentQueueLabel() });
    });
    // The main loop does not run while this waits: the answer must not need it.
    std::future<std::pair<std::string, std::string>> answer = taken.get_future();
    ASSERT_EQ(answer.wait_for(60s), std::future_status::ready);
    const auto [result, queue] = answer.get();
    EXPECT_EQ(result, "5");
    EXPECT_EQ(queue, engine->queueLabel());

    // A failing call is answered the same way, with the empty text, and requests keep their order.
    std::vector<std::string> order;
    std::mutex orderMutex;
    bool done = false;
    engine->invokeMethodAnsweringOnQueue("Nothing", "here", foundation::Json::array(), [&](std::string failed) {
        std::lock_guard lock(orderMutex);
        order.push_back("failed:" + failed);
    });
    engine->evaluateScript("'after'", [&](const std::string& after) {
        std::lock_guard lock(orderMutex);
        order.push_back(after);
        done = true;
    });
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return done; }, 60s));
    EXPECT_EQ(order, (std::vector<std::string> { "failed:", "\"after\"" }));
}
