/*
 * Summarises trades by exit reason and sorts values into histogram bins. all() first gathers the
 * distinct reasons, then builds a tally for each by scanning the trades again. symmetric() returns
 * a range in the form bins() takes.
 */
#include "kit/Editor/ExitTally.h"

#include <algorithm>
#include <cmath>

#include "kit/Trades/TradeItem.h"

namespace qm::kit {

ExitTally::ExitTally(std::vector<core::FillReason> rs, const std::vector<core::TradeRow>& trades)
    : reasons(std::move(rs)) {
    double sum = 0;
    for (const core::TradeRow& t : trades) {
        if (!t.exitReason || std::find(reasons.begin(), reasons.end(), *t.exitReason) == reasons.end()) continue;
        ++count;
        // A counted trade may have no return on entry, so returns can be shorter than count; the
        // average divides by the former and stays empty without any.
        if (auto r = returnOnEntry(t)) {
            returns.push_back(*r);
            sum += *r;
        }
    }
    if (!returns.empty()) averageReturn = sum / static_cast<double>(returns.size());
}

std::vector<ExitTally> ExitTally::all(const std::vector<core::TradeRow>& trades) {
    std::vector<core::FillReason> seen;
    for (const core::TradeRow& t : trades)
        if (t.exitReason && std::find(seen.begin(), seen.end(), *t.exitReason) == seen.end())
            seen.push_back(*t.exitReason);
    std::vector<ExitTally> out;
    for (core::FillReason r : seen) out.emplace_back(std::vector<core::FillReason>{r}, trades);
    std::sort(out.begin(), out.end(), [](const ExitTally& a, const ExitTally& b) {
        if (a.count != b.count) return a.count > b.count;
        // Breaks ties by the reason's text, so the order does not follow that of the trades.
        // front() is valid because each tally here has one reason.
        return core::enumText(a.reasons.front()) < core::enumText(b.reasons.front());
    });
    return out;
}

namespace Histogram {

std::vector<int64_t> bins(const std::vector<double>& values, std::pair<double, double> over, int count) {
    if (count <= 0) return {};
    std::vector<int64_t> out(static_cast<size_t>(count), 0);
    const double width = over.second - over.first;
    for (double v : values) {
        if (!std::isfinite(v)) continue;
        // Over -1 to 1 with 4 bins, 0.5 gives 1.5 / 2 * 4 = 3. A range without width puts
        // everything in the middle bin, bin 2 of 5.
        double bin = width > 0 ? std::floor((v - over.first) / width * count) : std::floor(count / 2.0);
        // Clamps before the cast, since casting a double too large for int64_t is undefined. The
        // upper bound, 1 in that example, gives 4 and lands in bin 3.
        int64_t b = bin < 0 ? 0 : bin > count - 1 ? count - 1 : static_cast<int64_t>(bin);
        ++out[static_cast<size_t>(b)];
    }
    return out;
}

std::pair<double, double> symmetric(const std::vector<double>& values, double floor) {
    std::vector<double> mags;
    for (double v : values)
        if (std::isfinite(v)) mags.push_back(std::fabs(v));
    double x = floor;
    if (!mags.empty()) {
        std::sort(mags.begin(), mags.end());
        // 30 magnitudes give index 28, the second largest, so a single outlier does not stretch
        // the range; 10 give index 9, the largest.
        size_t k = std::min(static_cast<size_t>(static_cast<double>(mags.size()) * 0.95), mags.size() - 1);
        x = std::max(floor, mags[k]);
    }
    return {-x, x};
}

}  // namespace Histogram

}  // namespace qm::kit
