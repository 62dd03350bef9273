#pragma once
// What a study's row in the navigator says: its icon, its caption ("Portfolio · 1,250 trials ·
// Mar 5, 3:41 PM") and, once the study has been read, the mark of its verdict.
#include <QLocale>
#include <optional>
#include <string>

#include "core/records/LuckVerdict.h"
#include "core/study/StudyFolder.h"
#include "kit/Model/RunEntry.h"
#include "kit/Search/WalkForwardVerdict.h"

namespace qm::kit {

// The palette role a verdict is drawn in.
enum class VerdictInk { gain, loss, warning, secondary };

// A verdict drawn as one symbol in its colour, with its title as tooltip.
struct VerdictMark {
    std::string symbol;
    VerdictInk ink = VerdictInk::secondary;
    std::string title;

    static VerdictMark of(core::LuckVerdict verdict);
    static VerdictMark of(WalkForwardVerdict verdict);
    // The verdict of a read study.
    static VerdictMark of(const core::StudyFolder& study);
    friend bool operator==(const VerdictMark&, const VerdictMark&) = default;
};

struct SearchRowText {
    // Up to three parts joined by " · ": "Portfolio" for a portfolio study, the count of trials
    // (grouped) or of folds (plain digits, "walk-forward, " first for a portfolio), and the time
    // the study was made; the first two only once the study has been read.
    static std::string caption(const SearchEntry& entry, const core::StudyFolder* study, const QLocale& locale = QLocale());
    // The row's symbol by the kind of study; the grid until the study has been read.
    static std::string icon(const core::StudyFolder* study);
    // When the study was made: month, day and the time of day, as the runs table writes times.
    static std::string created(TimePoint at, const QLocale& locale = QLocale());
};

}  // namespace qm::kit
