/*
 * Sums column widths for a metric table and turns the selected rows into tab-separated text.
 */
#include "kit/Design/MetricRow.h"

namespace qm::kit {

double MetricRow::tableWidth(bool change, bool benchmark) {
    // Label and value columns are always counted: 14 + 113 + 93 = 220; with both optional columns
    // it is 220 + 83 + 85 = 388.
    double w = 14 + (96 + 17) + (76 + 17);
    if (change) w += 66 + 17;
    if (benchmark) w += 68 + 17;
    return w;
}

std::string MetricRow::copyText(const std::vector<MetricRow>& rows, const std::set<std::string>& labels) {
    std::string out;
    bool first = true;
    for (const auto& r : rows) {
        if (!labels.count(r.label)) continue;
        if (!first) out += '\n';
        first = false;
        out += r.label + '\t' + r.value + '\t' + r.change.value_or("") + '\t' + r.benchmark.value_or("");
    }
    return out;
}

}  // namespace qm::kit
