/*
 * Keeps one factory for the whole process, made on first use.
 */
#include "app/DocumentPaneFactory.h"

namespace app {

DocumentPaneFactory& DocumentPaneFactory::shared()
{
    static DocumentPaneFactory factory;
    return factory;
}

} // namespace app
