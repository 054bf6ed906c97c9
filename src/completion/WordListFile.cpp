/*
 * Reads completion's text files by passing the path to the file manager.
 */
#include "completion/WordListFile.h"

#include "platform/foundation/FileManager.h"

namespace completion {

std::optional<std::string> readFileText(const std::filesystem::path& path) { return foundation::FileManager::readFile(path); }

} // namespace completion
