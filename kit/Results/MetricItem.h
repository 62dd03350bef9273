#pragma once
// One label–value row of a result list, already formatted, with its help text, and the titled
// list that shows such rows.
#include <optional>
#include <string>
#include <vector>

namespace qm::kit {

struct MetricItem {
    std::string label;  // unique within a list
    std::string value;  // an em dash when the figure is missing
    std::string help;   // begins "Not available: " when missing
    bool isMissing = false;

    friend bool operator==(const MetricItem&, const MetricItem&) = default;
};

struct MetricListContent {
    std::string title;
    std::optional<std::string> subtitle;
    std::vector<MetricItem> metrics;
    std::optional<std::string> empty;  // shown instead of rows only when there are none

    friend bool operator==(const MetricListContent&, const MetricListContent&) = default;
};

}  // namespace qm::kit
