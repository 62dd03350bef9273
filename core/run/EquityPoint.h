#pragma once
// One row of "benchmark.csv": the benchmark's equity on a day.
#include <string>
#include <vector>

#include "core/csv/CSVFile.h"
#include "core/values/Values.h"

namespace qm::core {

struct EquityPoint {
    Day day;
    Money equity;

    static constexpr std::string_view fileName = "benchmark.csv";
    static constexpr std::string_view header = "date,equity";

    // The date cell may carry a time of day; only the day is kept. A strategy cell is skipped.
    static EquityPoint read(const CSVFile::Row& row);
    static std::vector<EquityPoint> readFile(const CSVFile& file);
    static std::string fileBytes(const std::vector<EquityPoint>& points);

    friend bool operator==(const EquityPoint&, const EquityPoint&) = default;
};

}  // namespace qm::core
