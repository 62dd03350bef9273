#pragma once
// Registers the data methods with the protocol server: "data.import", "data.update",
// "data.convert", "data.synth", "data.open", "data.quality", "data.bars", "data.resolve",
// "data.find" and "data.diagnostics".
//
// "data.open" keeps the open store in the engine state as std::shared_ptr<const OpenStore>
// (OpenStore.h); later areas read it with context.state().get<data::OpenStore>(). Every method
// but "data.find" runs in the queued lane, as the application routes them.
#include "engine/serve/MethodRegistry.h"

namespace qm::engine {

void registerDataMethods(MethodRegistry& registry);

}  // namespace qm::engine
