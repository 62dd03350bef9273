#pragma once
// The recipe of a saved run as its inspector lists it: titled sections of rows, each row a value the
// run used and, beside it, what the project would use now ("now …") or that the item is gone. Built
// afresh from the loaded run folder and the recipe whenever either changes; never stored.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QLocale>

#include "core/run/RunFolder.h"
#include "kit/Run/BenchmarkName.h"
#include "kit/Run/RunRecipe.h"

namespace qm::kit {

struct RecipeRow {
    struct Note {
        enum class Kind { now, gone };
        Kind kind = Kind::now;
        std::string text;  // the value the project would use now (empty for gone)
        friend bool operator==(const Note&, const Note&) = default;
    };
    std::string title;
    std::string value;
    std::optional<Note> note;
    bool code = false;  // the title is a name from the script
    friend bool operator==(const RecipeRow&, const RecipeRow&) = default;
};

struct RecipeSection {
    std::string title;
    std::vector<RecipeRow> rows{};
    // A line under the rows (or in place of them).
    std::optional<std::string> note{};
    // Parameters of a portfolio strategy, shown under its row: index of the row → text.
    std::vector<std::pair<size_t, std::string>> details{};
    friend bool operator==(const RecipeSection&, const RecipeSection&) = default;
};

struct RecipeSections {
    // Metrics' first and last dates, else the first and last daily rows' days.
    static std::pair<std::optional<core::Day>, std::optional<core::Day>> runDays(const core::RunFolder& folder);
    // The row of one numeric setting, in the folder's currency (USD without a folder).
    static RecipeRow setting(RunSettingsField field, const RunRecipe& recipe, const core::RunFolder* folder,
                             const QLocale& locale = QLocale());
    // The ticker of the benchmark the project would use now: "none", the resolved ticker, or "#id".
    static std::string benchmark(const std::optional<core::SecurityID>& id, const std::optional<BenchmarkName>& resolved);
    // A day in the abbreviated date style of the locale.
    static std::string day(const core::Day& day, const QLocale& locale = QLocale());
    // Every section after the header, in order: parameters (or strategies), rebalancing and scaling,
    // period, account, commission and slippage, benchmark, advanced.
    static std::vector<RecipeSection> of(const core::RunFolder& folder, const RunRecipe& recipe,
                                         const std::optional<BenchmarkName>& resolved,
                                         const QLocale& locale = QLocale());
};

}  // namespace qm::kit
