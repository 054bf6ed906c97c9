#pragma once
// The importer row of Photoshop documents: our exporter (resources "vorlenps/run.py", psd-tools)
// renders a ".psd" file the user chooses ("Choose…", at any time), or else the newest recently
// used one, into the project. Scales are not offered.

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
