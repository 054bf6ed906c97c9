#include "platform/foundation/NotificationCenter.h"

#include "platform/foundation/Assertions.h"

#include <algorithm>

namespace foundation {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter* center = new NotificationCenter; // lives until the process ends
    return *center;
}

ObserverToken NotificationCenter::addObserver(std::string name, const void* object, Handler handler)
{
    std::lock_guard lock(m_mutex);
    ObserverToken token = m_nextToken++;
    m_entries.push_back(Entry { token, std::move(name), object, std::make_shared<Handler>(std::move(handler)) });
    return token;
}

void NotificationCenter::removeObserver(ObserverToken token)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [token](const Entry& e) { return e.token == token; });
}

void NotificationCenter::post(const Notification& notification)
{
    // Observers (views among them) take notifications on the thread that posts them: the default
    // centre's are posted on the main thread, any other centre's on the thread that posted first.
    if (this == &defaultCenter())
        VD_ASSERT_MAIN_THREAD();
    else
        VD_ASSERT_OWN_THREAD(m_postingThread, "A notification centre");
    // Handlers run outside the lock, so that they may post, add or remove observers themselves.
    // An observer removed by an earlier handler of the same post is not called.
    std::vector<std::pair<ObserverToken, std::shared_ptr<Handler>>> targets;
    {
        std::lock_guard lock(m_mutex);
        for (const Entry& e : m_entries) {
            if (!e.name.empty() && e.name != notification.name)
                continue;
            if (e.object && e.object != notification.object)
                continue;
            targets.emplace_back(e.token, e.handler);
        }
    }
    for (auto& [token, handler] : targets) {
        {
            std::lock_guard lock(m_mutex);
            if (std::none_of(m_entries.begin(), m_entries.end(), [t = token](const Entry& e) { return e.token == t; }))
                continue;
        }
        (*handler)(notification);
    }
}

} // namespace foundation
