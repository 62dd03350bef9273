#pragma once
// The reproduce checks: "repro" makes one saved run folder again from its own recipe (its script,
// params and run settings, behind the lockbox it was made with, on the open data) and compares
// every file; "repro.all" does the same for every run folder of a project.
#include <memory>

#include "core/messages/params/ReproAllParams.h"
#include "core/messages/params/ReproParams.h"
#include "core/results/ReproAllResult.h"
#include "core/results/ReproResult.h"
#include "engine/data/OpenStore.h"
#include "engine/sim/Simulation.h"

namespace qm::engine::out {

// Reruns `params.folder` into `params.out` (made with its parents, or an empty folder) and
// compares. The verdict is "data" when the folder was made on other data than the open store's,
// and "lockbox" when the open store is sealed behind a lockbox other than the folder's; nothing
// is rerun then. Throws sim::SimError (code and the user's sentence) for what can't be checked,
// sim::SimCancelled when cancelled. The saved folder is only read.
core::ReproResult reproJob(const core::ReproParams& params, const std::shared_ptr<const data::OpenStore>& open,
                           const sim::SimControl& control = {});

// Every run folder of the project (the folders of "runs" that hold "manifest.json", by name),
// each rerun into a folder of `params.out` named like it. Progress is reported in the phase
// "folders". A folder that can't be rerun is "unchecked" with the reason.
core::ReproAllResult reproAllJob(const core::ReproAllParams& params, const std::shared_ptr<const data::OpenStore>& open,
                                 const sim::SimControl& control = {});

}  // namespace qm::engine::out
