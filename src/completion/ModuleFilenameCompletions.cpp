/*
 * Offers module names derived from the file names in a project folder. A scan runs once on a
 * background queue at creation and again at each refresh notification, building a new list off to
 * the side and then swapping it in under the mutex. Requests take the current list under the same
 * mutex, so they never wait for the disk. Scans may overlap, and their start numbers decide whose
 * result stays.
 */
#include "completion/ModuleFilenameCompletions.h"

#include "engine/Logging.h"
#include "engine/NotificationName.h"
#include "platform/dispatch/Queue.h"

#include <system_error>

namespace completion {

std::shared_ptr<ModuleFilenameCompletions> ModuleFilenameCompletions::create(std::filesystem::path projectPath)
{
    std::shared_ptr<ModuleFilenameCompletions> source(new ModuleFilenameCompletions(std::move(projectPath)));
    // Both callbacks hold only a weak reference, so neither a queued scan nor the registration
    // keeps the source alive. The lock inside each one keeps it alive while its scan runs.
    std::weak_ptr<ModuleFilenameCompletions> weak = source;
    dispatch::globalQueue().async([weak] {
        if (auto strong = weak.lock())
            strong->getModuleFileNames();
    });
    auto& center = foundation::NotificationCenter::defaultCenter();
    source->m_refreshObserver = foundation::ScopedObserver(center,
        center.addObserver(engine::NotificationName::VorlenRefresh(), nullptr, [weak](const foundation::Notification&) {
            if (auto strong = weak.lock())
                strong->getModuleFileNames();
        }));
    return source;
}

ModuleFilenameCompletions::ModuleFilenameCompletions(std::filesystem::path projectFolder)
    : projectPath(std::move(projectFolder))
{
}

ModuleFilenameCompletions::~ModuleFilenameCompletions()
{
    engine::LogMessage("memory", 3, "deinit");
}

namespace {

bool isUrlUnit(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-': case '.': case '_': case '~': case '!': case '$': case '&': case '\'': case '(': case ')': case '*':
    case '+': case ',': case ';': case '=': case ':': case '@': case '/': case '?': case '#': case '%':
        return true;
    default:
        return false;
    }
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// "my%20mod.min.js" gives "my mod.min": only the last extension goes, then escapes are decoded. A
// raw space or a non-ASCII byte rejects the name, and ".hidden" is rejected because nothing
// remains before its dot.
std::optional<std::string> ModuleFilenameCompletions::moduleNameForEntry(const std::string& entryName)
{
    // URL text: only the characters a URL reference may hold, and "%" only before two hex digits.
    for (size_t i = 0; i < entryName.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(entryName[i]);
        if (!isUrlUnit(c))
            return std::nullopt;
        if (c == '%' && (i + 2 >= entryName.size() || hexValue(entryName[i + 1]) < 0 || hexValue(entryName[i + 2]) < 0))
            return std::nullopt;
    }
    // The path ends where a query or fragment begins.
    std::string path = entryName.substr(0, entryName.find_first_of("?#"));
    const size_t lastSlash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // Cut before decoding, so an escaped dot is not taken for the extension: "a%2Eb.js" becomes
    // "a.b".
    if (dot != std::string::npos && (lastSlash == std::string::npos || dot > lastSlash))
        path.erase(dot);
    std::string decoded;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%') {
            // Reading two characters ahead stays in bounds: the first loop checked every escape,
            // and the cuts fall on '?', '#' or '.', which cannot be inside one. "%41" gives 4 * 16
            // + 1 = 65, "A".
            decoded.push_back(static_cast<char>(hexValue(path[i + 1]) * 16 + hexValue(path[i + 2])));
            i += 2;
        } else {
            decoded.push_back(path[i]);
        }
    }
    if (decoded.empty())
        return std::nullopt;
    return decoded;
}

void ModuleFilenameCompletions::getModuleFileNames()
{
    uint64_t scan;
    {
        std::lock_guard lock(m_mutex);
        // Numbered before the disk is read, so a higher number means a scan that started later.
        scan = m_nextScan++;
    }
    if (projectPath.empty())
        return;
    const std::filesystem::path folder = projectPath / kModulesFolder;
    std::error_code error;
    // A missing folder keeps the previous list, while one that exists but cannot be opened stores
    // an empty list below.
    if (!std::filesystem::exists(folder, error))
        return;

    auto list = std::make_shared<CompletionList>();
    std::filesystem::directory_iterator entries(folder, error);
    if (!error) {
        for (const auto& entry : entries) {
            if (auto name = moduleNameForEntry(entry.path().filename().string()))
                list->emplace_back(*name, AutocompleteType::Modules, std::nullopt, Completion::kModuleFileNameScore);
        }
    }
    std::lock_guard lock(m_mutex);
    // If scan 6 stores first, scan 5 finds 5 < 6 and drops its older view of the folder.
    if (scan < m_storedScan)
        return;
    m_storedScan = scan;
    moduleFileNames = std::move(list);
}

CompletionList ModuleFilenameCompletions::getCompletions(std::shared_ptr<inference::CodeContext>& context, const engine::CodeScanner&,
                                                         ImportedLayers*)
{
    using enum inference::CodeContextType;
    if (context && (context->contextType == BlockComment || context->contextType == LeadingDot))
        return {};
    std::shared_ptr<const CompletionList> list;
    {
        std::lock_guard lock(m_mutex);
        // Only the pointer is copied under the lock. A stored list is replaced, not edited, so
        // copying its offers afterwards needs no lock.
        list = moduleFileNames;
    }
    return *list;
}

} // namespace completion
