#include "engine/InferenceModels.h"

#include "engine/JsonInferenceModels.h"

#include <mutex>
#include <utility>

namespace engine {

namespace {
// Installed at start-up, before any transpiler exists; read on the main thread, and by the workers
// that read compile answers (which hold their own reference while they use it).
//
// These three live as long as the process and are never destroyed: a worker may still be reading a
// compile answer, and reach for the factory, while the process exits and runs static destructors.
std::shared_ptr<InferenceModelFactory>& installedFactory()
{
    static auto* factory = new std::shared_ptr<InferenceModelFactory>;
    return *factory;
}

std::mutex& factoryMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

JsonInferenceModelFactory& jsonKeepingFactory()
{
    static auto* jsonKeeping = new JsonInferenceModelFactory;
    return *jsonKeeping;
}
}

InferenceModelFactory& inferenceModelFactory()
{
    std::lock_guard lock(factoryMutex());
    if (auto& factory = installedFactory())
        return *factory;
    return jsonKeepingFactory();
}

std::shared_ptr<InferenceModelFactory> sharedInferenceModelFactory()
{
    std::lock_guard lock(factoryMutex());
    if (auto& factory = installedFactory())
        return factory;
    // The JSON-keeping factory lives as long as the process: the pointer does not own it.
    return std::shared_ptr<InferenceModelFactory>(std::shared_ptr<void>(), &jsonKeepingFactory());
}

void setInferenceModelFactory(std::shared_ptr<InferenceModelFactory> factory)
{
    std::shared_ptr<InferenceModelFactory> replaced;
    std::lock_guard lock(factoryMutex());
    replaced = std::exchange(installedFactory(), std::move(factory));
}

} // namespace engine
