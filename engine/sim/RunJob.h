#pragma once
// The "run" job: a script with its params and run settings, over the open store, into a complete
// run folder ("manifest.json" written last, only on success).
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/io/StagedFolder.h"
#include "core/messages/RunSummary.h"
#include "core/run/RunFolder.h"
#include "core/messages/params/RunParams.h"
#include "core/run/RunWarning.h"
#include "engine/data/OpenStore.h"
#include "engine/sim/Simulation.h"

namespace qm::engine::sim {

// Runs the request and writes its folder. Throws SimError (code and the user's sentence, with
// `details` for script errors) and SimCancelled.
core::RunSummary runJob(const core::RunParams& params, const std::shared_ptr<const data::OpenStore>& open,
                        const SimControl& control = {});

// The param values a script runs with: declared ones from `given` or their defaults, with warnings
// for names it doesn't declare, values outside the declared range and rounded whole params.
std::map<std::string, double> scriptParamValues(const lang::Analysis& a, const std::map<std::string, double>& given,
                                                std::vector<core::RunWarning>& warnings);

// Accepts a missing output folder (making its parents) where it and its hidden staging name can
// be made, or an empty one; refuses anything else with BAD_REQUEST naming the folder and why.
// `what` names the job ("run", "study") in the sentence for a missing out_dir.
void prepareOutFolder(const std::string& path, std::string_view what);
void prepareRunFolder(const std::string& path);

// Puts a folder written into `staged` in place: refuses first when a store file was damaged under
// the engine (DataError "STORE_ERROR"), then moves it to its target when that name is still free
// (else SimError "BAD_REQUEST" saying the folder was taken; `what` names the job: "run",
// "search"), then calls `last` with the placed folder to write the file that marks it complete.
// When `last` fails the placed folder is removed again.
void placeStagedFolder(core::StagedFolder& staged, const std::string& path, const std::string& what,
                       const std::function<void(const std::filesystem::path&)>& last = {});

// The params a run was asked for, from what its folder records: `used`, the values it ran with
// ("params.json"), and its warnings, whose PARAM_UNDECLARED and PARAM_ROUNDED entries keep the
// names it ignored and the fractions it rounded. Running with these gives the same values and the
// same warnings again. Warnings of other codes, or without a param and value, change nothing.
std::map<std::string, double> requestedParams(const std::map<std::string, double>& used,
                                              const std::vector<core::RunWarning>& warnings);

// A run folder of a simulation's rows, settings and securities. `earlier` warnings (the script's
// and its params') come before the run's own, and all are grouped by code, in first-seen order
// within a code.
core::RunFolder runFolderOf(SimResult& r, const std::string& outDir, const core::RunSettings& settings,
                            std::vector<core::RunWarning> earlier = {});

// The end of a run job: the manifest, the figures, the folder written ("manifest.json" last) with
// progress and a last look for a cancel, and the reply. The figures use `control.threads` threads.
core::RunSummary finishRun(core::RunFolder& folder, const SimResult& r, const data::OpenStore& open,
                           const std::optional<std::string>& scriptTexts, const std::string& outDir,
                           const SimControl& control, const std::vector<std::string>& extraFiles);

// Fills in the manifest of a run made on `open`: versions, the configuration's hash (so the
// folder's config must be complete), the data, the lockbox, the bar length, and the hash of the
// script texts when the run has any.
void stampManifest(core::RunFolder& folder, const data::OpenStore& open, const std::optional<std::string>& scriptTexts);

// The summary figures and the bootstrap replays of a run folder's daily rows and trades, seeded
// from the configuration's hash; the replays use up to `threads` threads. Returns why the figures
// could not be made, if they could not.
std::optional<std::string> computeRunFigures(core::RunFolder& folder, const std::vector<core::Money>& flows,
                                             double tradedValue, int64_t periodsPerYear, int threads);

// The threads a run asks for: its own setting when given (at most 64), else as many as the machine
// offers, up to 8.
int runThreads(const std::optional<int64_t>& asked);

// Writes the folder privately, puts it in place (placeStagedFolder) and writes "manifest.json"
// last, turning write failures into SimError. `first` writes files of its own into the private
// folder before the run's files. Without `staging` everything goes straight into `outDir`, for a
// run folder inside a folder that is still private to the job. Returns the manifest written (with
// the stamps of the files).
core::RunManifest writeRunFolder(const core::RunFolder& folder, const std::string& outDir,
                                 const std::optional<core::Json>& summaryJson = std::nullopt,
                                 const std::function<void(const std::filesystem::path&)>& first = {},
                                 bool staging = true, const std::function<void()>& alongside = {});

// The reply for a written run folder: its status, manifest, figures and counts, and the files it
// holds: the common ones, then `extraFiles`, then the optional ones it wrote and "manifest.json".
core::RunSummary runSummaryOf(const core::RunFolder& folder, const std::string& outDir, core::RunStatus status,
                              std::optional<std::string> summaryError, const std::vector<std::string>& extraFiles);

// A failure with JSON details for the reply (the diagnostics of a script that has errors).
class SimDetailedError : public SimError {
public:
    SimDetailedError(std::string code, const std::string& message, core::Json details)
        : SimError(std::move(code), message), details_(std::move(details)) {}
    const core::Json& details() const { return details_; }

private:
    core::Json details_;
};

}  // namespace qm::engine::sim
