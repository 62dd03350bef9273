#pragma once
// The statements of a run's trust strip: whether it used the project's data, its warnings, when
// its orders fill, what every try of its script says about luck, how it did against random entries
// and which checks it has not had yet. Each
// cell is a text, a symbol, a tint and an optional help.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/results/EveryTry.h"
#include "core/run/RunFolder.h"
#include "kit/Results/DataMismatch.h"

namespace qm::kit {

struct TrustCell {
    enum class Kind { data, warnings, fill, random, missing, tries };
    enum class Tint { accent, gain, loss, warning, secondary };
    Kind kind = Kind::data;
    std::string text;
    std::string symbol;
    Tint tint = Tint::secondary;
    std::optional<std::string> help;
    friend bool operator==(const TrustCell&, const TrustCell&) = default;
};

struct TrustCells {
    struct MissingCheck {
        enum class Check { randomEntries, stressTests, capacityTest };
        Check check;
        std::string name;
        std::string title;
        friend bool operator==(const MissingCheck&, const MissingCheck&) = default;
    };

    // The checks whose result the run folder lacks, in order.
    static std::vector<MissingCheck> missingChecks(const core::RunFolder& run);
    // "No warnings", "1 warning", "12 warnings".
    static std::string warnings(size_t count);
    // The cells in order. `offersChecks`: the project knows the run, it is no preview and it was
    // made from a script or portfolio; the missing-checks cell then shows when the run traded.
    // `tries`, when the run's breakdown has arrived with one, adds the every-try cell after the fill
    // timing; `year` is the run's return periods per year.
    // `dataNames` (fingerprint → data library entry) names the run's data in the data cell's help.
    static std::vector<TrustCell> cells(const core::RunFolder& run, const std::optional<DataMismatch>& mismatch,
                                        bool offersChecks, const core::EveryTry* tries = nullptr, int64_t year = 252,
                                        const std::map<std::string, std::string>& dataNames = {});
    // The every-try cell: the short form, tinted by the Deflated Sharpe's verdict, or a warning when
    // the tries log is missing, edited or cut.
    static TrustCell triesCell(const core::EveryTry& tries, int64_t year);
};

}  // namespace qm::kit
