#pragma once
// Helpers shared by the app tests: scratch folders, small file helpers and the interpreter.

#include "platform/foundation/FileManager.h"
#include "support/ScratchFolder.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace apptest {

namespace fs = std::filesystem;

// A fresh folder under the temporary folder, removed with everything in it at the end of the test.
class ScratchFolder : public testsupport::ScratchFolder {
public:
    ScratchFolder()
        : testsupport::ScratchFolder("vorlen-app-test")
    {
    }
};

using testsupport::writeText;

inline std::string readText(const fs::path& path)
{
    return foundation::FileManager::readFile(path).value_or("<unreadable>");
}

inline std::string python3()
{
    gchar* found = g_find_program_in_path("python3");
    std::string path = found ? found : "";
    g_free(found);
    return path;
}

} // namespace apptest
