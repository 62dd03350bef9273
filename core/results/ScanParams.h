#pragma once
// The params of "scan.run": the script's text and parameter values, the days, whether every
// member is listed, and the CSV file to write.
#include <map>
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/results/ScanDays.h"

namespace qm::core {

struct ScanParams {
    std::string source;
    std::map<std::string, double> params;  // by parameter name; may be empty
    std::optional<std::string> date;       // for one day
    std::optional<std::string> from;       // for a span
    std::optional<std::string> to;
    bool every = false;  // list the members that do not pass too, after those that pass
    std::string out;     // the CSV file's plain path

    static ScanParams make(std::string source, std::map<std::string, double> params, const ScanDays& days, bool every,
                           std::string out);
    ScanDays days() const;

    static ScanParams fromJson(const JsonIn& in);
    // "source", "params", "date", "from", "to", "every", "out"; the day keys only as the days need.
    // A parameter value that is not finite can't be written (JsonEncodeError).
    Json toJson() const;

    friend bool operator==(const ScanParams&, const ScanParams&) = default;
};

}  // namespace qm::core
