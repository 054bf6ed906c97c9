#include "import/NRPhotoshopImportViewController.h"

namespace import {

NRImportViewController::ExportCommand NRPhotoshopImportViewController::exportCommand() const
{
    // The document goes in the environment, so that no file name is ever read as an option.
    return { interpreter(), { scriptPath("vorlenps").string(), "-o", exportTargetPath().string() }, { { "DOCUMENT_PATH", documentPath } } };
}

} // namespace import
