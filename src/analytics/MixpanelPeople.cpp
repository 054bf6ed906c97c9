/*
 * Turns each profile action into one JSON record and puts it on a queue of the event client. The
 * public calls only shape their arguments and end, directly or through one another, in
 * `addPeopleRecordToQueueWithAction`. That step copies the properties and takes the time on the
 * caller's thread, then finishes the record on the client's serial queue, which guards both record
 * queues. Whether a user id is set at that moment decides between the client's people queue and
 * the queue of waiting records. The id has a lock of its own.
 */
#include "analytics/MixpanelPeople.h"

#include "analytics/MachineIdentity.h"
#include "analytics/Mixpanel.h"
#include "analytics/MixpanelValues.h"
#include "platform/dispatch/SerialQueue.h"

#include <cmath>
#include <cstdio>

namespace analytics {

// Reads the client's options, so the client must have set them before it makes this object. The
// machine's facts are gathered once here and reused by later records.
MixpanelPeople::MixpanelPeople(Mixpanel& mixpanel) : m_mixpanel(mixpanel)
{
    const MachineFacts facts = machineFacts();
    m_automaticPeopleProperties = Json {
        { "$mac_version", facts.osVersion },
        { "$mac_app_version", mixpanel.m_options.applicationVersion },
        { "$mac_device_model", facts.model },
    };
}

void MixpanelPeople::addPeopleRecordToQueueWithAction(const std::string& action, const Json& properties)
{
    Json given = properties.is_object() ? properties : Json::object();
    // Taken before the work is queued, so a busy queue does not shift the record's time. Whole
    // milliseconds: 12.3456 s becomes 12346.
    const long long time = std::llround(m_mixpanel.now() * 1000.0);
    // The client is gone (it is being destroyed): nothing more happens.
    if (m_mixpanel.weak_from_this().expired())
        return;
    m_mixpanel.onQueue([action, given = std::move(given), time](Mixpanel& client) {
        MixpanelPeople& self = *client.m_people;
        Json built = Json::object();
        // The other actions carry the caller's properties alone.
        if (action == "$set" || action == "$set_once")
            built = self.m_automaticPeopleProperties;
        // Copied in after the automatic properties, so a caller's "$mac_version" replaces the
        // automatic one.
        for (auto it = given.begin(); it != given.end(); ++it)
            built[it.key()] = it.value();
        Json record { { "$token", client.apiToken() }, { "$time", time }, { action, std::move(built) } };
        if (auto id = self.distinctId()) {
            record["$distinct_id"] = *id;
            client.m_peopleQueue.push_back(std::move(record));
            if (client.m_peopleQueue.size() > Mixpanel::kMaximumQueueLength)
                client.m_peopleQueue.pop_front();
            client.changed(Mixpanel::Role::People);
        } else {
            // Stored without "$distinct_id". The same limit holds as for identified records: the
            // 501st pushes out the oldest.
            self.m_unidentifiedQueue.push_back(std::move(record));
            if (self.m_unidentifiedQueue.size() > Mixpanel::kMaximumQueueLength)
                self.m_unidentifiedQueue.pop_front();
            // Records waiting for the user id are kept with the identity, in the properties file.
            client.changed(Mixpanel::Role::Properties);
        }
    });
}

void MixpanelPeople::set(const Json& properties)
{
    addPeopleRecordToQueueWithAction("$set", properties);
}

void MixpanelPeople::set(const std::string& name, const Json& value)
{
    if (name.empty() || value.is_null())
        return;
    set(Json { { name, value } });
}

void MixpanelPeople::setOnce(const Json& properties)
{
    addPeopleRecordToQueueWithAction("$set_once", properties);
}

void MixpanelPeople::increment(const Json& properties)
{
    addPeopleRecordToQueueWithAction("$add", properties);
}

void MixpanelPeople::increment(const std::string& name, const Json& amount)
{
    if (name.empty() || amount.is_null())
        return;
    increment(Json { { name, amount } });
}

void MixpanelPeople::append(const Json& properties)
{
    addPeopleRecordToQueueWithAction("$append", properties);
}

void MixpanelPeople::unionValues(const Json& properties)
{
    addPeopleRecordToQueueWithAction("$union", properties);
}

void MixpanelPeople::trackCharge(const Json& amount, const Json& properties)
{
    if (amount.is_null())
        return;
    // This "$time" is a date value that becomes text only when a batch is encoded, unlike the
    // record's own "$time", a number of milliseconds.
    Json transaction { { "$amount", amount }, { "$time", dateValue(std::chrono::system_clock::now()) } };
    if (properties.is_object()) {
        // The caller's entries come last, so a "$time" or "$amount" among them wins.
        for (auto it = properties.begin(); it != properties.end(); ++it)
            transaction[it.key()] = it.value();
    }
    append(Json { { "$transactions", std::move(transaction) } });
}

// Goes through "$set", so the record also carries the automatic properties beside the empty list.
void MixpanelPeople::clearCharges()
{
    set(Json { { "$transactions", Json::array() } });
}

void MixpanelPeople::deleteUser()
{
    addPeopleRecordToQueueWithAction("$delete", Json::object());
}

void MixpanelPeople::addPushDeviceToken(const std::string& bytes)
{
    std::string hex;
    char pair[3];
    // The bytes are read as unsigned: a negative char would widen to far more than the two digits
    // `pair` has room for. The bytes 0x0A 0xFF give "0aff".
    for (unsigned char byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02lx", static_cast<unsigned long>(byte));
        hex += pair;
    }
    unionValues(Json { { "$ios_devices", Json::array({ hex }) } });
}

std::string MixpanelPeople::description() const
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return std::string("<MixpanelPeople: ") + address + " " + m_mixpanel.apiToken() + ">";
}

std::optional<std::string> MixpanelPeople::distinctId() const
{
    std::lock_guard lock(m_lock);
    return m_distinctId;
}

void MixpanelPeople::setDistinctId(std::optional<std::string> distinctId)
{
    std::lock_guard lock(m_lock);
    m_distinctId = std::move(distinctId);
}

} // namespace analytics
