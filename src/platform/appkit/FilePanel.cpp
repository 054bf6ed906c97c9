/*
 * Holds one process-wide presenter and passes panel requests to it; without one, the completion is
 * queued with no choice and the caller gets a null session.
 */
#include "platform/appkit/FilePanel.h"

#include "platform/dispatch/Queue.h"

namespace appkit {

namespace {

FilePanelPresenter& presenter()
{
    static FilePanelPresenter value;
    return value;
}

} // namespace

void setFilePanelPresenter(FilePanelPresenter value) { presenter() = std::move(value); }
bool hasFilePanelPresenter() { return static_cast<bool>(presenter()); }

std::shared_ptr<FilePanelSession> runFilePanel(Window* parent, const FilePanelOptions& options, FilePanelHooks hooks,
                                               FilePanelCompletion completion)
{
    if (presenter())
        return presenter()(parent, options, std::move(hooks), std::move(completion));
    // Queued, not called here: a caller on the main queue gets its return value before the
    // completion runs.
    dispatch::mainQueue().async([completion = std::move(completion)] {
        if (completion)
            completion(std::nullopt);
    });
    return nullptr;
}

} // namespace appkit
