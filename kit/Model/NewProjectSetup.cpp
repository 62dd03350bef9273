/*
 * Picks the data entry and the run settings a new project begins with, returning copies of both.
 */
#include "kit/Model/NewProjectSetup.h"

#include <algorithm>

namespace qm::kit {

std::optional<DataEntry> NewProjectSetup::preferredData(const std::vector<DataEntry>& entries) {
    const DataEntry* best = nullptr;
    for (const auto& e : entries) {
        if (e.source.isSynthetic()) continue;
        // The strict comparison keeps the earlier entry on a tie.
        if (!best || e.latestDate() > best->latestDate()) best = &e;
    }
    if (best) return *best;
    if (entries.empty()) return std::nullopt;
    return entries.front();
}

core::RunSettings NewProjectSetup::runSettings(const std::optional<core::RunSettings>& defaults,
                                               const std::optional<DataEntry>& data) {
    if (!defaults) return {};
    // Tested before the data is looked at, so these defaults pass even when no entry is chosen.
    if (!defaults->currency || *defaults->currency == core::Currency::usd()) return *defaults;
    if (data && data->currencies &&
        std::find(data->currencies->begin(), data->currencies->end(), *defaults->currency) != data->currencies->end())
        return *defaults;
    return {};
}

}  // namespace qm::kit
