#pragma once
// The importer row of Photoshop documents: our exporter (resources "vorlenps/run.py", psd-tools)
// renders the newest recently used ".psd" file into the project, or, when no program has opened
// one, a ".psd" file the user chooses. Scales are not offered.

#include "import/NRImportViewController.h"

namespace import {

class NRPhotoshopImportViewController : public NRImportViewController {
public:
    explicit NRPhotoshopImportViewController(std::shared_ptr<DesignAppProbe> probe = std::make_shared<PhotoshopExporterProbe>())
        : NRImportViewController(std::move(probe)) {}

    bool supportsScale() const override { return false; }

protected:
    ExportCommand exportCommand() const override;
    bool showsObjects() const override { return true; }
    std::string choosableFileType() const override { return "psd"; }
};

} // namespace import
