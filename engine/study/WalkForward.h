#pragma once
// How a walk-forward cuts its trading days into folds: after the first in-sample window, one
// out-of-sample window after another, each searched on the in-sample days before it (the same
// number of days under the rolling scheme, everything from the first day under the anchored one).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/messages/WalkForwardScheme.h"
#include "core/values/Day.h"
#include "engine/study/SearchPlan.h"

namespace qm::engine::study {

struct FoldCount {
    int64_t folds = 0;
    int64_t tradedDays = 0;  // out-of-sample days the folds trade
    friend bool operator==(const FoldCount&, const FoldCount&) = default;
};

// One fold as positions in the trading calendar, ends included.
struct FoldSpan {
    int64_t isStart = 0, isEnd = 0, oosStart = 0, oosEnd = 0;
    friend bool operator==(const FoldSpan&, const FoldSpan&) = default;
};

// One fold as days.
struct Fold {
    core::Day isStart, isEnd, oosStart, oosEnd;
    friend bool operator==(const Fold&, const Fold&) = default;
};

struct WalkForwardWindows {
    static constexpr int64_t minimumDays = 20;
    static constexpr int64_t maxInSampleRuns = 50000;

    // The folds over `days` trading days: none when a window is under 20 days or the in-sample
    // days are not fewer than the days; a last out-of-sample stretch under 20 days is dropped.
    static FoldCount count(int64_t inSampleDays, int64_t outOfSampleDays, int64_t days);
    static std::vector<FoldSpan> spans(core::WalkForwardScheme scheme, int64_t inSampleDays, int64_t outOfSampleDays, int64_t days);

    // The folds over a trading calendar (days in increasing order), after the checks a
    // walk-forward must pass; throws SearchRefusal with the sentence when one fails. `trials` is
    // the number of trials each fold's search runs.
    static std::vector<Fold> folds(core::WalkForwardScheme scheme, int64_t inSampleDays, int64_t outOfSampleDays,
                                   const std::vector<core::Day>& calendar, int64_t trials);
};

}  // namespace qm::engine::study
