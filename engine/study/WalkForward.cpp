/*
 * Cuts a count of trading days into in-sample and out-of-sample windows by position, then maps
 * those positions onto calendar days. The cutting rule lives in spans alone: count totals its
 * result, and folds turns it into days once the windows, the data and the number of in-sample runs
 * have passed their checks. No state is kept between calls.
 */
#include "engine/study/WalkForward.h"

#include <algorithm>

#include "engine/data/TextScan.h"
#include "engine/study/SearchSpace.h"

namespace qm::engine::study {

// The scheme only moves a fold's in-sample start, so the rolling one gives the right totals for
// both.
FoldCount WalkForwardWindows::count(int64_t inSampleDays, int64_t outOfSampleDays, int64_t days) {
    auto s = spans(core::WalkForwardScheme::rolling, inSampleDays, outOfSampleDays, days);
    FoldCount c;
    c.folds = static_cast<int64_t>(s.size());
    for (const auto& f : s) c.tradedDays += f.oosEnd - f.oosStart + 1;
    return c;
}

std::vector<FoldSpan> WalkForwardWindows::spans(core::WalkForwardScheme scheme, int64_t inSampleDays,
                                                int64_t outOfSampleDays, int64_t days) {
    std::vector<FoldSpan> out;
    if (inSampleDays < minimumDays || outOfSampleDays < minimumDays || inSampleDays >= days) return out;
    // With 100 days in sample, 50 out and 230 in all, the folds start at 100, 150 and 200, the
    // last trading 30 days. With 215 days the last would trade 15 and is dropped.
    for (int64_t position = inSampleDays; position < days; position += outOfSampleDays) {
        const int64_t length = std::min(days - position, outOfSampleDays);
        if (length < minimumDays) break;
        FoldSpan f;
        f.isStart = scheme == core::WalkForwardScheme::anchored ? 0 : position - inSampleDays;
        f.isEnd = position - 1;
        f.oosStart = position;
        f.oosEnd = position + length - 1;
        out.push_back(f);
    }
    return out;
}

std::vector<Fold> WalkForwardWindows::folds(core::WalkForwardScheme scheme, int64_t inSampleDays, int64_t outOfSampleDays,
                                            const std::vector<core::Day>& calendar, int64_t trials) {
    if (inSampleDays < minimumDays || outOfSampleDays < minimumDays)
        throw SearchRefusal("Each window needs at least " + data::grouped(minimumDays) + " trading days.");
    const int64_t days = static_cast<int64_t>(calendar.size());
    auto s = spans(scheme, inSampleDays, outOfSampleDays, days);
    if (s.empty())
        throw SearchRefusal("The data has " + groupedInteger(days) + " trading days; these windows need at least " +
                            groupedInteger(inSampleDays + minimumDays) + ".");
    // Dividing first means the product is only formed once trials is small enough for it not to
    // overflow. With 3 folds, 16666 trials pass and 16667 are refused.
    if (trials > maxInSampleRuns / static_cast<int64_t>(s.size()) ||
        trials * static_cast<int64_t>(s.size()) > maxInSampleRuns)
        throw SearchRefusal("That is over " + groupedInteger(maxInSampleRuns) +
                            " in-sample runs. Narrow the ranges, use a random sample, or lower the trials of a genetic or CMA-ES search.");
    std::vector<Fold> out;
    for (const auto& f : s)
        out.push_back(Fold{calendar[static_cast<size_t>(f.isStart)], calendar[static_cast<size_t>(f.isEnd)],
                           calendar[static_cast<size_t>(f.oosStart)], calendar[static_cast<size_t>(f.oosEnd)]});
    return out;
}

}  // namespace qm::engine::study
