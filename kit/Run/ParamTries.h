#pragma once
// Which values of one parameter earlier runs of a script tried, and how those runs did: the runs
// that differ from the newest comparable one in this parameter alone, one entry per value.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/History/RunDigest.h"

namespace qm::kit {

struct ParamTries {
    struct Try {
        double value = 0;
        std::string run;  // the run folder's name
        std::optional<double> sharpe;
        std::optional<double> cagr;
        friend bool operator==(const Try&, const Try&) = default;
    };

    std::vector<Try> tries;  // one per distinct value, by value ascending
    int64_t others = 0;      // eligible runs that differ in more than this parameter

    // `runs`: the digests of the script's own runs, newest first, without portfolio runs.
    // `current`: the parameter values the next run would use.
    ParamTries(const std::string& param, const std::vector<RunDigest>& runs, const std::map<std::string, double>& current);

    friend bool operator==(const ParamTries&, const ParamTries&) = default;
};

}  // namespace qm::kit
