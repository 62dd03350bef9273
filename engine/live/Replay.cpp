/*
 * Compares an account's fills with a backtest's and turns the result into figures. matchTrades
 * sums each side per day, security and side, then walks the days in order, pairing the sums
 * through replayRow while it carries forward the account's position and the sells still due.
 * executionOf totals the finished rows. A second path deals with returns: timeWeightedReturns
 * derives them from daily equity and transfers, figuresOf compounds them, and relationOf compares
 * two such series.
 */
#include "engine/live/Replay.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>


namespace qm::engine::live {

namespace fs = std::filesystem;
using core::Day;
using core::MatchRow;
using core::Money;

namespace {

// a × b ÷ c rounded half away from zero; c > 0.
int64_t replayMulDiv(int64_t a, int64_t b, int64_t c) {
    // The product can pass 64 bits, so it is formed in 128. Division truncates and the remainder
    // takes the product's sign, so its magnitude is tested: 7 × 1 ÷ 2 gives 3 remainder 1 and
    // becomes 4, and −7 × 1 ÷ 2 becomes −4.
    __int128 p = static_cast<__int128>(a) * b;
    __int128 q = p / c, r = p % c;
    if (2 * (r < 0 ? -r : r) >= c) q += p < 0 ? -1 : 1;
    return static_cast<int64_t>(q);
}

struct ReplayKey {
    Day day;
    int64_t security = 0;
    bool buy = true;
    // Buys map to 0 and sells to 1, which puts a security's buy before its sell on the same day.
    auto tie() const { return std::make_tuple(day.daysSinceEpoch(), security, buy ? 0 : 1); }
    bool operator<(const ReplayKey& o) const { return tie() < o.tie(); }
};

std::map<ReplayKey, SideTrades> replaySum(const std::vector<SideTrades>& list) {
    std::map<ReplayKey, SideTrades> out;
    for (const auto& t : list) {
        // The first entry of a key is copied whole, decimals included, and later steps are added
        // as they stand, so entries of one key must share their decimals.
        auto [it, fresh] = out.try_emplace(ReplayKey{t.day, t.security, t.buy}, t);
        if (fresh) continue;
        SideTrades& s = it->second;
        s.steps += t.steps;
        s.value.micros += t.value.micros;
        s.commission.micros += t.commission.micros;
        // 0 means no order number and must not win the minimum: 0, 12 and 7 give 7.
        if (t.order != 0 && (s.order == 0 || t.order < s.order)) s.order = t.order;
    }
    return out;
}

// A null side counts as zero quantity, value and commission. A model buy of 100 steps worth 1000
// against the account's 60 worth 606 matches 60 steps: the model's share is 600, so the price gap
// is 6, the missed value 400 and the extra value 0.
MatchRow replayRow(const Day& day, int64_t security, bool buy, MatchRow::Status status, const SideTrades* model,
                   const SideTrades* mine) {
    MatchRow r;
    r.day = day;
    r.security = core::SecurityID{security};
    r.buySide = buy;
    r.status = status;
    const int d = model ? model->decimals : mine ? mine->decimals : 0;
    const int64_t mq = model ? model->steps : 0, q = mine ? mine->steps : 0;
    const int64_t mv = model ? model->value.micros : 0, v = mine ? mine->value.micros : 0;
    const int64_t mc = model ? model->commission.micros : 0, c = mine ? mine->commission.micros : 0;
    const int64_t matched = std::min(mq, q);
    const int64_t modelMatched = matched > 0 ? replayMulDiv(mv, matched, mq) : 0;
    const int64_t mineMatched = matched > 0 ? replayMulDiv(v, matched, q) : 0;
    r.order = model ? model->order : 0;
    r.modelQty = core::Quantity{mq, d};
    r.modelValue = Money{mv};
    r.modelCommission = Money{mc};
    r.qty = core::Quantity{q, d};
    r.value = Money{v};
    r.commission = Money{c};
    r.matched = core::Quantity{matched, d};
    r.priceGap = Money{buy ? mineMatched - modelMatched : modelMatched - mineMatched};
    r.commissionGap = Money{c - mc};
    r.missedValue = Money{mv - modelMatched};
    r.extraValue = Money{v - mineMatched};
    return r;
}

}  // namespace

std::string trackingStatusKey(MatchRow::Status s) {
    switch (s) {
    case MatchRow::Status::matched: return "matched";
    case MatchRow::Status::partial: return "partial";
    case MatchRow::Status::over: return "over";
    case MatchRow::Status::missed: return "missed";
    case MatchRow::Status::carried: return "carried";
    case MatchRow::Status::late: return "late";
    case MatchRow::Status::extra: return "extra";
    }
    return "extra";
}

// ---- Matching -----------------------------------------------------------------------------

std::vector<MatchRow> matchTrades(const std::vector<SideTrades>& model, const std::vector<SideTrades>& account,
                                  const std::vector<Day>& sessions) {
    const auto models = replaySum(model);
    const auto mine = replaySum(account);
    auto sessionOf = [&](const Day& d) {
        return static_cast<int64_t>(std::lower_bound(sessions.begin(), sessions.end(), d) - sessions.begin());
    };
    std::set<ReplayKey> keys;
    for (const auto& [k, _] : models) keys.insert(k);
    for (const auto& [k, _] : mine) keys.insert(k);

    std::map<int64_t, int64_t> position;  // the account's, in steps, at the start of the day in hand
    std::map<int64_t, SideTrades> due;    // sells the model made that the account has not made yet
    std::vector<MatchRow> rows;
    auto it = keys.begin();
    // Each pass handles one day in two sweeps: the first decides the rows from the position held
    // when the day began, the second books the account's fills. Merged into one, a buy of the same
    // day could turn a missed sell into a due one.
    while (it != keys.end()) {
        const Day day = it->day;
        auto dayEnd = it;
        while (dayEnd != keys.end() && dayEnd->day == day) ++dayEnd;
        for (auto k = it; k != dayEnd; ++k) {
            auto m = models.find(*k);
            auto a = mine.find(*k);
            const SideTrades* ms = m == models.end() ? nullptr : &m->second;
            const SideTrades* as = a == mine.end() ? nullptr : &a->second;
            if (ms && as) {
                MatchRow::Status s = as->steps == ms->steps  ? MatchRow::Status::matched
                                     : as->steps < ms->steps ? MatchRow::Status::partial
                                                             : MatchRow::Status::over;
                rows.push_back(replayRow(day, k->security, k->buy, s, ms, as));
            } else if (ms) {
                if (!k->buy && position[k->security] > 0) due[k->security] = *ms;
                else rows.push_back(replayRow(day, k->security, k->buy, MatchRow::Status::missed, ms, nullptr));
            } else if (!k->buy && due.count(k->security)) {
                // The row pairs the model's older sell with the account's fill of this day. Due at
                // session 3 and sold at session 5 gives late = 2.
                SideTrades owed = due[k->security];
                due.erase(k->security);
                MatchRow r = replayRow(day, k->security, false, MatchRow::Status::late, &owed, as);
                r.late = sessionOf(day) - sessionOf(owed.day);
                rows.push_back(r);
            } else {
                rows.push_back(replayRow(day, k->security, k->buy, MatchRow::Status::extra, nullptr, as));
            }
        }
        for (auto k = it; k != dayEnd; ++k) {
            auto a = mine.find(*k);
            if (a != mine.end()) position[k->security] += k->buy ? a->second.steps : -a->second.steps;
        }
        it = dayEnd;
    }
    const int64_t last = sessions.empty() ? 0 : static_cast<int64_t>(sessions.size()) - 1;
    // These rows carry the day the sell fell due but are appended after the walk, so the sort
    // below has to put them in place before the lines are numbered.
    for (const auto& [security, owed] : due) {
        MatchRow r = replayRow(owed.day, security, false, MatchRow::Status::carried, &owed, nullptr);
        r.late = std::max<int64_t>(0, last - sessionOf(owed.day));
        rows.push_back(r);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const MatchRow& a, const MatchRow& b) {
        return ReplayKey{a.day, a.security.rawValue, a.buySide} < ReplayKey{b.day, b.security.rawValue, b.buySide};
    });
    for (size_t i = 0; i < rows.size(); ++i) rows[i].line = static_cast<int64_t>(i) + 2;
    return rows;
}

core::LiveTracking::Execution executionOf(const std::vector<MatchRow>& rows) {
    core::LiveTracking::Execution e;
    e.rows = static_cast<int64_t>(rows.size());
    // Seeds a zero for each listed status, so one without rows still has its key.
    for (MatchRow::Status s : MatchRow::allStatuses) e.byStatus[trackingStatusKey(s)] = 0;
    int64_t matchedModelValue = 0;
    for (const auto& r : rows) {
        ++e.byStatus[trackingStatusKey(r.status)];
        e.priceGap.micros += r.priceGap.micros;
        e.commissionGap.micros += r.commissionGap.micros;
        e.missedValue.micros += r.missedValue.micros;
        e.extraValue.micros += r.extraValue.micros;
        // The model's value of the matched quantity, as replayRow worked it out but did not store
        // it. It is the base of the figure in basis points: a gap of 6 on 600 is 100. Rows without
        // a model quantity would divide by zero.
        if (r.modelQty.steps > 0) matchedModelValue += replayMulDiv(r.modelValue.micros, r.matched.steps, r.modelQty.steps);
        if (r.status == MatchRow::Status::late) {
            ++e.lateFills;
            e.lateDaysMax = std::max(e.lateDaysMax, r.late);
        }
        if (r.status == MatchRow::Status::carried) ++e.sellsStillDue;
    }
    if (matchedModelValue > 0) e.priceGapBps = 1e4 * double(e.priceGap.micros) / double(matchedModelValue);
    return e;
}

// ---- Figures ------------------------------------------------------------------------------

std::vector<double> timeWeightedReturns(const FigureInput& in) {
    std::vector<double> out;
    double before = double(in.startEquity.micros);
    for (size_t i = 0; i < in.daily.size(); ++i) {
        const double flow = i < in.flows.size() ? double(in.flows[i].micros) : 0.0;
        const double now = double(in.daily[i].equity.micros);
        // A deposit on a day counts as money the day started with.
        const double base = before + flow;
        // Start 100, deposit 50, end 153: the base is 150 and the return 2 %. A base of zero or
        // less yields 0, which keeps one return per daily row.
        out.push_back(base > 0 ? (now - base) / base : 0.0);
        before = now;
    }
    return out;
}

core::LiveTracking::Figures figuresOf(const FigureInput& in) {
    core::LiveTracking::Figures f;
    f.endEquity = in.daily.empty() ? in.startEquity : in.daily.back().equity;
    f.closedTrades = in.closedTrades;
    f.openTrades = in.openTrades;
    const auto returns = timeWeightedReturns(in);
    // The peak starts at the opening index, so a loss on the first day already counts. Returns of
    // +10 % and −20 % take the index to 1.1 and then 0.88: drawdown −0.2, total return −0.12.
    double index = 1.0, peak = 1.0, worst = 0.0;
    for (double r : returns) {
        index *= 1.0 + r;
        peak = std::max(peak, index);
        if (peak > 0) worst = std::min(worst, index / peak - 1.0);
    }
    f.maxDrawdown = worst;
    if (returns.empty()) return f;
    f.totalReturn = index - 1.0;
    const double days = double(in.daily.back().day.daysSinceEpoch() - in.startDay.daysSinceEpoch());
    if (days > 0 && index > 0) {
        const double c = std::pow(index, 365.25 / days) - 1.0;
        if (std::isfinite(c)) f.cagr = c;
    }
    if (returns.size() >= 2) {
        double mean = 0;
        for (double r : returns) mean += r;
        mean /= double(returns.size());
        double var = 0;
        for (double r : returns) var += (r - mean) * (r - mean);
        // Sample variance, hence the need for two returns; zero variance leaves the Sharpe ratio
        // unset.
        var /= double(returns.size() - 1);
        if (var > 0) f.sharpe = mean / std::sqrt(var) * std::sqrt(252.0);
    }
    return f;
}

core::LiveTracking::Relation relationOf(const std::vector<double>& yours, const std::vector<double>& backtest) {
    core::LiveTracking::Relation rel;
    // Pairs are taken by index up to the shorter series. The deviation below divides by n − 1, so
    // fewer than two pairs return the relation as constructed.
    const size_t n = std::min(yours.size(), backtest.size());
    if (n < 2) return rel;
    double my = 0, mb = 0;
    for (size_t i = 0; i < n; ++i) {
        my += yours[i];
        mb += backtest[i];
    }
    my /= double(n);
    mb /= double(n);
    double syy = 0, sbb = 0, syb = 0, sd = 0, md = my - mb;
    for (size_t i = 0; i < n; ++i) {
        // d is the daily difference less its mean, so a constant gap between the two series adds
        // nothing to the tracking error.
        const double y = yours[i] - my, b = backtest[i] - mb, d = (yours[i] - backtest[i]) - md;
        syy += y * y;
        sbb += b * b;
        syb += y * b;
        sd += d * d;
    }
    if (syy > 0 && sbb > 0) rel.correlation = syb / std::sqrt(syy * sbb);
    if (sbb > 0) rel.beta = syb / sbb;
    rel.trackingError = std::sqrt(sd / double(n - 1)) * std::sqrt(252.0);
    return rel;
}

}  // namespace qm::engine::live
