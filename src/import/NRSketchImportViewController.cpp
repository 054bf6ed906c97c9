/*
 * Supplies what sets the Sketch rows apart: when scales are offered, the export script's
 * arguments, and how its output is shown.
 */
#include "import/NRSketchImportViewController.h"

#include "import/VersionComparison.h"

#include <cstdio>

namespace import {

bool NRSketchImportViewController::supportsScale() const
{
    const std::optional<std::string>& installed = lastState().installedVersion;
    // An unknown version offers no scales. "3.10" passes, since 10 is above 4; "3.4" does not.
    return installed && hasMinimumVersion(*installed, "3.4.4");
}

NRImportViewController::ExportCommand NRSketchImportViewController::exportCommand() const
{
    // Arguments are positional, so their order must match the script's.
    return { interpreter(), { scriptPath("vorlensketch").string(), exportTargetPath().string(), appIdentifier, scaleText() }, {} };
}

void NRSketchImportViewController::showOutputLine(const std::string& line)
{
    // The script names its temporary folder when it is done with the application.
    NRImportViewController::showOutputLine(line.rfind("TEMP_DIR", 0) == 0 ? std::string("Succes\u2026") : line);
    std::fprintf(stderr, "info: %s", line.c_str());
}

} // namespace import
