/*
 * Queues server alerts on the main queue and drops those withdrawn before their turn.
 */
#include "preview/NRServerAlertPresenter.h"

#include "platform/appkit/Alert.h"
#include "platform/dispatch/Queue.h"

#include <memory>

namespace preview {

void NRServerAlert::presentServerAlert(const std::string& messageText, const std::string& informativeText)
{
    // `asked` is the count at request time: asked at 0 and withdrawn once, 1 differs from 0 and
    // nothing shows.
    dispatch::mainQueue().async([messageText, informativeText, withdrawals = m_withdrawals, asked = *m_withdrawals] {
        if (*withdrawals != asked)
            return;
        auto alert = std::make_shared<appkit::Alert>();
        alert->setMessageText(messageText);
        alert->setInformativeText(informativeText);
        alert->addButtonWithTitle("OK");
        alert->runModal();
    });
}

} // namespace preview
