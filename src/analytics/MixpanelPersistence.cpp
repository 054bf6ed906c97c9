// The event client's archive files: read once at creation and kept; written on the serial queue.

#include "analytics/Mixpanel.h"
#include "analytics/MixpanelArchive.h"
#include "platform/dispatch/SerialQueue.h"

#include <system_error>

namespace analytics {

// Creates the archive folder as a side effect. An error is not reported here; the path is answered
// all the same.
std::filesystem::path Mixpanel::filePathForData(const std::string& role) const
{
    std::error_code error;
    if (!std::filesystem::is_directory(m_options.archiveFolder, error))
        std::filesystem::create_directories(m_options.archiveFolder, error);
    return m_options.archiveFolder / (".mp-" + m_apiToken + "-" + role);
}

void Mixpanel::archiveEvents()
{
    // Clearing the mark lets a delayed write that is still pending skip this file, unless another
    // change marks it again.
    m_changed[static_cast<int>(Role::Events)] = false;
    writeArchive(eventsFilePath(), m_eventsQueue);
}

void Mixpanel::archivePeople()
{
    m_changed[static_cast<int>(Role::People)] = false;
    writeArchive(peopleFilePath(), m_peopleQueue);
}

// Gathers the identity, the super properties and the people records still waiting for a user id
// into one dictionary, so that they are replaced together in one file.
void Mixpanel::archiveProperties()
{
    m_changed[static_cast<int>(Role::Properties)] = false;
    Json properties = Json::object();
    {
        std::lock_guard lock(m_lock);
        // An empty id is left out, so that reading the file falls back on the default id.
        if (!m_distinctId.empty())
            properties["distinctId"] = m_distinctId;
        if (m_nameTag)
            properties["nameTag"] = *m_nameTag;
        properties["superProperties"] = m_superProperties;
    }
    // Read after the client's lock is released: the people object takes its own lock, and the two
    // are not held together here.
    if (auto peopleId = m_people->distinctId())
        properties["peopleDistinctId"] = *peopleId;
    const std::deque<Json>& waiting = m_people->unidentifiedQueue();
    properties["peopleUnidentifiedQueue"] = Json(waiting);
    writeArchive(propertiesFilePath(), properties);
}

void Mixpanel::archiveRole(Role role)
{
    switch (role) {
    case Role::Events:
        archiveEvents();
        break;
    case Role::People:
        archivePeople();
        break;
    case Role::Properties:
        archiveProperties();
        break;
    }
}

void Mixpanel::archive()
{
    onQueue([](Mixpanel& self) { self.archiveAll(); });
}

void Mixpanel::archiveAll()
{
    archiveEvents();
    archivePeople();
    archiveProperties();
}

// The first change starts the delay and later ones only set their marks; the delay is not
// restarted. With 0.5 s, changes to events at 0 s and to people at 0.4 s are both written in one
// pass at about 0.5 s.
void Mixpanel::changed(Role role)
{
    m_changed[static_cast<int>(role)] = true;
    if (inBackground()) {
        archiveRole(role);
        return;
    }
    if (m_writeScheduled)
        return;
    m_writeScheduled = true;
    // The weak pointer keeps a pending write from prolonging the client's life.
    dispatch::after(m_options.archiveDelay, *m_serialQueue, [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->writeChangedFiles();
    });
}

void Mixpanel::writeChangedFiles()
{
    m_writeScheduled = false;
    // A file that was archived during the delay, for example after a delivered batch, has lost its
    // mark and is not written again.
    for (Role role : { Role::Events, Role::People, Role::Properties }) {
        if (m_changed[static_cast<int>(role)])
            archiveRole(role);
    }
}

namespace {
// Keeps the order of the records and drops elements that are not dictionaries. A missing value or
// one that is no array gives an empty queue.
std::deque<Json> queueFrom(const std::optional<Json>& value)
{
    std::deque<Json> queue;
    if (value && value->is_array()) {
        for (const Json& record : *value) {
            if (record.is_object())
                queue.push_back(record);
        }
    }
    return queue;
}
} // namespace

void Mixpanel::unarchiveEvents()
{
    m_eventsQueue = queueFrom(readArchive(eventsFilePath()));
}

void Mixpanel::unarchivePeople()
{
    m_peopleQueue = queueFrom(readArchive(peopleFilePath()));
}

void Mixpanel::unarchiveProperties()
{
    std::optional<Json> read = readArchive(propertiesFilePath());
    // Without a usable file the identity and the super properties stay as they were before the
    // call.
    if (!read || !read->is_object())
        return;
    const Json& properties = *read;
    // A value of the wrong type counts as absent.
    auto text = [&](const char* key) -> std::optional<std::string> {
        const Json* value = foundation::member(properties, key);
        if (value && value->is_string())
            return value->get<std::string>();
        return std::nullopt;
    };
    {
        std::lock_guard lock(m_lock);
        // The default id must be set before this runs, since it stands in for an id the file does
        // not hold.
        m_distinctId = text("distinctId").value_or(m_defaultDistinctId);
        m_nameTag = text("nameTag");
        const Json* super = foundation::member(properties, "superProperties");
        m_superProperties = super && super->is_object() ? *super : Json::object();
    }
    m_people->setDistinctId(text("peopleDistinctId"));
    const Json* waiting = foundation::member(properties, "peopleUnidentifiedQueue");
    // These records pass the same filter as the two main queues, and a file without the entry
    // empties the waiting queue.
    m_people->unidentifiedQueue() = queueFrom(waiting ? std::optional<Json>(*waiting) : std::nullopt);
}

void Mixpanel::unarchive()
{
    unarchiveEvents();
    unarchivePeople();
    unarchiveProperties();
}

} // namespace analytics
