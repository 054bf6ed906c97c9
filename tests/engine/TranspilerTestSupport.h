#pragma once
// Helpers for the compile pipeline tests: a recorder of everything a transpiler announces, resource
// folders with chosen compiler scripts, and the reference compile by node.

#include "engine/CodeTranspiler.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace enginetest {

using namespace std::chrono_literals;

inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline std::filesystem::path sourceDirectory() { return VORLEN_SOURCE_DIR; }
inline std::filesystem::path fixture(const std::string& name) { return sourceDirectory() / "tests/engine/fixtures" / name; }

// Every announcement of one transpiler, in order: the notification and the delegate call that
// follows it must agree, and both must come on the main thread.
class Recorder : public engine::CodeTranspilerDelegate {
public:
    struct Event {
        std::string kind; // "start", "success", "failure", "idle"
        int64_t id = -1;  // the compile id for "start"
        foundation::Json failure;
        std::string javaScript; // the transpiler's JavaScript when the event came
        std::chrono::steady_clock::time_point at;
    };

    explicit Recorder(const std::shared_ptr<engine::CodeTranspiler>& transpiler) : m_transpiler(transpiler.get())
    {
        auto& center = foundation::NotificationCenter::defaultCenter();
        m_observer = foundation::ScopedObserver(center, center.addObserver({}, transpiler.get(), [this](const foundation::Notification& n) {
            notifications.push_back(n.name);
            if (n.name == engine::CodeTranspiler::kTranspilationFailureNotification)
                failureInfos.push_back(n.userInfo);
            else
                EXPECT_EQ(n.userInfo, foundation::Json::object()) << n.name;
            allOnMainThread = allOnMainThread && dispatch::isMainThread();
        }));
    }

    void transpilationStart(engine::CodeTranspiler& t, int64_t id) override { add("start", t, id); }
    void transpilationComplete(engine::CodeTranspiler& t) override { add("success", t); }
    void transpilationFailed(engine::CodeTranspiler& t, const foundation::Json& failure) override
    {
        add("failure", t, -1, failure);
    }
    void transpilerIdle(engine::CodeTranspiler& t) override { add("idle", t); }

    std::vector<std::string> kinds() const
    {
        std::vector<std::string> result;
        for (const Event& e : events)
            result.push_back(e.kind);
        return result;
    }
    size_t count(const std::string& kind) const
    {
        size_t n = 0;
        for (const Event& e : events)
            n += e.kind == kind;
        return n;
    }
    // Runs the main loop until the transpiler has gone idle `idles` times in all.
    bool waitForIdle(size_t idles = 1, dispatch::Seconds timeout = 60s)
    {
        return dispatch::runMainLoopUntil([&] { return count("idle") >= idles; }, timeout);
    }

    std::vector<Event> events;
    std::vector<std::string> notifications;
    std::vector<foundation::Json> failureInfos;
    bool allOnMainThread = true;

private:
    void add(const char* kind, engine::CodeTranspiler& t, int64_t id = -1, foundation::Json failure = nullptr)
    {
        EXPECT_EQ(&t, m_transpiler);
        allOnMainThread = allOnMainThread && dispatch::isMainThread();
        events.push_back({ kind, id, std::move(failure), t.javaScript(), std::chrono::steady_clock::now() });
    }

    engine::CodeTranspiler* m_transpiler;
    foundation::ScopedObserver m_observer;
};

inline std::shared_ptr<Recorder> attachRecorder(const std::shared_ptr<engine::CodeTranspiler>& transpiler)
{
    auto recorder = std::make_shared<Recorder>(transpiler);
    transpiler->setDelegate(recorder);
    return recorder;
}

// A resource folder of its own, removed with the object. Holds "VorlenTranspiler/<name>.js" for
// each given script; `withCompiler` copies the real bundled compiler in.
class ResourceFolder {
public:
    ResourceFolder(const std::map<std::string, std::string>& scripts, bool withCompiler)
    {
        char pattern[] = "/tmp/vorlen-resources-XXXXXX";
        m_path = mkdtemp(pattern);
        std::filesystem::create_directories(m_path / "VorlenTranspiler");
        if (withCompiler) {
            auto compiler = foundation::Bundle::main().pathForResource("coffee-script", "js", "VorlenTranspiler");
            EXPECT_TRUE(compiler.has_value());
            if (compiler)
                std::filesystem::copy_file(*compiler, m_path / "VorlenTranspiler/coffee-script.js");
        }
        for (const auto& [name, text] : scripts)
            std::ofstream(m_path / "VorlenTranspiler" / (name + ".js")) << text;
    }
    ~ResourceFolder() { std::filesystem::remove_all(m_path); }

    foundation::Bundle bundle() const { return foundation::Bundle(m_path); }

private:
    std::filesystem::path m_path;
};

// The pinned compiler's own answer for a file, run by node: {"js", "mappings"} or {"error"}.
inline foundation::Json compileWithNode(const std::filesystem::path& file)
{
    std::string command = std::string("\"") + VORLEN_NODE_EXECUTABLE + "\" \""
        + (sourceDirectory() / "tests/engine/fixtures/compile-with-node.js").string() + "\" \"" + sourceDirectory().string()
        + "\" \"" + file.string() + "\"";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        pclose(pipe);
    }
    auto parsed = foundation::parseJson(output);
    return parsed ? *parsed : foundation::Json();
}

} // namespace enginetest
