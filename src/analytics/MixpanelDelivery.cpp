// Sending the event client's queues: batches of at most 50 records, POSTed one at a time on the
// client's serial queue, so that no change to a queue can happen while a batch is under way.

#include "analytics/Mixpanel.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/HttpClient.h"

namespace analytics {

void Mixpanel::flush()
{
    onQueue([](Mixpanel& self) {
        std::shared_ptr<MixpanelDelegate> delegate;
        {
            std::lock_guard lock(self.m_lock);
            delegate = self.m_delegate.lock();
        }
        if (delegate && !delegate->mixpanelWillFlush(self))
            return;
        self.flushQueue(self.m_eventsQueue, "/track/", Role::Events);
        self.flushQueue(self.m_peopleQueue, "/engage/", Role::People);
    });
}

void Mixpanel::flushQueue(std::deque<Json>& queue, const std::string& endpoint, Role role)
{
    const std::string base = serverURL();
    // Without a service address the records stay queued (and archived); nothing leaves the machine.
    if (base.empty())
        return;
    while (!queue.empty()) {
        const size_t count = std::min(queue.size(), kBatchSize);
        Json batch = Json::array();
        for (size_t i = 0; i < count; ++i)
            batch.push_back(queue[i]);
        const std::string body = "ip=1&data=" + encodeAPIData(batch);
        foundation::HttpResponse response = foundation::HttpClient::postSynchronously(
            base + endpoint, body, "application/x-www-form-urlencoded", { { "Accept-Encoding", "gzip" } },
            m_options.requestTimeout);
        // No answer at all: this batch and everything after it wait for the next flush.
        if (response.transportError)
            return;
        // Any answer counts as delivered; the reply is not read.
        queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(count));
        // Written at once, so that a crash after this point cannot send the batch a second time.
        archiveRole(role);
    }
}

} // namespace analytics
