#pragma once
// A scripted web engine for unit tests and the headless host: no page, no display. It records what
// it is asked to load and run, answers evaluations from a table of scripts or from a handler, and
// lets the caller play the page's part: start, commit, finish or fail a load, navigate (through the
// navigation policy) and post script messages. Answers and messages reach the view on the main
// queue, as a real engine's do.

#include "platform/foundation/Lifetime.h"
#include "platform/webkit/WebEngine.h"

#include <map>
#include <vector>

namespace webkit {

class FakeWebEngine : public WebEngine {
public:
    // The message of an evaluation that neither the table nor the handler answers.
    static constexpr const char* kNoAnswerMessage = "FakeWebEngine has no answer for this script";

    FakeWebEngine();
    ~FakeWebEngine() override;

    // What the engine was asked, in order.
    const std::vector<std::string>& loadedURIs() const { return m_loadedURIs; }
    const std::vector<std::string>& evaluatedScripts() const { return m_evaluatedScripts; }
    const std::vector<std::string>& userScripts() const { return m_userScripts; }
    int stopCount() const { return m_stopCount; }

    // Answers. The table wins over the handler.
    void answer(const std::string& script, JavaScriptResult result) { m_answers[script] = std::move(result); }
    void setEvaluator(std::function<JavaScriptResult(const std::string& script)> evaluator) { m_evaluator = std::move(evaluator); }

    // Every load requested from now on starts, commits and finishes by itself on the main queue.
    void setFinishesLoadsAutomatically(bool on) { m_finishesLoads = on; }

    // The page's part. Reports go to the client at once, as engine signals do.
    void startLoad();
    void commitLoad();
    void finishLoad();
    void failLoad(const std::string& message, LoadFailureKind kind = LoadFailureKind::Error);
    // The page navigates: the policy decides; an allowed navigation starts a load of `uri`.
    // Answers whether it was allowed.
    bool navigate(const std::string& uri, NavigationType type);
    // The page posts `json` (the JSON text of the posted value) to the "_webkit" handler.
    void postScriptMessage(const std::string& json);

    void loadURI(const std::string& uri) override;
    void stopLoading() override;
    std::string uri() const override { return m_uri; }
    void evaluateJavaScript(const std::string& script, JavaScriptCompletion completion) override;
    void addUserScript(const std::string& source) override { m_userScripts.push_back(source); }
    void removeAllUserScripts() override { m_userScripts.clear(); }
    void setUserAgent(const std::string& userAgent) override { m_userAgent = userAgent; }
    std::string userAgent() const override { return m_userAgent; }
    void setInspectorVisible(bool visible) override { m_inspectorVisible = visible; }
    bool isInspectorVisible() const override { return m_inspectorVisible; }
    void setDrawsBackground(bool draws) override { m_drawsBackground = draws; }
    bool drawsBackground() const { return m_drawsBackground; }

private:
    void later(std::function<void()> block);

    std::vector<std::string> m_loadedURIs;
    std::vector<std::string> m_evaluatedScripts;
    std::vector<std::string> m_userScripts;
    std::map<std::string, JavaScriptResult> m_answers;
    std::function<JavaScriptResult(const std::string&)> m_evaluator;
    std::string m_uri;
    std::string m_userAgent;
    int m_stopCount = 0;
    bool m_finishesLoads = false;
    bool m_inspectorVisible = false;
    bool m_drawsBackground = true;
    foundation::Lifetime m_lifetime;
};

} // namespace webkit
