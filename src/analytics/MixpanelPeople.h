#pragma once
// The people-record half of the event client: each call makes one record (an action such as
// "$set" or "$add" with its properties) for the current user's profile. Records made before the
// user id is known wait in a queue of their own and get the id when the client's `identify` runs.
// Like the client, calls copy their arguments and do the work on the client's serial queue.

#include "platform/foundation/Json.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace analytics {

using foundation::Json;
class Mixpanel;

class MixpanelPeople {
public:
    // Tied to `mixpanel`, which owns it.
    explicit MixpanelPeople(Mixpanel& mixpanel);

    void set(const Json& properties);
    void set(const std::string& name, const Json& value);
    void setOnce(const Json& properties);
    void increment(const Json& properties);
    void increment(const std::string& name, const Json& amount);
    void append(const Json& properties);
    void unionValues(const Json& properties);
    void trackCharge(const Json& amount) { trackCharge(amount, Json::object()); }
    void trackCharge(const Json& amount, const Json& properties);
    void clearCharges();
    void deleteUser();
    void addPushDeviceToken(const std::string& bytes);

    // The common step of every action.
    void addPeopleRecordToQueueWithAction(const std::string& action, const Json& properties);

    std::string description() const;
    const Json& automaticPeopleProperties() const { return m_automaticPeopleProperties; }

    // Used by the client on its serial queue.
    std::optional<std::string> distinctId() const;
    void setDistinctId(std::optional<std::string> distinctId);
    std::deque<Json>& unidentifiedQueue() { return m_unidentifiedQueue; }

private:
    Mixpanel& m_mixpanel;
    Json m_automaticPeopleProperties;
    mutable std::mutex m_lock;
    std::optional<std::string> m_distinctId;
    // Only on the client's serial queue.
    std::deque<Json> m_unidentifiedQueue;
};

} // namespace analytics
