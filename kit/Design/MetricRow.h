#pragma once
// One row of a metric table, and the table's width and copy text.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/Design/Tone.h"

namespace qm::kit {

struct MetricRow {
    std::string label;  // unique within a table
    std::string value;
    Tone tone = Tone::neutral;
    std::optional<std::string> change;
    Tone changeTone = Tone::neutral;
    std::optional<std::string> benchmark;
    std::optional<std::string> help;

    friend bool operator==(const MetricRow&, const MetricRow&) = default;

    // The width at which a table shows all its columns: 14 plus each column's width + 17.
    static double tableWidth(bool change, bool benchmark);
    // The rows whose labels are in `labels`, in table order, each as label, value, change and
    // benchmark joined by tabs (empty fields for none), lines joined by a line feed.
    static std::string copyText(const std::vector<MetricRow>& rows, const std::set<std::string>& labels);
};

}  // namespace qm::kit
