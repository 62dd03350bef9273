#pragma once
// One trial of a search: one line of a study's "trials.csv". The header is "trial", "generation"
// (adaptive searches only), the axis names in the search's order, then "fitness", "cagr",
// "max_drawdown", "sharpe", "sortino", "mar", "upi", "trades", "exposure", "wiped_out". Figures may
// be empty (absent); axis cells and the integers may not.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qm::core {

struct TrialRow {
    int64_t trial = 0;
    std::optional<int64_t> generation;
    std::map<std::string, double> params;
    std::optional<double> fitness;
    std::optional<double> cagr;
    std::optional<double> maxDrawdown;
    std::optional<double> sharpe;
    std::optional<double> sortino;
    std::optional<double> mar;
    std::optional<double> upi;
    int64_t trades = 0;
    std::optional<double> exposure;
    bool wipedOut = false;

    // The header without a generation column, for `axes` in order.
    static std::vector<std::string> header(const std::vector<std::string>& axes, bool withGeneration = false);

    // The rows of the table at `file`, in file order; throws RunFileError naming the file's own name.
    static std::vector<TrialRow> read(const std::filesystem::path& file, const std::vector<std::string>& axes);
    // The same from the table's text.
    static std::vector<TrialRow> parse(std::string_view text, const std::string& fileName, const std::vector<std::string>& axes);

    friend bool operator==(const TrialRow&, const TrialRow&) = default;
};

}  // namespace qm::core
