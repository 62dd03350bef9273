#pragma once
// A short series of a run's daily equity, in currency units, for the small line drawn in run lists.
#include <QFuture>
#include <filesystem>
#include <vector>

#include "core/csv/CSVFile.h"

namespace qm::kit {

struct RunSparkline {
    // "daily.csv" read with its exact header, each row's equity in currency units, thinned to
    // `points`. Blocks; throws RunFileError (DamagedRunFile when the file is not what the run wrote).
    static std::vector<double> read(const std::filesystem::path& folder, int points);
    // The same away from the calling thread.
    static QFuture<std::vector<double>> load(const std::filesystem::path& folder, int points);
    // `count` values spread evenly from the first to the last (both kept); the values unchanged
    // when `count` is below 2 or not below their number.
    static std::vector<double> thin(const std::vector<double>& values, int count);
    // "daily.csv" read whole and held to its stamp in the manifest, with its header checked: what
    // every line of a run's equity drawn beside other runs is read from. Blocks; throws RunFileError.
    static core::CSVFile readDaily(const std::filesystem::path& folder);
};

}  // namespace qm::kit
