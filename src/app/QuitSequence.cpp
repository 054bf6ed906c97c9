/*
 * Walks the edited projects one question at a time, with `m_asking` marking a walk in progress.
 * `shouldTerminate` starts it, and each project that closes queues the next step on the main queue
 * until none is left and `quit` runs. The forced path drops the walk, keeps what it can and closes
 * the windows.
 */
#include "app/QuitSequence.h"

#include "app/NRDocumentController.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Log.h"

namespace app {

namespace {

std::shared_ptr<NRDocumentWindowController> firstEdited(const NRDocumentController& documents)
{
    for (const auto& document : documents.documents()) {
        // A closed project may still be listed and marked as edited; without the first test it
        // would be asked about again.
        if (!document->isClosed() && document->document().isDocumentEdited())
            return document;
    }
    return nullptr;
}

} // namespace

QuitSequence::QuitSequence(NRDocumentController& documents)
    : m_documents(documents)
{
}

bool QuitSequence::shouldTerminate()
{
    if (!firstEdited(m_documents))
        return true;
    // A repeated quit request during the walk must not put up a second question.
    if (!m_asking)
        askAboutNext();
    return false;
}

void QuitSequence::askAboutNext()
{
    auto next = firstEdited(m_documents);
    if (!next) {
        m_asking = false;
        if (quit)
            quit();
        return;
    }
    m_asking = true;
    next->window().makeKeyAndOrderFront();
    foundation::LifetimeHandle alive = m_lifetime.handle();
    next->askToClose([this, alive](bool closed) {
        if (alive.expired())
            return;
        if (!closed) {
            m_asking = false;
            return;
        }
        // The closed window finishes its own close first.
        dispatch::mainQueue().async([this, alive] {
            // `preserveUnsavedWorkAndCloseAll` may have cleared `m_asking` since this was queued;
            // the walk then ends here.
            if (!alive.expired() && m_asking)
                askAboutNext();
        });
    });
}

std::vector<std::filesystem::path> QuitSequence::preserveUnsavedWorkAndCloseAll()
{
    m_asking = false;
    std::vector<std::filesystem::path> kept;
    // A copy, so that closing windows cannot change the list under the loops.
    auto documents = m_documents.documents();
    for (const auto& controller : documents) {
        NRDocument& document = controller->document();
        if (!document.isDocumentEdited())
            continue;
        // A project whose work could not be kept is missing from the answer, yet its window is
        // closed below all the same.
        if (auto place = document.preserveUnsavedWork()) {
            foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "The unsaved changes of \"%s\" are kept in %s",
                                   document.displayName().c_str(), place->c_str());
            kept.push_back(*place);
        }
    }
    for (const auto& controller : documents)
        controller->window().closeNow();
    return kept;
}

} // namespace app
