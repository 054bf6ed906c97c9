#include "engine/CompileAnswer.h"

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/JsonPieces.h"

namespace engine {

namespace {

// The thread that reads handed-over parts. A tree is tens of thousands of small allocations: read
// always on the same thread, they come from that thread's malloc arena, which still holds the pages
// of the trees read and freed before. On whichever worker of the global queue was free, a cold arena
// grew for them, page by page: a thousand to three thousand page faults, 20 to 60 ms on a virtual
// machine, which made the reading outlast code generation and the answer wait for it. Never
// destroyed, as the global queue is not: a reading may still run while the process exits.
dispatch::Queue& partsReader()
{
    static auto* reader = new std::shared_ptr<dispatch::SerialQueue>(dispatch::SerialQueue::create("compile parts"));
    return **reader;
}

foundation::Json fallbackFailure(std::string message)
{
    return { { "lineNumber", "-1" }, { "errorType", "Transpiler" }, { "message", std::move(message) } };
}

// Why a success answer cannot be used, or "" when it has every required key with the right kind.
std::string missingSuccessKey(const foundation::Json& answer)
{
    struct Required {
        const char* key;
        bool (foundation::Json::*hasKind)() const noexcept;
        const char* kind;
        bool optional = false;
    };
    static constexpr Required required[] = {
        { "js", &foundation::Json::is_string, "a string" },
        { "ast", &foundation::Json::is_object, "an object" },
        { "info", &foundation::Json::is_object, "an object" },
        // Left out by a host that rebuilds the line map from the v3 map.
        { "sourceMap", &foundation::Json::is_object, "an object", true },
        { "v3SourceMap", &foundation::Json::is_string, "a string" },
    };
    for (const Required& entry : required) {
        const foundation::Json* value = foundation::member(answer, entry.key);
        if (!value && entry.optional)
            continue;
        if (!value || !(value->*entry.hasKind)())
            return std::string("Returned an incomplete answer: \"") + entry.key + "\" is missing or not " + entry.kind;
    }
    return {};
}

} // namespace

std::shared_ptr<HandedOverParts> HandedOverParts::read(std::string text, TreeWords tree)
{
    auto parts = std::make_shared<HandedOverParts>();
    partsReader().async([parts, text = std::move(text), tree = std::move(tree)] {
        std::optional<foundation::Json> value = foundation::parseLargeJson(text);
        if (value && value->is_object() && !tree.empty()) {
            // The tree stands as the object's "ast", one level below it.
            std::optional<foundation::Json> ast = readTreeWords(tree, 2);
            if (ast)
                (*value)["ast"] = std::move(*ast);
            else
                value.reset();
        }
        std::lock_guard lock(parts->m_mutex);
        if (value && value->is_object())
            parts->m_value = std::move(value);
        parts->m_done = true;
        parts->m_read.notify_all();
    });
    return parts;
}

std::optional<foundation::Json> HandedOverParts::take()
{
    std::unique_lock lock(m_mutex);
    m_read.wait(lock, [&] { return m_done; });
    return std::move(m_value);
}

namespace {

// Moves the members that `answer` says it handed over from `parts` into it.
void addHandedOverParts(foundation::Json& answer, const std::shared_ptr<HandedOverParts>& parts)
{
    auto names = answer.find("handedOver");
    if (names == answer.end())
        return;
    std::optional<foundation::Json> handed = parts ? parts->take() : std::nullopt;
    if (names->is_array() && handed) {
        for (const foundation::Json& name : *names) {
            if (!name.is_string())
                continue;
            auto part = handed->find(name.get_ref<const std::string&>());
            if (part != handed->end())
                answer[name.get_ref<const std::string&>()] = std::move(*part);
        }
    }
    answer.erase(names);
}

} // namespace

CompileAnswer readCompileAnswer(const std::string& answer, std::shared_ptr<HandedOverParts> parts)
{
    // A long program's answer runs to megabytes: it is read in pieces on several threads.
    std::optional<foundation::Json> parsed = foundation::parseLargeJson(answer);
    if (!parsed || !parsed->is_object())
        return { std::nullopt, fallbackFailure("Returned invalid JSON string: " + answer) };
    if (const foundation::Json* failure = foundation::member(*parsed, "error"); failure && failure->is_object())
        return { std::nullopt, *failure };
    addHandedOverParts(*parsed, parts);
    if (std::string missing = missingSuccessKey(*parsed); !missing.empty())
        return { std::nullopt, fallbackFailure(std::move(missing)) };
    return { std::move(parsed), {} };
}

} // namespace engine
