#pragma once
// "vorlen://" links handed to the running application: each is opened by a link manager with its
// progress window, through the document controller. A new link replaces the one still being
// opened (its download stops and its window closes).

#include "app/DocumentOpener.h"

#include <memory>
#include <string>

namespace app {
class NRDocumentURLManager;
}

namespace shell {

class ProjectLinks {
public:
    explicit ProjectLinks(std::shared_ptr<app::DocumentOpener> opener);
    ~ProjectLinks();

    void openLink(const std::string& link);
    // The manager of the last link, for tests; null before the first.
    app::NRDocumentURLManager* currentManager() const { return m_manager.get(); }

private:
    std::shared_ptr<app::DocumentOpener> m_opener;
    std::unique_ptr<app::NRDocumentURLManager> m_manager;
};

} // namespace shell
