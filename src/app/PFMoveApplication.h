#pragma once
// Moving the application into place. On Linux the package manager (or the set-up script) installs
// the application; there is no bundle to move, no Applications folder and no disk image, so the
// start-up offer has nothing to do.

#include <filesystem>

namespace app {

// Called once launching has finished; returns at once.
void PFMoveToApplicationsFolderIfNecessary();

// Moves the item to the user's Trash. On failure logs "ERROR -- Could not trash '<path>'" and
// answers false; the item is then where it was.
bool Trash(const std::filesystem::path& path);

} // namespace app
