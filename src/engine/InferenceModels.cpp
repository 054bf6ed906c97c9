#include "engine/InferenceModels.h"

#include "engine/JsonInferenceModels.h"

namespace engine {

namespace {
// Installed at start-up, before any transpiler exists; read on the main thread.
std::shared_ptr<InferenceModelFactory>& installedFactory()
{
    static std::shared_ptr<InferenceModelFactory> factory;
    return factory;
}
}

InferenceModelFactory& inferenceModelFactory()
{
    static JsonInferenceModelFactory jsonKeeping;
    if (auto& factory = installedFactory())
        return *factory;
    return jsonKeeping;
}

void setInferenceModelFactory(std::shared_ptr<InferenceModelFactory> factory) { installedFactory() = std::move(factory); }

} // namespace engine
