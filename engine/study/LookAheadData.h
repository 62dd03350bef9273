#pragma once
// The open store written as an import folder (securities.csv, tickers.csv, bars.csv, actions.csv
// and, when the store has them, rolls.csv, rates.csv, sessions.csv, series.csv, members.csv), for a
// user's own program to read: whole, cut after a day, or with every price after a day multiplied.
#include <filesystem>
#include <functional>
#include <optional>

#include "engine/data/OpenStore.h"

namespace qm::engine::study {

struct DataCopy {
    enum class Kind { whole, cut, doubled, halved } kind = Kind::whole;
    data::DayNumber day = 0;  // the cut day (not used for `whole`)
};

// Writes the store as `copy` shows it into `folder` (created; it must not hold these files yet).
// Only bars up to the open store's last visible day are written. A cut copy leaves out every
// bar, action, roll, rate, series value, ticker, index membership and delisting after the day;
// doubled and halved copies multiply every open, high, low, close and roll price after it.
// `cancelled` is polled between securities; when it says so the write stops (returning false).
bool writeDataCopy(const data::OpenStore& open, const DataCopy& copy, const std::filesystem::path& folder,
                   const std::function<bool()>& cancelled = {});

}  // namespace qm::engine::study
