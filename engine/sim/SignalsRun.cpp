/*
 * Turns a run request that names a signals folder into a finished run folder. The request and its
 * settings are checked first, before the signals folder is read. The folder and the strategy
 * description are then resolved into an analysis, a plan and columns, the simulator trades from
 * those, and the result is written to the request's output folder. The caller's control carries
 * progress and cancellation throughout.
 */
#include "engine/sim/SignalsRun.h"

#include <filesystem>
#include <system_error>

#include "core/csv/CSVWriter.h"
#include "core/run/RunFolder.h"
#include "engine/serve/Version.h"
#include "engine/sim/RunJob.h"
#include "engine/sim/SignalColumns.h"
#include "engine/stats/RunMetrics.h"

namespace qm::engine::sim {

core::RunSummary runSignalsJob(const core::RunParams& params, const std::shared_ptr<const data::OpenStore>& open,
                               const SimControl& control) {
    if (!open) throw SimError("NO_DATA", "No data is open: open a data store first.");
    if (!params.strategy.signals || params.strategy.signals->empty())
        throw SimError("BAD_REQUEST", "The run names no signals folder.");
    if (params.strategy.source || params.strategy.portfolio)
        throw SimError("BAD_REQUEST", "A run of a signals folder takes no script or portfolio.");
    if (params.threads && *params.threads < 0) throw SimError("BAD_REQUEST", "The run’s threads can’t be negative.");

    // The full configuration: the strategy description and the run settings. A configuration
    // without a strategy takes the one the folder was written with.
    const core::Json& config = params.config.run ? core::Json(nullptr) : params.config.full.json();
    // A configuration holding only run settings was turned into null above, so it is refused here
    // together with anything else that isn't an object.
    if (!config.is_object())
        throw SimError("BAD_REQUEST", "A run of a signals folder needs the full configuration, an object with "
                                      "“strategy” and “run”.");
    core::RunSettings settings;
    // A missing or null "run" leaves the default settings in place; one that can't be parsed
    // becomes a BAD_REQUEST carrying the parser's message.
    if (auto it = config.find("run"); it != config.end() && !it->is_null()) {
        try {
            settings = core::JsonIn(*it, {"run"}).as<core::RunSettings>();
        } catch (const std::exception& e) {
            throw SimError("BAD_REQUEST", std::string("The signals run’s settings can’t be read: ") + e.what());
        }
    }
    validateSettings(settings);

    control.report(core::RunPhase::evaluate, 0, 1);
    const std::filesystem::path folderPath(*params.strategy.signals);
    core::Json strategy = config.contains("strategy") ? config["strategy"] : core::Json(nullptr);
    if (strategy.is_null()) {
        SignalsFolder f;
        try {
            f = SignalsFolder::read(folderPath);
        } catch (const std::exception&) {
            // signalsStrategy below names what is wrong with the folder.
        }
        if (f.config && f.config->contains("strategy")) strategy = (*f.config)["strategy"];
    }
    SignalsStrategy sig = signalsStrategy(folderPath, strategy, *open);
    // Comes after the strategy is built, so a signals folder that is refused leaves the output
    // folder untouched.
    prepareRunFolder(params.outDir);
    control.check();

    SimControl simControl = control;
    simControl.threads = 1;
    simControl.lineStats = false;  // line statistics belong to a script's lines
    SimOptions options;
    // Only a pointer is passed on, so `sig` has to stay alive until simulate() returns.
    options.signals = &sig.columns;
    SimResult r = simulate(*open, sig.analysis, sig.plan, settings, simControl, options);
    control.check();

    core::RunFolder folder = runFolderOf(r, params.outDir, settings);
    // Records the description the run really used, which may have come from the signals folder
    // rather than the request.
    folder.config.strategy = core::JSONValue(strategy);
    return finishRun(folder, r, *open, std::nullopt, params.outDir, control, {});
}

}  // namespace qm::engine::sim
