/*
 * Provides a start-up step that does nothing and a move to the Trash that logs a warning when it
 * fails.
 */
#include "app/PFMoveApplication.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <string>

namespace app {

void PFMoveToApplicationsFolderIfNecessary() {}

bool Trash(const std::filesystem::path& path)
{
    std::string message;
    if (foundation::FileManager::trashItem(path, message))
        return true;
    // Without a reason from `trashItem` the separator is dropped too, and the text ends after the
    // quoted path.
    foundation::logMessage("PFMoveApplication", foundation::LogLevelWarning, "ERROR -- Could not trash '%s'%s%s", path.c_str(), message.empty() ? "" : ": ", message.c_str());
    return false;
}

} // namespace app
