#pragma once
// The plain sentences a finished search's verdict tab tells its findings in: the subtitle of what
// was judged, the Deflated Sharpe and PBO findings, the neighbourhood line, the caveat under the
// Deflated Sharpe figures and the benchmark comparison's explanation. Pure functions of the study;
// fixed English, numbers in the given locale.
#include <QLocale>
#include <optional>
#include <string>
#include <vector>

#include "core/messages/Luck.h"
#include "core/messages/SearchFitness.h"
#include "core/messages/SearchMethod.h"
#include "core/results/RealityCheck.h"
#include "core/study/SearchFolder.h"
#include "kit/Search/Neighbourhood.h"

namespace qm::kit {

struct SearchCopy {
    // "Sharpe", "Sortino", "CAGR", "MAR", "UPI", "Total return", or a formula's own text.
    static std::string fitnessTitle(const core::SearchFitness& fitness);
    // "Every combination", "Random sample", "Genetic", "CMA-ES".
    static std::string methodTitle(core::SearchMethod::Kind kind);

    // "The best of 50 trials, by Sharpe", with the generations and the left-out weights when there are.
    static std::string judged(const core::SearchFolder& folder, const QLocale& locale = QLocale());
    // The Deflated Sharpe finding, then the PBO finding; either left out when it has nothing to say.
    static std::vector<std::string> findings(const core::SearchFolder& folder, const QLocale& locale = QLocale());
    // The trials the Deflated Sharpe allows for, as the engine counted them: the search's own and the
    // script's earlier tries, so with earlier tries the count is followed by how it splits. Empty
    // without a Deflated Sharpe.
    static std::string trialsAllowance(const core::Luck& luck, const QLocale& locale = QLocale());
    static std::string neighbourhoodLine(const Neighbourhood& n, const core::SearchFolder& folder,
                                         const QLocale& locale = QLocale());
    static std::string dsrCaveat(const core::Luck& luck, const QLocale& locale = QLocale());
    // The explanation under the comparison with the benchmark.
    static std::string realityExplanation(const core::RealityCheck& check, const QLocale& locale = QLocale());

    // The section comparing the best setting with the benchmark: its title and subtitle, and, when
    // the engine skipped the comparison for a reason other than a missing benchmark, the sentence
    // saying why instead of the figures. Nothing when there is nothing to say.
    struct BenchmarkSection {
        std::string title;
        std::string subtitle;                // empty with the skip sentence
        std::optional<std::string> skipped;  // "No comparison with the benchmark: <reason>."
        friend bool operator==(const BenchmarkSection&, const BenchmarkSection&) = default;
    };
    static std::optional<BenchmarkSection> benchmarkSection(const core::Luck& luck);
    // The three figures of the reality check: the best setting's Sharpe ratio, the benchmark's, and
    // the chance of luck alone, each with its help.
    struct Figure {
        std::string label;
        std::string value;
        std::string help;
        friend bool operator==(const Figure&, const Figure&) = default;
    };
    static std::vector<Figure> realityFigures(const core::RealityCheck& check, const QLocale& locale = QLocale());
    // The mean block length in whole days, cut towards zero; "—" when it is not a number of days an
    // integer can hold.
    static std::string blockDays(double meanBlock);
};

}  // namespace qm::kit
