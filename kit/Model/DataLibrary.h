#pragma once
// The data library: one entry folder per data set in the home folder's "Data", each holding
// "library.json" and the engine's store in "store". Only listing is offered here.
#include <filesystem>
#include <vector>

#include "kit/Model/DataEntry.h"

namespace qm::kit {

struct DataLibrary {
    std::filesystem::path folder;

    // The library of the home folder: its "Data".
    static DataLibrary inHome(const std::filesystem::path& home) { return DataLibrary{home / "Data"}; }

    // One entry per folder whose "library.json" reads, sorted by name in file-browser order.
    // Unreadable entries are skipped; a library that can't be listed gives no entries.
    std::vector<DataEntry> entries() const;
    // The entry's store folder.
    std::filesystem::path store(const DataEntry& entry) const { return folder / entry.name / "store"; }
};

}  // namespace qm::kit
