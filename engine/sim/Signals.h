#pragma once
// A strategy's signals over the open store, without the day loop: the script is compiled with the
// given params and evaluated column-wise, and what needs no position state is written as a
// signals folder (see SignalsFolder.h). The strategy description that goes with them is the one
// a run writes under "strategy" in "config.json", so a run of the folder can size, exit and
// settle as the script would.
//
// Also the substitution of "signals.config": the description records which of its settings are
// set by a single param ("bound": {"<path>": {"param", "scale"}}, paths as "exits.stop.pct"), and
// `configWithParams` writes new param values into "params" and into those settings (the values of
// the params listed in "whole_params" rounded half away from zero first, as a run rounds them).
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"
#include "core/messages/Diagnostic.h"
#include "core/messages/SignalsResult.h"
#include "core/messages/params/SignalsParams.h"
#include "core/protocol/RunProgress.h"
#include "engine/data/OpenStore.h"
#include "engine/lang/Checker.h"
#include "engine/lang/Plan.h"
#include "engine/sim/SignalsFolder.h"
#include "engine/sim/SignalsInputs.h"

namespace qm::engine::sim {

struct SignalsOutput {
    SignalsFolder folder;            // with "config.json" = {"strategy": description, "run": {}}
    core::SignalsResult::Counts counts;
    core::Json strategy;             // the description
    std::vector<core::Diagnostic> warnings;
    // Made for writing only: each file's bytes, parallel to `folder.files` (whose rows are then
    // left empty). Empty otherwise.
    std::vector<std::string> texts;
};

// Analyses the script; a script with errors, or a scan, fails with SignalsError "SCRIPT_ERROR".
lang::Analysis analyseStrategy(std::string_view source);
// The script's errors as the failure details ({"diagnostics": [...]}).
core::Json scriptErrorDetails(const lang::Analysis& analysis);

// Works out the signals. `cancelled` is polled between securities.
SignalsOutput computeSignals(const data::OpenStore& open, std::string_view source,
                             const std::map<std::string, double>& params,
                             const std::function<bool()>& cancelled = {});

// The "signals" request: works out the signals and writes the folder `params.outDir` (a missing
// or empty folder; anything else is refused with SignalsError "BAD_REQUEST"). `progress` hears the
// evaluate and write phases. Throws what computeSignals and SignalsFolder::write throw.
core::SignalsResult writeSignals(const data::OpenStore& open, const core::SignalsParams& params,
                                 const std::function<bool()>& cancelled = {},
                                 const std::function<void(core::RunPhase)>& progress = {});

// The compiled strategy description of a plan. `exchanges` is the sorted list of calendar codes
// of the securities that were members at some bar.
core::Json describeStrategy(const lang::Analysis& analysis, const lang::Plan& plan,
                            const std::vector<std::string>& exchanges);

// A full engine configuration with param values put in. Throws SignalsError "BAD_REQUEST" when
// `config` is not an object with a "strategy" object, or a value is not finite.
core::Json configWithParams(const core::Json& config, const std::map<std::string, double>& params);

}  // namespace qm::engine::sim
