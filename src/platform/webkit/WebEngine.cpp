/*
 * Engines come from one shared factory slot, read at each call, so a new factory affects only
 * engines made afterwards.
 */
#include "platform/webkit/WebEngine.h"

#include "platform/webkit/FakeWebEngine.h"

namespace webkit {

namespace {
WebEngineFactory& factorySlot()
{
    // Built on first use, so it is ready even during static initialisation.
    static WebEngineFactory factory;
    return factory;
}
} // namespace

std::unique_ptr<WebEngine> WebEngine::makeRelatedEngine(Painting) const { return makeWebEngine(); }

void setWebEngineFactory(WebEngineFactory factory) { factorySlot() = std::move(factory); }

std::unique_ptr<WebEngine> makeWebEngine()
{
    if (factorySlot())
        return factorySlot()();
    auto fake = std::make_unique<FakeWebEngine>();
    fake->setFinishesLoadsAutomatically(true);
    return fake;
}

} // namespace webkit
