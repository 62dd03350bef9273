#pragma once
// Small helpers shared by the row readers and writers of a run's CSV files.
#include <optional>

#include "core/csv/CSVFile.h"
#include "core/csv/CSVWriter.h"

namespace qm::core {

// The strategy cell when the file has that column (absent when empty).
inline std::optional<int64_t> strategyOf(const CSVFile::Row& r) {
    return r.offset() == 1 ? r.optionalInt(-1) : std::nullopt;
}

// Writes the strategy cell when the file has the column; a strategy on a row of a file without
// the column would be lost, so it is refused.
inline void writeStrategy(CSVWriter& w, const std::optional<int64_t>& strategy, bool withStrategy) {
    if (withStrategy) {
        w.optionalInteger(strategy);
    } else if (strategy) {
        throw CSVWriteError(w.name() + ": a row of a portfolio strategy in a file without the strategy column");
    }
}

}  // namespace qm::core
