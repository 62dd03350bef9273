#pragma once
// A script's declared parameters joined with the values saved for it: the value each parameter
// takes in the next run, a saved value it refused, and saved names it no longer declares. Plus the
// rules that fit a value to a parameter.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/messages/ParamInfo.h"

namespace qm::kit {

// The rules of one declared parameter (tolerance 1e-9 × max(1, |hi − lo|); rounding is to the
// nearest integer, halves away from zero).
namespace ParamRules {
// Whether a saved value may be used unchanged.
bool accepts(const core::ParamInfo& info, double x);
// The value as a run uses it: rounded when whole-numbered, else unchanged; never clamped.
double normalized(const core::ParamInfo& info, double x);
// Any typed value fitted to the parameter: the default for a value that is not finite, else
// clamped to lo…hi and, when whole-numbered, rounded into the whole range.
double coerced(const core::ParamInfo& info, double x);
// The value n grid steps above (n > 0) or below (n < 0) x, coerced.
double stepped(const core::ParamInfo& info, double x, int64_t n);
}  // namespace ParamRules

struct ParamSheet {
    struct Row {
        core::ParamInfo info;
        double value = 0;                 // what the next run uses
        std::optional<double> rejected;   // the saved value the parameter refused
        bool isDefault() const { return value == info.defaultValue; }
        friend bool operator==(const Row&, const Row&) = default;
    };

    std::vector<Row> rows;                // in declaration order
    std::vector<std::string> undeclared;  // saved names no parameter declares, sorted

    ParamSheet(const std::vector<core::ParamInfo>& params, const std::map<std::string, double>& saved);

    // The values sent with a run: without a declared list every saved value; with one, only the
    // accepted saved values of declared parameters, normalized.
    static std::map<std::string, double> runValues(const std::optional<std::vector<core::ParamInfo>>& params,
                                                   const std::map<std::string, double>& saved);

    friend bool operator==(const ParamSheet&, const ParamSheet&) = default;
};

}  // namespace qm::kit
