#include "platform/foundation/JsonPieces.h"

#include "platform/dispatch/Queue.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace foundation {

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// An array or object longer than a piece: where its brackets stand and the commas that separate its
// own elements (not those of its elements).
struct LargeContainer {
    size_t open = 0;
    size_t close = 0;
    bool isObject = false;
    std::vector<size_t> commas;
};

enum class ScanOutcome { Regular, TooDeep, Irregular };

// The position of the quote that ends the string whose opening quote is at `open`, or kNone.
size_t stringEnd(std::string_view text, size_t open)
{
    for (size_t at = open + 1; at < text.size();) {
        const void* found = std::memchr(text.data() + at, '"', text.size() - at);
        if (!found)
            return kNone;
        const size_t quote = static_cast<size_t>(static_cast<const char*>(found) - text.data());
        size_t backslashes = 0;
        while (quote - backslashes > open + 1 && text[quote - backslashes - 1] == '\\')
            ++backslashes;
        if (backslashes % 2 == 0)
            return quote;
        at = quote + 1;
    }
    return kNone;
}

// One pass over `text`: its one array or object at the top (with blanks around it only), its
// brackets balanced and of matching kinds outside strings, no deeper than the nesting limit.
// Records the containers longer than `pieceSize`, by the position of their opening bracket. Any
// other shape of text is `Irregular`, and is left to the plain parser to judge.
ScanOutcome scan(std::string_view text, size_t pieceSize, std::unordered_map<size_t, LargeContainer>& large, size_t& root)
{
    struct Open {
        size_t at;
        char bracket;
        size_t commasFrom;
    };
    std::vector<Open> stack;
    // The commas of every open container, innermost last: a container's own commas follow those
    // of its parent, and leave the list when it closes.
    std::vector<size_t> commas;
    root = kNone;
    bool rootClosed = false;
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (rootClosed || stack.empty()) {
            if (isJsonSpace(c))
                continue;
            if (rootClosed || (c != '{' && c != '['))
                return ScanOutcome::Irregular;
        }
        switch (c) {
        case '"':
            at = stringEnd(text, at);
            if (at == kNone)
                return ScanOutcome::Irregular;
            break;
        case '{':
        case '[':
            if (stack.size() >= kJsonNestingLimit)
                return ScanOutcome::TooDeep;
            if (stack.empty())
                root = at;
            stack.push_back({ at, c, commas.size() });
            break;
        case '}':
        case ']': {
            const Open open = stack.back();
            stack.pop_back();
            if ((c == '}') != (open.bracket == '{'))
                return ScanOutcome::Irregular;
            if (at - open.at > pieceSize) {
                LargeContainer& container = large[open.at];
                container.open = open.at;
                container.close = at;
                container.isObject = c == '}';
                container.commas.assign(commas.begin() + static_cast<std::ptrdiff_t>(open.commasFrom), commas.end());
            }
            commas.resize(open.commasFrom);
            rootClosed = stack.empty();
            break;
        }
        case ',':
            commas.push_back(at);
            break;
        default:
            break;
        }
    }
    return rootClosed ? ScanOutcome::Regular : ScanOutcome::Irregular;
}

// How a large container is read: runs of its elements parsed as texts of their own ("jobs"),
// and its large elements read the same way in turn.
struct Plan {
    struct Part {
        size_t job = kNone;          // a run of elements, parsed as one array or object
        std::string key;             // a large element: its key in an object
        std::unique_ptr<Plan> value; // ... and how its value is read
    };
    bool isObject = false;
    std::vector<Part> parts;
};

class Planner {
public:
    Planner(std::string_view text, size_t pieceSize, const std::unordered_map<size_t, LargeContainer>& large)
        : m_text(text), m_pieceSize(pieceSize), m_large(large) {}

    std::vector<std::string> jobs;

    // None when the elements' glue is not JSON (an empty element, a key without its colon...).
    std::unique_ptr<Plan> plan(const LargeContainer& container)
    {
        auto reading = std::make_unique<Plan>();
        reading->isObject = container.isObject;
        size_t runFrom = kNone, runTo = kNone;
        auto endRun = [&] {
            if (runFrom == kNone)
                return;
            std::string job;
            job.reserve(runTo - runFrom + 2);
            job += container.isObject ? '{' : '[';
            job.append(m_text.substr(runFrom, runTo - runFrom));
            job += container.isObject ? '}' : ']';
            reading->parts.push_back({ jobs.size(), {}, nullptr });
            jobs.push_back(std::move(job));
            runFrom = kNone;
        };
        const size_t count = container.commas.size() + 1;
        for (size_t index = 0; index < count; ++index) {
            const size_t from = index == 0 ? container.open + 1 : container.commas[index - 1] + 1;
            const size_t to = index + 1 == count ? container.close : container.commas[index];
            size_t first = from, last = to;
            while (first < last && isJsonSpace(m_text[first]))
                ++first;
            while (last > first && isJsonSpace(m_text[last - 1]))
                --last;
            if (first == last && count > 1)
                return nullptr; // "[1,,2]", "[1,]"
            size_t valueAt = first;
            size_t keyEnd = kNone;
            if (container.isObject && first < last) {
                if (m_text[first] != '"' || (keyEnd = stringEnd(m_text, first)) == kNone || keyEnd >= last)
                    return nullptr;
                valueAt = keyEnd + 1;
                while (valueAt < last && isJsonSpace(m_text[valueAt]))
                    ++valueAt;
                if (valueAt >= last || m_text[valueAt] != ':')
                    return nullptr;
                ++valueAt;
                while (valueAt < last && isJsonSpace(m_text[valueAt]))
                    ++valueAt;
            }
            auto found = m_large.find(valueAt);
            if (found == m_large.end() || first == last) {
                if (runFrom == kNone)
                    runFrom = from;
                runTo = to;
                if (runTo - runFrom >= m_pieceSize)
                    endRun();
                continue;
            }
            // A large element: it must be the whole of its element.
            if (found->second.close + 1 != last)
                return nullptr;
            endRun();
            Plan::Part part;
            if (container.isObject) {
                Json key = Json::parse(m_text.substr(first, keyEnd + 1 - first), nullptr, false);
                if (!key.is_string())
                    return nullptr;
                part.key = key.get<std::string>();
            }
            part.value = plan(found->second);
            if (!part.value)
                return nullptr;
            reading->parts.push_back(std::move(part));
        }
        endRun();
        return reading;
    }

private:
    std::string_view m_text;
    size_t m_pieceSize;
    const std::unordered_map<size_t, LargeContainer>& m_large;
};

// The jobs and their values; shared with the helpers, which may start after everything is done.
struct Work {
    explicit Work(std::vector<std::string> texts) : jobs(std::move(texts)), values(jobs.size()) {}

    // Parses jobs until none is left to take.
    void run()
    {
        for (;;) {
            const size_t index = next.fetch_add(1);
            if (index >= jobs.size())
                return;
            Json value = Json::parse(jobs[index], nullptr, false);
            if (!value.is_discarded())
                values[index] = std::move(value);
            std::lock_guard lock(mutex);
            if (++finished == jobs.size())
                allFinished.notify_all();
        }
    }

    std::vector<std::string> jobs;
    std::vector<std::optional<Json>> values;
    std::atomic<size_t> next { 0 };
    std::mutex mutex;
    std::condition_variable allFinished;
    size_t finished = 0;
};

Json assemble(Plan& plan, Work& work)
{
    Json result = plan.isObject ? Json::object() : Json::array();
    for (Plan::Part& part : plan.parts) {
        if (part.value) {
            Json value = assemble(*part.value, work);
            if (plan.isObject)
                result[part.key] = std::move(value);
            else
                result.push_back(std::move(value));
            continue;
        }
        Json& run = *work.values[part.job];
        if (plan.isObject) {
            for (auto member = run.begin(); member != run.end(); ++member)
                result[member.key()] = std::move(member.value());
        } else {
            for (Json& element : run)
                result.push_back(std::move(element));
        }
    }
    return result;
}

} // namespace

std::optional<Json> parseJsonInPieces(std::string_view text, size_t pieceSize)
{
    pieceSize = std::max<size_t>(pieceSize, 1);
    std::unordered_map<size_t, LargeContainer> large;
    size_t root = kNone;
    switch (scan(text, pieceSize, large, root)) {
    case ScanOutcome::TooDeep:
        return std::nullopt;
    case ScanOutcome::Irregular:
        return parseJson(text);
    case ScanOutcome::Regular:
        break;
    }
    auto rootContainer = large.find(root);
    if (rootContainer == large.end())
        return parseJson(text);
    Planner planner(text, pieceSize, large);
    std::unique_ptr<Plan> plan = planner.plan(rootContainer->second);
    if (!plan)
        return std::nullopt;

    auto work = std::make_shared<Work>(std::move(planner.jobs));
    const size_t helpers = std::min<size_t>(dispatch::globalQueueWidth(), work->jobs.size() + 1) - 1;
    for (size_t i = 0; i < helpers; ++i)
        dispatch::globalQueue().async([work] { work->run(); });
    // This thread takes jobs too, so the wait below is only ever for jobs a helper is parsing now:
    // it never waits for a helper that has not started (the queue may be busy, or this may be one
    // of its workers).
    work->run();
    {
        std::unique_lock lock(work->mutex);
        work->allFinished.wait(lock, [&] { return work->finished == work->jobs.size(); });
    }
    for (const std::optional<Json>& value : work->values) {
        if (!value)
            return std::nullopt;
    }
    return assemble(*plan, *work);
}

std::optional<Json> parseLargeJson(std::string_view text)
{
    if (text.size() < kJsonPiecesThreshold)
        return parseJson(text);
    // Pieces small enough for every worker to take a few, so that an uneven one does not hold the
    // others up, and large enough that handing them out stays cheap.
    const size_t pieces = 4 * static_cast<size_t>(dispatch::globalQueueWidth());
    return parseJsonInPieces(text, std::max<size_t>(16 * 1024, text.size() / pieces));
}

} // namespace foundation
