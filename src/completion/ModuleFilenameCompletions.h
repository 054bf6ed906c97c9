#pragma once
// Offers the names of the entries of the project's "modules" folder without their extensions.
// The folder is scanned once on the global queue at creation, then again at every
// "VorlenRefreshNotification" on the posting thread. The stored list is replaced whole under a
// lock, and only by a scan that started after the one that stored the present list, so a slow
// older scan never overwrites a newer one.

#include "completion/Completion.h"
#include "platform/foundation/NotificationCenter.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

namespace completion {

class ModuleFilenameCompletions final : public CompletionSource, public std::enable_shared_from_this<ModuleFilenameCompletions> {
public:
    const std::string kModulesFolder = "modules";

    // Starts the first scan and observes the refresh notification. An empty path has no folder.
    static std::shared_ptr<ModuleFilenameCompletions> create(std::filesystem::path projectPath);
    ~ModuleFilenameCompletions() override;

    // Rebuilds the list from the folder; any thread.
    void getModuleFileNames();

    CompletionList getCompletions(std::shared_ptr<inference::CodeContext>& context, const engine::CodeScanner& scanner,
                                  ImportedLayers* importedLayers) override;

    // The module name an entry name gives: the URL reference's path without its last extension,
    // percent-decoded; none for names that are not URL text or that end up empty.
    static std::optional<std::string> moduleNameForEntry(const std::string& entryName);

private:
    explicit ModuleFilenameCompletions(std::filesystem::path projectPath);

    std::filesystem::path projectPath;
    std::mutex m_mutex;
    std::shared_ptr<const CompletionList> moduleFileNames = std::make_shared<const CompletionList>();
    // Scans are numbered as they start; the stored list comes from scan `m_storedScan`.
    uint64_t m_nextScan = 1;
    uint64_t m_storedScan = 0;
    foundation::ScopedObserver m_refreshObserver;
};

} // namespace completion
