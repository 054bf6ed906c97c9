#pragma once
// Named notifications delivered synchronously, on the posting thread, to every observer registered
// for the name, optionally only for one posting object. Observers may be added and removed from
// any thread; notifications are posted on one thread only: the main thread for the default centre.
// A notification carries data as JSON and, where an observer wants the poster's own record, that
// record as it is: observers run in this process, so a record never goes through JSON to reach them.

#include "platform/foundation/Assertions.h"
#include "platform/foundation/Json.h"

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

struct Notification {
    std::string name;
    // The posting object, compared by identity; observers that need it know its type.
    const void* object = nullptr;
    Json userInfo = Json::object();
    // User-info entries whose values are records of this process rather than data, by key.
    std::map<std::string, std::any, std::less<>> userObjects;

    // The record of type `T` under `key`; null when there is none or it is of another type.
    template<typename T>
    const T* userObject(std::string_view key) const
    {
        const auto found = userObjects.find(key);
        return found == userObjects.end() ? nullptr : std::any_cast<T>(&found->second);
    }
};

using ObserverToken = uint64_t;

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // Observes `name` (every name when empty) from `object` (every object when null).
    ObserverToken addObserver(std::string name, const void* object, Handler handler);
    void removeObserver(ObserverToken token);

    void post(const Notification& notification);
    void post(std::string name, const void* object, Json userInfo = Json::object())
    {
        post(Notification { std::move(name), object, std::move(userInfo), {} });
    }

private:
    struct Entry {
        ObserverToken token;
        std::string name;
        const void* object;
        std::shared_ptr<Handler> handler;
    };

    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    ObserverToken m_nextToken = 1;
    ThreadAffinity m_postingThread;
};

// Removes its observer when it goes away: the usual way for an object to observe for its lifetime.
class ScopedObserver {
public:
    ScopedObserver() = default;
    ScopedObserver(NotificationCenter& center, ObserverToken token) : m_center(&center), m_token(token) {}
    ScopedObserver(ScopedObserver&& other) noexcept { *this = std::move(other); }
    ScopedObserver& operator=(ScopedObserver&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_center = std::exchange(other.m_center, nullptr);
            m_token = std::exchange(other.m_token, 0);
        }
        return *this;
    }
    ~ScopedObserver() { reset(); }

    void reset()
    {
        if (m_center)
            m_center->removeObserver(m_token);
        m_center = nullptr;
        m_token = 0;
    }

private:
    NotificationCenter* m_center = nullptr;
    ObserverToken m_token = 0;
};

} // namespace foundation
