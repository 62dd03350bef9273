#pragma once
// The reproduce checks: "repro" makes one saved run, search or walk-forward folder again from its
// own recipe (its script or scripts, params and run settings, behind the lockbox it was made with,
// on the open data) and compares every file; "repro.all" does the same for every run folder of a
// project.
#include <memory>
#include <string>

#include "core/messages/params/ReproAllParams.h"
#include "core/messages/params/ReproParams.h"
#include "core/results/ReproAllResult.h"
#include "core/results/ReproResult.h"
#include "engine/data/OpenStore.h"
#include "engine/sim/Simulation.h"

namespace qm::engine::out {

// Reruns `params.folder` into `params.out` (made with its parents, or an empty folder) and
// compares. A run made on an earlier version of the open store, one that the store extends by
// later days only, is rerun on the store as it stood then, and `data.through` gives that
// version's last day. The verdict is "data" when the folder was made on other data that the open
// store doesn't give back (it isn't a later version of it, or its history has changed since), and
// "lockbox" when the open store is sealed behind a lockbox other than the folder's; nothing is
// rerun then, and `reason`, when given, gets the sentence that says why. The run's check files
// ("random.json", "stress.json", "capacity.json") are made again on the rerun with their recorded
// seed and number of runs, and compared like the rest. A portfolio run is rebuilt from its
// "portfolio.json" and scripts; a search or walk-forward from its "search.json", "config.json" and
// scripts or signals folder, and rerun without a tries log. Throws sim::SimError (code and the user's
// sentence) for what can't be checked, sim::SimCancelled when cancelled. The saved folder is only
// read.
core::ReproResult reproJob(const core::ReproParams& params, const std::shared_ptr<const data::OpenStore>& open,
                           const sim::SimControl& control = {}, std::string* reason = nullptr);

// Every run folder of the project (the folders of "runs" that hold "manifest.json", by name),
// each rerun into a folder of `params.out` named like it. Progress is reported in the phase
// "folders". A folder that can't be rerun is "unchecked" with the reason.
core::ReproAllResult reproAllJob(const core::ReproAllParams& params, const std::shared_ptr<const data::OpenStore>& open,
                                 const sim::SimControl& control = {});

}  // namespace qm::engine::out
