#pragma once
// The documentation window's search field, with the find keys of a browser: Command-G and
// Command-Shift-G step through the results, Command-F and Command-L select the query, and Escape
// closes the window.

#include "platform/appkit/SearchField.h"

namespace welcome {

class NRDocsWindowController;

class QKDocsSearchField : public appkit::SearchField {
public:
    using appkit::SearchField::SearchField;

    bool performKeyEquivalent(const appkit::Event& event) override;

private:
    NRDocsWindowController* windowController() const;
};

} // namespace welcome
