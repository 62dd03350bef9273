#pragma once
// One fold of a walk-forward: one line of a study's "folds.csv". The header is "fold", "is_start",
// "is_end", "oos_start", "oos_end", "winner", the axis names in the study's order, then
// "is_fitness", "oos_fitness", "oos_return", "oos_max_drawdown". Axis cells and the last four may
// be empty.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/values/Day.h"

namespace qm::core {

struct FoldRow {
    int64_t fold = 0;
    Day inSampleStart;
    Day inSampleEnd;
    Day outOfSampleStart;
    Day outOfSampleEnd;
    int64_t winner = 0;
    std::map<std::string, double> params;  // an axis with an empty cell has no entry
    std::optional<double> inSampleFitness;
    std::optional<double> outOfSampleFitness;
    std::optional<double> outOfSampleReturn;
    std::optional<double> outOfSampleMaxDrawdown;

    static std::vector<std::string> header(const std::vector<std::string>& axes);
    // The rows of the table at `file`, in file order; throws RunFileError naming the file's own name.
    static std::vector<FoldRow> read(const std::filesystem::path& file, const std::vector<std::string>& axes);
    static std::vector<FoldRow> parse(std::string_view text, const std::string& fileName, const std::vector<std::string>& axes);

    friend bool operator==(const FoldRow&, const FoldRow&) = default;
};

}  // namespace qm::core
