#pragma once
// The "run" job of a signals folder: {"strategy": {"signals": path}} with the full engine
// configuration ({"strategy": <description>, "run": <settings>}) as "config". The folder's rows
// stand in for the script's columns (SignalColumns.h), so the run trades as the script that made
// them would. Its run folder holds no "script.qlm", "params.json", "portfolio.json" or "scripts",
// and its manifest no script hash; "config.json" records the configuration it ran with.
#include <memory>

#include "core/messages/RunSummary.h"
#include "core/messages/params/RunParams.h"
#include "engine/data/OpenStore.h"
#include "engine/sim/Simulation.h"

namespace qm::engine::sim {

// Throws SimError and SimCancelled as runJob does.
core::RunSummary runSignalsJob(const core::RunParams& params, const std::shared_ptr<const data::OpenStore>& open,
                               const SimControl& control = {});

}  // namespace qm::engine::sim
