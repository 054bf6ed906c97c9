/*
 * Fills a map from imported entry to layer names, using only what is on disk. A refresh
 * notification triggers a rebuild: the map is emptied, each folder entry gets its key, its JSON
 * file is parsed, and a tree walk appends the names to that key's list. Nothing is merged with the
 * previous contents.
 */
#include "completion/ImportedLayers.h"

#include "completion/WordListFile.h"
#include "engine/Logging.h"
#include "engine/NotificationName.h"

#include <system_error>

namespace completion {

ImportedLayers::ImportedLayers(std::filesystem::path projectFolder)
    : projectPath(std::move(projectFolder))
{
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The handler captures a bare `this`, so the object must outlive the registration held in
    // `m_refreshObserver`.
    m_refreshObserver = foundation::ScopedObserver(center,
        center.addObserver(engine::NotificationName::VorlenRefresh(), nullptr, [this](const foundation::Notification&) { getImportedLayers(); }));
}

ImportedLayers::~ImportedLayers()
{
    engine::LogMessage("memory", 3, "deinit");
}

void ImportedLayers::getImportedLayers()
{
    // Cleared before the early returns, so an empty project path or an unreadable folder leaves no
    // stale names.
    layerNames.clear();
    if (projectPath.empty())
        return;
    const std::filesystem::path folder = projectPath / kImportedFolder;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error)
        return;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        // The subscript creates the key before the file is read, so an entry without usable JSON
        // still appears, with an empty list.
        auto& names = layerNames[keyForEntry(name)];
        auto text = readFileText(folder / name / kLayerInfoPostix);
        if (!text)
            continue;
        // A file that is not JSON, or whose top level is no array, gives its entry no names.
        foundation::Json document = foundation::Json::parse(*text, nullptr, false);
        if (document.is_discarded() || !document.is_array())
            continue;
        getValuesForKey("name", document, names);
    }
}

// For [{"name":"A","children":[{"name":"B"}]},{"name":"C"}] the result is A, B, C: C waits on the
// stack while A's children are visited.
void ImportedLayers::getValuesForKey(const std::string& key, const foundation::Json& data, std::vector<std::string>& result)
{
    // Pending values, last on top; children are pushed in reverse so they are visited in order.
    std::vector<const foundation::Json*> pending { &data };
    while (!pending.empty()) {
        const foundation::Json* value = pending.back();
        pending.pop_back();
        if (value->is_array()) {
            for (auto it = value->rbegin(); it != value->rend(); ++it)
                pending.push_back(&*it);
        } else if (value->is_object()) {
            std::vector<const foundation::Json*> children;
            for (auto it = value->begin(); it != value->end(); ++it) {
                if (it.value().is_string() && it.key() == key)
                    result.push_back(it.value().get<std::string>());
                if (it.key() == "children")
                    children.push_back(&it.value());
            }
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                pending.push_back(*it);
        }
    }
}

} // namespace completion
