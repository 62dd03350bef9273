#pragma once
// What a new project starts with: the data entry to propose and the run settings fitted to it.
#include <optional>
#include <vector>

#include "core/settings/RunSettings.h"
#include "kit/Model/DataEntry.h"

namespace qm::kit {

class NewProjectSetup {
public:
    // Of the entries that are not synthetic, the one updated (else made) last, the first of equals;
    // when all are synthetic, the first entry; nothing for an empty library.
    static std::optional<DataEntry> preferredData(const std::vector<DataEntry>& entries);
    // The saved defaults when they suit the chosen data: defaults in USD (or no currency) always;
    // defaults in another currency only when the entry lists that currency. Otherwise, and
    // without defaults, empty settings.
    static core::RunSettings runSettings(const std::optional<core::RunSettings>& defaults,
                                         const std::optional<DataEntry>& data);
};

}  // namespace qm::kit
