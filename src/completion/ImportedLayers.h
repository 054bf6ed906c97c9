#pragma once
// The layer names of the designs imported into a project: for every entry of the project's
// "imported" folder, keyed by its quoted relative path ("\"imported/Home\""), the names found in
// its "layers.json" tree. Rebuilt from the disk at every "VorlenRefreshNotification" (on the
// posting thread, the main thread); empty until the first one.

#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace completion {

class ImportedLayers {
public:
    const std::string kImportedFolder = "imported";
    const std::string kLayerInfoPostix = "layers.json";

    explicit ImportedLayers(std::filesystem::path projectPath);
    ~ImportedLayers();
    ImportedLayers(const ImportedLayers&) = delete;
    ImportedLayers& operator=(const ImportedLayers&) = delete;

    std::map<std::string, std::vector<std::string>> layerNames;

    // The notification handler: rebuilds `layerNames` from the folder.
    void getImportedLayers();

    // The key under which an entry's names are filed.
    std::string keyForEntry(const std::string& entryName) const { return "\"" + kImportedFolder + "/" + entryName + "\""; }

private:
    // Appends every string under `key` reached through arrays and "children", depth first. Walks
    // with an explicit stack, so any nesting depth is safe.
    static void getValuesForKey(const std::string& key, const foundation::Json& data, std::vector<std::string>& result);

    std::filesystem::path projectPath;
    foundation::ScopedObserver m_refreshObserver;
};

} // namespace completion
