/*
 * Gives each link to a new manager with its own progress window, all sharing one opener.
 */
#include "shell/ProjectLinks.h"

#include "app/NRDocumentURLManager.h"
#include "app/NRDocumentURLManagerWindowController.h"

namespace shell {

ProjectLinks::ProjectLinks(std::shared_ptr<app::DocumentOpener> opener) : m_opener(std::move(opener)) {}

// Defined here because deleting the manager needs its complete type, which the header only
// forward-declares.
ProjectLinks::~ProjectLinks() = default;

void ProjectLinks::openLink(const std::string& link)
{
    if (m_manager && !m_manager->isFinished())
        m_manager->cancel();
    m_manager = std::make_unique<app::NRDocumentURLManager>(std::make_shared<app::NRDocumentURLManagerWindowController>(), m_opener);
    m_manager->openUrl(link);
}

} // namespace shell
