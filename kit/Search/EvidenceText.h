#pragma once
// The figures of a search's verdict tab that explain it: the best setting's values and headline
// figures, and every input of the Deflated Sharpe and of the probability of backtest overfitting.
#include <QLocale>
#include <string>
#include <vector>

#include "core/messages/Luck.h"
#include "core/study/SearchFolder.h"
#include "kit/Design/Tone.h"
#include "kit/Model/RunEntry.h"

namespace qm::kit {

struct LabelledFigure {
    std::string label;
    std::string value;
    Tone tone = Tone::neutral;
    friend bool operator==(const LabelledFigure&, const LabelledFigure&) = default;
};

struct BestSettingText {
    // "entry_level 10 · stop_pct 4", a portfolio weight with "%"; axes the trial lacks left out.
    static std::string params(const core::SearchFolder& folder, const core::TrialRow& best, const QLocale& locale = QLocale());
    // The fitness, CAGR, max drawdown and trades of the trial.
    static std::vector<LabelledFigure> figures(const core::SearchFolder& folder, const core::TrialRow& best,
                                               const QLocale& locale = QLocale());
    // "Momentum.qlm is no longer in the project." (".qlmp" for a portfolio study).
    static std::string gone(const SearchEntry& entry, bool portfolio);
    static std::string runHelp();
    static std::string useHelp(bool portfolio);
};

struct EvidenceText {
    // The luck record's Deflated Sharpe figures; none without one. Its trials are those the statistic
    // allowed for, split into the search's own and earlier tries when there were any.
    static std::vector<LabelledFigure> deflatedSharpe(const core::Luck& luck, const QLocale& locale = QLocale());
    // What stands in the column without the statistic: the engine's reason as stored, or "Not computed.".
    static std::string deflatedSharpeMissing(const core::Luck& luck);
    static std::vector<LabelledFigure> overfitting(const core::BacktestOverfitting& pbo, const QLocale& locale = QLocale());
    // The engine's reason capitalised and ended with a full stop, or "Not computed.".
    static std::string overfittingMissing(const core::Luck& luck);
    static std::string overfittingExplained();
};

}  // namespace qm::kit
