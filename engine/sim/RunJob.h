#pragma once
// The "run" job: a script with its params and run settings, over the open store, into a complete
// run folder ("manifest.json" written last, only on success).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/messages/RunSummary.h"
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

// Makes a missing run folder (with its parents) or accepts an empty one; refuses anything else.
void prepareRunFolder(const std::string& path);

// The params a run was asked for, from what its folder records: `used`, the values it ran with
// ("params.json"), and its warnings, whose PARAM_UNDECLARED and PARAM_ROUNDED entries give the
// names it ignored and the fractions it rounded. Running with these gives the same values and the
// same warnings again. Warnings of other codes, or whose text doesn't read, change nothing.
std::map<std::string, double> requestedParams(const std::map<std::string, double>& used,
                                              const std::vector<core::RunWarning>& warnings);

// The SHA-256 of a text as 64 lower-case hex digits.
std::string sha256Hex(std::string_view text);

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
