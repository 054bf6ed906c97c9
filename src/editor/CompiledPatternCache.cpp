/*
 * Looks a pattern up by its text and options in one process-wide map and compiles it on a miss.
 * The lock is held for the whole call, so threads that ask for the same new pattern at once
 * compile it a single time.
 */
#include "editor/CompiledPatternCache.h"

#include "platform/foundation/Log.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace editor {

const foundation::RegularExpression* compiledPattern(foundation::UStringView pattern, uint32_t options)
{
    using Key = std::pair<foundation::UString, uint32_t>;
    // Entries are never removed, so the pointers handed out stay valid.
    static std::mutex mutex;
    static std::map<Key, std::unique_ptr<foundation::RegularExpression>, std::less<>> cache;

    std::lock_guard lock(mutex);
    Key key { foundation::UString(pattern), options };
    auto found = cache.find(key);
    if (found == cache.end()) {
        std::unique_ptr<foundation::RegularExpression> compiled;
        // A failed compile is stored too, as a null entry, so later requests return null without
        // compiling or logging again.
        if (auto made = foundation::RegularExpression::make(pattern, options))
            compiled = std::make_unique<foundation::RegularExpression>(std::move(*made));
        else
            foundation::logMessage("Editor", foundation::LogLevelWarning, "Regular expression does not compile: %s", foundation::toUtf8(pattern).c_str());
        found = cache.emplace(std::move(key), std::move(compiled)).first;
    }
    return found->second.get();
}

} // namespace editor
