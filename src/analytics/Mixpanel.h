#pragma once
// The event client: records usage events and people records, keeps them in archive files between
// runs and sends them in batches of 50 to the event service's "/track/" and "/engage/" endpoints.
//
// One client per process, made by the application at start-up unless data collection is off:
// `sharedInstanceWithToken` makes it, `sharedInstance` is null before and while collection is off
// (callers then do nothing). Clients made with `create` stand alone (tests, benchmarks).
//
// Threads. Calls may come from any thread and never block (but `applicationWillTerminate`): the
// arguments are copied on the caller's thread and the change is made on the client's serial queue,
// in call order. Sending runs synchronously on that queue, so no change is made while a batch is
// under way. The flush timer lives on the main loop.
//
// Files. "$XDG_DATA_HOME/<executable>/.mp-<token>-events", "-people" and "-properties". They are
// read at creation and kept: each is rewritten right after a batch of its queue was delivered, soon
// after any change (a short, coalescing delay), at once while the application is not active, and
// at termination. A crash thus neither loses a queued record nor sends a delivered batch again.
//
// Without a server address nothing is sent: records are only queued (500 of each kind at most) and
// archived.

#include "analytics/MixpanelPeople.h"
#include "analytics/MixpanelValues.h"
#include "platform/dispatch/Queue.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace dispatch { class SerialQueue; class Timer; }

namespace analytics {

class Mixpanel;
class Reachability;

class MixpanelDelegate {
public:
    virtual ~MixpanelDelegate() = default;
    // Answering false skips this flush.
    virtual bool mixpanelWillFlush(Mixpanel&) { return true; }
};

// How a client is set up. `standard()` reads the settings, the information dictionary and the
// environment; tests fill in their own.
struct MixpanelOptions {
    // The service's base address without a trailing slash; empty: nothing is sent.
    std::string serverURL;
    // Where the archive files are kept.
    std::filesystem::path archiveFolder;
    // The application name the default id is made from, and the build number sent as
    // "$app_version".
    std::string applicationName;
    std::string applicationVersion;
    // Whether the application is the active one. Empty: the client follows its own life-cycle
    // calls (active between `applicationDidBecomeActive` and `applicationWillResignActive`).
    std::function<bool()> applicationIsActive;
    // Seconds since 1970; the system clock when empty.
    std::function<double()> now;
    // How long a change waits before its queue is written, gathering later changes.
    dispatch::Seconds archiveDelay { 0.5 };
    // How long one request may take.
    std::chrono::milliseconds requestTimeout { 30000 };
    // How long `applicationWillTerminate` waits for the archive at most.
    dispatch::Seconds terminationWait { 2.0 };

    static MixpanelOptions standard();
};

class Mixpanel : public std::enable_shared_from_this<Mixpanel> {
public:
    static constexpr size_t kMaximumQueueLength = 500;
    static constexpr size_t kBatchSize = 50;
    static constexpr const char* kLibraryVersion = "2.3.6";

    // The process's client: made on the first call (flush interval 60 s, standard options); later
    // calls answer it and ignore their token. Null, and nothing is made, while data collection is
    // switched off ("NRDataCollectionDisabled" in the user defaults or the information dictionary).
    static std::shared_ptr<Mixpanel> sharedInstanceWithToken(const std::string& token);
    // The process's client, or null before `sharedInstanceWithToken`.
    static std::shared_ptr<Mixpanel> sharedInstance();
    // A client of its own, restored from its archive files.
    static std::shared_ptr<Mixpanel> create(const std::string& token, std::uint64_t flushInterval, MixpanelOptions options);
    ~Mixpanel();

    Mixpanel(const Mixpanel&) = delete;
    Mixpanel& operator=(const Mixpanel&) = delete;

    // Identity.
    void identify(const std::string& distinctId);
    std::string distinctId() const;
    std::string defaultDistinctId() const;
    std::optional<std::string> nameTag() const;
    void setNameTag(std::optional<std::string> nameTag);
    void createAlias(const std::string& alias, const std::string& distinctId);
    void reset();

    // Events. `properties` is a dictionary (anything else counts as none).
    void track(const std::string& event) { track(event, Json()); }
    void track(const std::string& event, const Json& properties);

    // Super properties: added to every event after the client's own.
    void registerSuperProperties(const Json& properties);
    void registerSuperPropertiesOnce(const Json& properties);
    void registerSuperPropertiesOnce(const Json& properties, const Json& defaultValue);
    void unregisterSuperProperty(const std::string& name);
    void clearSuperProperties();
    Json currentSuperProperties() const;
    Json automaticProperties() const;

    MixpanelPeople& people() const { return *m_people; }

    // Sending.
    void flush();
    std::uint64_t flushInterval() const;
    void setFlushInterval(std::uint64_t seconds);
    bool flushOnBackground() const { return m_flushOnBackground; }
    void setFlushOnBackground(bool flush) { m_flushOnBackground = flush; }
    bool showNetworkActivityIndicator() const { return m_showNetworkActivityIndicator; }
    void setShowNetworkActivityIndicator(bool show) { m_showNetworkActivityIndicator = show; }
    std::string serverURL() const;
    void setServerURL(const std::string& url);
    void setDelegate(std::weak_ptr<MixpanelDelegate> delegate);

    // Life cycle, called by the application.
    void applicationDidBecomeActive();
    void applicationWillResignActive();
    // Queues the archive of all three files behind the work already queued and waits for it, at
    // most `terminationWait`.
    void applicationWillTerminate();
    // True when the application is not the active one.
    bool inBackground() const;

    const std::string& apiToken() const { return m_apiToken; }
    // "<Mixpanel: 0x… token>".
    std::string description() const;
    // The advertising identifier; this system has none.
    std::optional<std::string> IFA() const { return std::nullopt; }

    // Archive files.
    std::filesystem::path filePathForData(const std::string& role) const;
    std::filesystem::path eventsFilePath() const { return filePathForData("events"); }
    std::filesystem::path peopleFilePath() const { return filePathForData("people"); }
    std::filesystem::path propertiesFilePath() const { return filePathForData("properties"); }
    // Writes all three files, on the serial queue after the work queued before.
    void archive();

    // Runs `block` on the serial queue after the work queued before it and waits for it: for
    // tests and benchmarks that must see the queues settled.
    void sync(const std::function<void()>& block);
    // Copies of the queues, read on the serial queue (waits for it).
    Json eventsQueueSnapshot();
    Json peopleQueueSnapshot();

private:
    friend class MixpanelPeople;
    enum class Role { Events, People, Properties };

    Mixpanel(const std::string& token, std::uint64_t flushInterval, MixpanelOptions options);
    void finishCreation();
    double now() const;
    // Runs `block` on the serial queue with the client kept alive.
    void onQueue(std::function<void(Mixpanel&)> block);

    // On the serial queue.
    void archiveEvents();
    void archivePeople();
    void archiveProperties();
    void archiveRole(Role role);
    void archiveAll();
    void unarchive();
    void unarchiveEvents();
    void unarchivePeople();
    void unarchiveProperties();
    // Marks a file as changed: written at once while in the background, else soon.
    void changed(Role role);
    void writeChangedFiles();
    void flushQueue(std::deque<Json>& queue, const std::string& endpoint, Role role);
    void registerSuperPropertiesOnQueue(Json properties, const std::function<bool(const Json& current, const std::string& key)>& add);

    void startFlushTimer();
    void stopFlushTimer();
    // On the serial queue: "$wifi" is true when the host is reachable through a gateway.
    void reachabilityChanged(bool reachable, bool direct);

    const std::string m_apiToken;
    MixpanelOptions m_options;
    std::shared_ptr<dispatch::SerialQueue> m_serialQueue;
    std::unique_ptr<MixpanelPeople> m_people;
    std::unique_ptr<Reachability> m_reachability;

    // Read from any thread, replaced whole under the lock.
    mutable std::mutex m_lock;
    std::string m_distinctId;
    std::optional<std::string> m_nameTag;
    std::string m_serverURL;
    Json m_superProperties = Json::object();
    Json m_automaticProperties = Json::object();
    std::uint64_t m_flushInterval = 60;
    std::weak_ptr<MixpanelDelegate> m_delegate;
    std::string m_defaultDistinctId;

    std::atomic<bool> m_flushOnBackground { true };
    std::atomic<bool> m_showNetworkActivityIndicator { true };
    std::atomic<bool> m_active { false };

    // Only on the serial queue.
    std::deque<Json> m_eventsQueue;
    std::deque<Json> m_peopleQueue;
    bool m_changed[3] = { false, false, false };
    bool m_writeScheduled = false;

    // Only on the main thread.
    std::shared_ptr<dispatch::Timer> m_timer;
    // Counts the starts and stops of the flush timer. The timer itself is made and ended on the
    // main thread, later than the call that asks for it, so a timer that comes due in between
    // checks this and stays silent once a later start or stop has replaced it.
    std::atomic<std::uint64_t> m_timerGeneration { 0 };
};

} // namespace analytics
