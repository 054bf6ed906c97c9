#pragma once
// Quitting with unsaved work: before the application ends, each project with unsaved changes is
// asked about in turn (its window brought to the front, Save, Cancel, Don't Save); the first Cancel
// ends the quit and the application stays. When no answer can come (a second quit signal while
// the question is up, the session ending), the unsaved work is kept on disk instead and every
// project window closes without asking.

#include "platform/foundation/Lifetime.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace app {

class NRDocumentController;

class QuitSequence {
public:
    explicit QuitSequence(NRDocumentController& documents);

    // Whether the application may quit now: yes when no open project has unsaved changes.
    // Otherwise the question is asked about the first such project and the answer is no; once
    // that project has closed the next one is asked about, and after the last `quit` runs.
    bool shouldTerminate();
    // Whether the sequence waits for an answer.
    bool isAsking() const { return m_asking; }
    // Called when every project with unsaved changes has closed: quits for real.
    std::function<void()> quit;

    // Ends without asking: keeps the unsaved work of every project on disk, logs where each went,
    // and closes every project window. Answers the places written.
    std::vector<std::filesystem::path> preserveUnsavedWorkAndCloseAll();

private:
    void askAboutNext();

    NRDocumentController& m_documents;
    bool m_asking = false;
    foundation::Lifetime m_lifetime;
};

} // namespace app
