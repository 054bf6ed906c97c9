/*
 * Collects events and profile records for one token and keeps them in queues until they are
 * flushed. Public calls take what they need from the caller's thread and hand a block to the
 * client's serial queue, where the event and people queues are changed, so those need no lock.
 * Identity, properties and settings are also read straight from other threads and are therefore
 * guarded by m_lock. The flush timer lives on the main queue and is controlled through a
 * generation counter. Creation takes two steps, and a client is handed out only after both.
 */
#include "analytics/Mixpanel.h"

#include "analytics/AnalyticsSettings.h"
#include "analytics/MachineIdentity.h"
#include "analytics/MixpanelArchive.h"
#include "analytics/Reachability.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/Timer.h"

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <system_error>

namespace analytics {

namespace {
std::mutex g_sharedLock;
std::shared_ptr<Mixpanel> g_shared;

std::string addressText(const void* address)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", address);
    return text;
}
} // namespace

MixpanelOptions MixpanelOptions::standard()
{
    // The remaining options, such as the clock and the activity callback, keep their own defaults.
    MixpanelOptions options;
    options.serverURL = AnalyticsSettings::eventsAPIURL();
    options.archiveFolder = AnalyticsSettings::archiveFolder();
    options.applicationName = AnalyticsSettings::applicationName();
    options.applicationVersion = foundation::Bundle::main().infoString("CFBundleVersion");
    return options;
}

std::shared_ptr<Mixpanel> Mixpanel::sharedInstanceWithToken(const std::string& token)
{
    // The first successful call fixes the token: later calls get the same client whatever token
    // they pass, even if collection has been switched off since. While there is no client and
    // collection is off, the result is null and the next call checks again.
    std::lock_guard lock(g_sharedLock);
    // With data collection switched off there is no client: no files, no requests.
    if (!g_shared && !AnalyticsSettings::dataCollectionDisabled())
        g_shared = create(token, 60, MixpanelOptions::standard());
    return g_shared;
}

std::shared_ptr<Mixpanel> Mixpanel::sharedInstance()
{
    std::lock_guard lock(g_sharedLock);
    return g_shared;
}

std::shared_ptr<Mixpanel> Mixpanel::create(const std::string& token, std::uint64_t flushInterval, MixpanelOptions options)
{
    // The second step needs weak_from_this(), which yields nothing until a shared_ptr owns the
    // object, so it cannot move into the constructor.
    std::shared_ptr<Mixpanel> client(new Mixpanel(token, flushInterval, std::move(options)));
    client->finishCreation();
    return client;
}

Mixpanel::Mixpanel(const std::string& token, std::uint64_t flushInterval, MixpanelOptions options)
    : m_apiToken(token)
    , m_options(std::move(options))
    , m_serverURL(m_options.serverURL)
    , m_flushInterval(flushInterval)
{
    while (!m_serverURL.empty() && m_serverURL.back() == '/')
        m_serverURL.pop_back();
    // The address keeps the queue names of two living clients with the same token apart.
    m_serialQueue = dispatch::SerialQueue::create("com.vorlendavuve.analytics." + m_apiToken + "." + addressText(this));
}

void Mixpanel::finishCreation()
{
    m_people = std::make_unique<MixpanelPeople>(*this);
    // Kept apart from m_distinctId, which identify() overwrites, so that reset() can return to it
    // without reading the interfaces again.
    m_defaultDistinctId = defaultDistinctId();
    m_distinctId = m_defaultDistinctId;

    const MachineFacts facts = machineFacts();
    m_automaticProperties = Json {
        // The library's name as the service knows it on this system, and its protocol version.
        { "mp_lib", "linux" },
        { "$lib_version", kLibraryVersion },
        { "$app_version", m_options.applicationVersion },
        { "$manufacturer", facts.manufacturer },
        { "$os", "Linux" },
        { "$os_version", facts.osVersion },
        { "$model", facts.model },
        { "mp_device_model", facts.model },
        { "$screen_height", facts.screenHeight },
        { "$screen_width", facts.screenWidth },
    };
    // No other operation can run yet: the client is not handed out before this returns.
    unarchive();

    // The client owns the reachability object, so strong pointers in its callbacks would form a
    // cycle and the client would never be destroyed.
    std::weak_ptr<Mixpanel> weak = weak_from_this();
    m_reachability = Reachability::create(
        hostOfURL(m_serverURL),
        [weak](std::function<void()> check) {
            if (auto self = weak.lock())
                self->m_serialQueue->async(std::move(check));
        },
        [weak](bool reachable, bool direct) {
            if (auto self = weak.lock())
                self->reachabilityChanged(reachable, direct);
        });
}

void Mixpanel::reachabilityChanged(bool reachable, bool direct)
{
    std::lock_guard lock(m_lock);
    Json updated = m_automaticProperties;
    // True only when the host is reachable and not direct; an unreachable host gives false
    // whatever the second flag says.
    updated["$wifi"] = reachable && !direct;
    m_automaticProperties = std::move(updated);
}

// Cannot run while a block from onQueue() is waiting, since each one owns the client. Timer blocks
// still on the main queue hold weak pointers, find them expired and return.
Mixpanel::~Mixpanel()
{
    m_reachability.reset();
    if (m_timer)
        m_timer->invalidate();
}

double Mixpanel::now() const
{
    if (m_options.now)
        return m_options.now();
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void Mixpanel::onQueue(std::function<void(Mixpanel&)> block)
{
    // The strong pointer keeps the client alive until the block has run, even if the caller drops
    // its last reference straight after the call.
    m_serialQueue->async([self = shared_from_this(), block = std::move(block)] { block(*self); });
}

void Mixpanel::sync(const std::function<void()>& block)
{
    m_serialQueue->sync(block);
}

Json Mixpanel::eventsQueueSnapshot()
{
    Json copy = Json::array();
    // Copying on the serial queue avoids reading the deque while another block changes it, and
    // lets blocks queued earlier finish first.
    sync([&] { copy = Json(m_eventsQueue); });
    return copy;
}

Json Mixpanel::peopleQueueSnapshot()
{
    Json copy = Json::array();
    sync([&] { copy = Json(m_peopleQueue); });
    return copy;
}

// Identity

std::string Mixpanel::distinctId() const
{
    std::lock_guard lock(m_lock);
    return m_distinctId;
}

std::string Mixpanel::defaultDistinctId() const
{
    return deviceDistinctId(m_apiToken, m_options.applicationName, ethernetHardwareAddresses());
}

std::optional<std::string> Mixpanel::nameTag() const
{
    std::lock_guard lock(m_lock);
    return m_nameTag;
}

void Mixpanel::setNameTag(std::optional<std::string> nameTag)
{
    std::lock_guard lock(m_lock);
    m_nameTag = std::move(nameTag);
}

void Mixpanel::identify(const std::string& distinctId)
{
    if (distinctId.empty())
        return;
    // Takes effect in queue order: events tracked before this call keep the old id, and those
    // tracked after it get the new one.
    onQueue([distinctId](Mixpanel& self) {
        {
            std::lock_guard lock(self.m_lock);
            self.m_distinctId = distinctId;
        }
        self.m_people->setDistinctId(distinctId);
        // Profile records made before an id was known wait here. They are stamped with the id and
        // moved to the end of the people queue in their old order. The loop leaves moved-from
        // values behind, so the deque must be cleared.
        std::deque<Json>& waiting = self.m_people->unidentifiedQueue();
        if (!waiting.empty()) {
            for (Json& record : waiting) {
                record["$distinct_id"] = distinctId;
                self.m_peopleQueue.push_back(std::move(record));
            }
            waiting.clear();
            self.archivePeople();
        }
        self.changed(Role::Properties);
    });
}

void Mixpanel::createAlias(const std::string& alias, const std::string& distinctId)
{
    if (alias.empty() || distinctId.empty())
        return;
    // Sent as an ordinary event. The id passed here replaces the client's current one, because
    // track() copies the given properties last.
    track("$create_alias", Json { { "distinct_id", distinctId }, { "alias", alias } });
}

void Mixpanel::reset()
{
    // Drops whatever earlier calls queued and has not been sent, while events tracked after this
    // call are kept. Automatic properties stay. Archiving comes last so that it sees the emptied
    // state.
    onQueue([](Mixpanel& self) {
        {
            std::lock_guard lock(self.m_lock);
            self.m_distinctId = self.m_defaultDistinctId;
            self.m_nameTag.reset();
            self.m_superProperties = Json::object();
        }
        self.m_people->setDistinctId(std::nullopt);
        self.m_people->unidentifiedQueue().clear();
        self.m_eventsQueue.clear();
        self.m_peopleQueue.clear();
        self.archiveAll();
    });
}

// Events

void Mixpanel::track(const std::string& event, const Json& properties)
{
    std::string name = event.empty() ? std::string("mp_event") : event;
    Json given = properties.is_object() ? properties : Json::object();
    // Read on the caller's side, so a wait behind a slow block does not shift the event's time.
    // Rounded to whole seconds: 1000.5 becomes 1001.
    const long long time = std::llround(now());
    onQueue([name = std::move(name), given = std::move(given), time](Mixpanel& self) {
        Json built;
        {
            std::lock_guard lock(self.m_lock);
            // Later layers overwrite earlier ones: automatic properties, then token, time, name
            // tag and id, then super properties, then the properties given with the event. With a
            // super property "plan" of "free" and a given "plan" of "pro", the event carries
            // "pro".
            built = self.m_automaticProperties;
            built["token"] = self.m_apiToken;
            built["time"] = time;
            if (self.m_nameTag)
                built["mp_name_tag"] = *self.m_nameTag;
            if (!self.m_distinctId.empty())
                built["distinct_id"] = self.m_distinctId;
            for (auto it = self.m_superProperties.begin(); it != self.m_superProperties.end(); ++it)
                built[it.key()] = it.value();
        }
        for (auto it = given.begin(); it != given.end(); ++it)
            built[it.key()] = it.value();
        self.m_eventsQueue.push_back(Json { { "event", name }, { "properties", std::move(built) } });
        // The oldest event gives way to the new one. Each block adds a single event, so removing
        // one is enough to get back to the limit.
        if (self.m_eventsQueue.size() > kMaximumQueueLength)
            self.m_eventsQueue.pop_front();
        self.changed(Role::Events);
    });
}

// Super properties

void Mixpanel::registerSuperPropertiesOnQueue(Json properties, const std::function<bool(const Json&, const std::string&)>& add)
{
    // The add test runs with m_lock held, so it must decide from its arguments alone and not call
    // a member that takes the lock. It runs on the queue, not at the call, and so sees the changes
    // of registrations queued earlier.
    onQueue([properties = std::move(properties), add](Mixpanel& self) {
        {
            std::lock_guard lock(self.m_lock);
            Json updated = self.m_superProperties;
            for (auto it = properties.begin(); it != properties.end(); ++it) {
                if (add(updated, it.key()))
                    updated[it.key()] = it.value();
            }
            self.m_superProperties = std::move(updated);
        }
        self.changed(Role::Properties);
    });
}

void Mixpanel::registerSuperProperties(const Json& properties)
{
    if (!properties.is_object())
        return;
    registerSuperPropertiesOnQueue(properties, [](const Json&, const std::string&) { return true; });
}

void Mixpanel::registerSuperPropertiesOnce(const Json& properties)
{
    if (!properties.is_object())
        return;
    registerSuperPropertiesOnQueue(properties, [](const Json& current, const std::string& key) { return !current.contains(key); });
}

void Mixpanel::registerSuperPropertiesOnce(const Json& properties, const Json& defaultValue)
{
    if (!properties.is_object())
        return;
    registerSuperPropertiesOnQueue(properties, [defaultValue](const Json& current, const std::string& key) {
        // A value still equal to the default counts as unset: with a default of "none", a stored
        // "none" is replaced and a stored "pro" stays.
        return !current.contains(key) || current.at(key) == defaultValue;
    });
}

void Mixpanel::unregisterSuperProperty(const std::string& name)
{
    onQueue([name](Mixpanel& self) {
        {
            std::lock_guard lock(self.m_lock);
            Json updated = self.m_superProperties;
            // Erasing an unknown name does nothing, yet changed() still runs.
            updated.erase(name);
            self.m_superProperties = std::move(updated);
        }
        self.changed(Role::Properties);
    });
}

void Mixpanel::clearSuperProperties()
{
    onQueue([](Mixpanel& self) {
        {
            std::lock_guard lock(self.m_lock);
            self.m_superProperties = Json::object();
        }
        self.changed(Role::Properties);
    });
}

Json Mixpanel::currentSuperProperties() const
{
    std::lock_guard lock(m_lock);
    return m_superProperties;
}

Json Mixpanel::automaticProperties() const
{
    std::lock_guard lock(m_lock);
    return m_automaticProperties;
}

// Settings

std::uint64_t Mixpanel::flushInterval() const
{
    std::lock_guard lock(m_lock);
    return m_flushInterval;
}

// Restarts the timer so that the new interval counts from now; 0 leaves the client without one.
// Calls in quick succession are harmless: if the first start captures generation 1 and the second
// raises it to 2, the first start's block sees the mismatch and creates nothing.
void Mixpanel::setFlushInterval(std::uint64_t seconds)
{
    {
        std::lock_guard lock(m_lock);
        m_flushInterval = seconds;
    }
    startFlushTimer();
}

std::string Mixpanel::serverURL() const
{
    std::lock_guard lock(m_lock);
    return m_serverURL;
}

void Mixpanel::setServerURL(const std::string& url)
{
    std::lock_guard lock(m_lock);
    m_serverURL = url;
    while (!m_serverURL.empty() && m_serverURL.back() == '/')
        m_serverURL.pop_back();
}

void Mixpanel::setDelegate(std::weak_ptr<MixpanelDelegate> delegate)
{
    std::lock_guard lock(m_lock);
    // Held weakly, so setting a delegate does not keep it alive.
    m_delegate = std::move(delegate);
}

std::string Mixpanel::description() const
{
    return "<Mixpanel: " + addressText(this) + " " + m_apiToken + ">";
}

// Life cycle

bool Mixpanel::inBackground() const
{
    // A callback in the options decides alone, and the flag set by the two activity methods is
    // then ignored.
    if (m_options.applicationIsActive)
        return !m_options.applicationIsActive();
    return !m_active.load();
}

void Mixpanel::applicationDidBecomeActive()
{
    m_active = true;
    startFlushTimer();
}

void Mixpanel::applicationWillResignActive()
{
    m_active = false;
    stopFlushTimer();
    if (m_flushOnBackground)
        flush();
}

void Mixpanel::applicationWillTerminate()
{
    struct Done {
        std::mutex mutex;
        std::condition_variable changed;
        bool archived = false;
    };
    // Shared with the block because this function may time out and return first; the block then
    // still needs the mutex and the flag when its turn comes.
    auto done = std::make_shared<Done>();
    onQueue([done](Mixpanel& self) {
        self.archiveAll();
        std::lock_guard lock(done->mutex);
        done->archived = true;
        done->changed.notify_all();
    });
    // A flush holding the queue with a slow request must not hold up the quit for long.
    std::unique_lock lock(done->mutex);
    // The predicate covers a block that finished before the wait began, whose notification would
    // otherwise be missed, as well as spurious wake-ups.
    done->changed.wait_for(lock, m_options.terminationWait, [&] { return done->archived; });
}

void Mixpanel::startFlushTimer()
{
    // Must come before the generation is read, since it raises the counter and would otherwise
    // make this start outdated at once. It also queues the removal of the old timer ahead of the
    // block that stores the new one.
    stopFlushTimer();
    const std::uint64_t generation = m_timerGeneration.load();
    dispatch::mainQueue().async([weak = weak_from_this(), generation] {
        auto self = weak.lock();
        if (!self || self->m_timerGeneration.load() != generation)
            return;
        // Read when the block runs, so it picks up the latest setting.
        const std::uint64_t interval = self->flushInterval();
        if (interval == 0)
            return;
        // The timer belongs to the client, so its callback holds a weak pointer. The generation
        // test makes a tick from a replaced or stopped timer do nothing.
        self->m_timer = dispatch::Timer::scheduled(dispatch::Seconds(static_cast<double>(interval)), true, [weak, generation](dispatch::Timer&) {
            auto client = weak.lock();
            if (client && client->m_timerGeneration.load() == generation)
                client->flush();
        });
    });
}

void Mixpanel::stopFlushTimer()
{
    // Silences the current timer at once, even if it comes due before the main loop ends it.
    ++m_timerGeneration;
    // The timer is put in place and taken down on the main queue, so m_timer needs no lock there.
    dispatch::mainQueue().async([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self || !self->m_timer)
            return;
        self->m_timer->invalidate();
        self->m_timer.reset();
    });
}

} // namespace analytics
