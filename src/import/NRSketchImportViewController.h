#pragma once
// The importer row of Sketch and Sketch Beta: the export script gets the target folder, the
// application's identifier and the scale, and offers scales from Sketch 3.4.4 on. No Sketch runs
// on this system, so its probe answers "not running" unless another one is given.

#include "import/NRImportViewController.h"

namespace import {

class NRSketchImportViewController : public NRImportViewController {
public:
    explicit NRSketchImportViewController(std::shared_ptr<DesignAppProbe> probe = std::make_shared<UnavailableDesignAppProbe>())
        : NRImportViewController(std::move(probe)) {}

    bool supportsScale() const override;

protected:
    ExportCommand exportCommand() const override;
    void showOutputLine(const std::string& line) override;
};

} // namespace import
