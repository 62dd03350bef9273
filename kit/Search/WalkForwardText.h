#pragma once
// The words and shares a walk-forward's pages put its folds and figures into: the verdict tab's three
// sentences, each fold's winning setting and its slot among the distinct settings, how much of the
// out-of-sample span each fold traded, the folds' date labels and story, and the fold table's cells.
#include <QLocale>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/run/RunFolder.h"
#include "core/study/WalkForwardFolder.h"

namespace qm::kit {

struct WalkForwardFindings {
    std::optional<std::string> performance;  // needs the joined out-of-sample run and its metrics
    std::optional<std::string> sharpeTest;
    std::optional<std::string> keptFitness;

    static WalkForwardFindings of(const core::WalkForwardFolder& folder, const core::RunFolder* run,
                                  const QLocale& locale = QLocale());
};

struct FoldText {
    // The fold's winning values, one per searched axis in order ("–" for a missing one), joined
    // by " · ".
    static std::string setting(const core::FoldRow& fold, const core::WalkForwardFolder& folder,
                               const QLocale& locale = QLocale());
    // Each distinct setting's slot, 1 for the first met in file order.
    static std::map<std::string, int> settingSlots(const core::WalkForwardFolder& folder, const QLocale& locale = QLocale());
    // The share of the out-of-sample span each fold traded, in file order: from its start to the
    // next fold's start (the last: to its own end); never below 0.
    static std::vector<double> shares(const core::WalkForwardFolder& folder);
    // The span the charts and the strip share, in seconds: the first fold's out-of-sample start to
    // the last one's end; none without folds or when it does not run forward.
    static std::optional<std::pair<int64_t, int64_t>> domain(const core::WalkForwardFolder& folder);
    // Where each fold after the first takes over.
    static std::vector<int64_t> boundaries(const core::WalkForwardFolder& folder);
    // The cell's date: "Jan 21" when any fold traded 300 days or less, else the year of its middle.
    static std::string start(const core::FoldRow& fold, const core::WalkForwardFolder& folder,
                             const QLocale& locale = QLocale());
    // The fold's whole story in one sentence.
    static std::string help(const core::FoldRow& fold, const core::WalkForwardFolder& folder,
                            const QLocale& locale = QLocale());
    // "Winning a · b" and "the same every fold" / "3 different" under the ribbon.
    static std::string winning(const core::WalkForwardFolder& folder);
    static std::string winners(const core::WalkForwardFolder& folder);
    // A window as its first and last days: "Mar 1, 2021 – Mar 31, 2022".
    static std::string span(const core::Day& from, const core::Day& to, const QLocale& locale = QLocale());
    // The fold table's winner cell ("10, 4") and its tooltip ("entry_level 10, stop_pct 4"), and
    // the column's header ("Winner: entry_level, stop_pct").
    static std::string winner(const core::FoldRow& fold, const core::WalkForwardFolder& folder,
                              const QLocale& locale = QLocale());
    static std::string winnerHelp(const core::FoldRow& fold, const core::WalkForwardFolder& folder,
                                  const QLocale& locale = QLocale());
    static std::string winnerHeader(const core::WalkForwardFolder& folder);
};

}  // namespace qm::kit
