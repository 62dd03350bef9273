#include "engine/stats/RunMetrics.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <memory>
#include <span>
#include <vector>

#include "core/io/KeptThreads.h"
#include "engine/data/Parallel.h"
#include "engine/stats/Sampling.h"
#include "engine/stats/Series.h"

namespace qm::engine::stats {

namespace {

constexpr double kDaysPerYear = 365.25;

std::optional<double> metricsFinite(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

double metricsUnits(__int128 micros) { return static_cast<double>(micros) / 1e6; }

int64_t metricsDaysBetween(const core::Day& a, const core::Day& b) {
    return b.daysSinceEpoch() - a.daysSinceEpoch();
}

// The growth of `end` over `start` as a yearly rate over `days` calendar days.
std::optional<double> metricsCagr(double start, double end, int64_t days) {
    if (!(start > 0) || !(end > 0) || days < 1) return std::nullopt;
    return metricsFinite(std::pow(end / start, kDaysPerYear / static_cast<double>(days)) - 1);
}

// Period returns by the period rule: each period runs from the previous period's last value (the
// first from the very first value) to its own last value; a period without a base above 0 has no
// return and is left out.
template <class Key, class Make>
void metricsPeriods(std::span<const core::DailyRow> daily, std::span<const double> values, Key key, Make make) {
    if (daily.empty()) return;
    double base = values[0];
    size_t i = 0;
    while (i < daily.size()) {
        size_t j = i;
        const auto k = key(daily[i].day);
        while (j + 1 < daily.size() && key(daily[j + 1].day) == k) ++j;
        if (base > 0) {
            if (auto r = metricsFinite(values[j] / base - 1)) make(daily[i].day, *r);
        }
        base = values[j];
        i = j + 1;
    }
}

struct MetricsDrawdownSpans {
    int64_t longest = 0;
    std::optional<int64_t> longestRecovery;
};

// Spans of the falls of `index` below its running peak, in calendar days: from the peak's day to
// the first day the index is back at the peak (or the last day), and from the day the low was
// first reached to that recovery.
MetricsDrawdownSpans metricsDrawdownSpans(std::span<const core::DailyRow> daily, std::span<const double> index) {
    MetricsDrawdownSpans out;
    if (daily.empty()) return out;
    double peak = index[0];
    size_t peakRow = 0;
    bool falling = false;
    size_t lowRow = 0;
    for (size_t i = 1; i < daily.size(); ++i) {
        const double v = index[i];
        if (v >= peak) {
            if (falling) {
                out.longest = std::max(out.longest, metricsDaysBetween(daily[peakRow].day, daily[i].day));
                const int64_t recovery = metricsDaysBetween(daily[lowRow].day, daily[i].day);
                out.longestRecovery = std::max(out.longestRecovery.value_or(0), recovery);
                falling = false;
            }
            peak = v;
            peakRow = i;
        } else if (!falling) {
            falling = true;
            lowRow = i;
        } else if (v < index[lowRow]) {
            lowRow = i;
        }
    }
    if (falling) out.longest = std::max(out.longest, metricsDaysBetween(daily[peakRow].day, daily.back().day));
    return out;
}

struct MetricsSide {
    core::Metrics::DirectionStats stats;
    __int128 pnl = 0;
};

void metricsTrades(const RunMetricsInput& in, core::Metrics& m) {
    int64_t closed = 0, open = 0, wins = 0, losses = 0;
    __int128 sum = 0, won = 0, lost = 0;
    int64_t bars = 0;
    MetricsSide sides[2];
    for (const auto& t : in.trades) {
        MetricsSide& side = sides[t.direction == core::Direction::long_ ? 0 : 1];
        if (t.isOpen()) {
            ++open;
            ++side.stats.openTrades;
            continue;
        }
        ++closed;
        ++side.stats.closedTrades;
        const int64_t pnl = t.pnl.micros;
        sum += pnl;
        side.pnl += pnl;
        bars += t.barsHeld;
        if (pnl > 0) {
            ++wins;
            ++side.stats.wins;
            won += pnl;
        } else if (pnl < 0) {
            ++losses;
            ++side.stats.losses;
            lost += pnl;
        }
    }
    m.closedTrades = closed;
    m.openTrades = open;
    if (closed > 0) {
        const double n = static_cast<double>(closed);
        m.winRate = static_cast<double>(wins) / n;
        m.expectancy = metricsUnits(sum) / n;
        m.avgBarsHeld = static_cast<double>(bars) / n;
    }
    if (wins > 0) m.avgWin = metricsUnits(won) / static_cast<double>(wins);
    if (losses > 0) {
        m.avgLoss = metricsUnits(lost) / static_cast<double>(losses);
        m.profitFactor = metricsFinite(metricsUnits(won) / -metricsUnits(lost));
    }
    for (auto& s : sides) s.stats.pnl = metricsUnits(s.pnl);
    m.longSide = sides[0].stats;
    m.shortSide = sides[1].stats;
}

void metricsExposure(const RunMetricsInput& in, core::Metrics& m) {
    int64_t holding = 0;
    double grossSum = 0;
    int64_t grossDays = 0;
    double equitySum = 0;
    for (const auto& row : in.daily) {
        if (row.longs + row.shorts > 0) ++holding;
        const double equity = row.equity.asDollars();
        equitySum += equity;
        if (equity > 0) {
            auto units = [](const std::optional<core::Money>& v) { return v ? v->asDollars() : 0.0; };
            const double longAmount = (units(row.futuresLong) + units(row.forexLong)) + row.longValue.asDollars();
            const double shortAmount = (units(row.futuresShort) + units(row.forexShort)) + row.shortValue.asDollars();
            grossSum += (std::fabs(longAmount) + std::fabs(shortAmount)) / equity;
            ++grossDays;
        }
    }
    const double days = static_cast<double>(in.daily.size());
    m.exposure = static_cast<double>(holding) / days;
    if (grossDays > 0) m.avgGrossExposure = metricsFinite(grossSum / static_cast<double>(grossDays));
    const double meanEquity = equitySum / days;
    if (meanEquity > 0 && m.calendarDays >= 1)
        m.turnover = metricsFinite(in.tradedValue / m.years / meanEquity);
}

void metricsBenchmark(const RunMetricsInput& in, const TimeWeighted& tw, core::Metrics& m) {
    if (in.benchmark.empty()) return;
    // The benchmark by day; a later point of the same day replaces an earlier one.
    std::map<int64_t, double> byDay;
    for (const auto& p : in.benchmark) byDay[p.day.daysSinceEpoch()] = p.equity.asDollars();

    const int64_t first = m.firstDate.daysSinceEpoch();
    const int64_t last = m.lastDate.daysSinceEpoch();
    std::vector<double> values;
    int64_t firstDay = 0, lastDay = 0;
    for (auto it = byDay.lower_bound(first); it != byDay.end() && it->first <= last; ++it) {
        if (values.empty()) firstDay = it->first;
        lastDay = it->first;
        values.push_back(it->second);
    }
    if (!values.empty()) {
        m.benchmarkMaxDrawdown = maxDrawdown(values, values.front());
        m.benchmarkCagr = metricsCagr(values.front(), values.back(), lastDay - firstDay);
    }

    // The strategy's daily returns beside the benchmark's over the same pairs of days.
    std::vector<double> ours, theirs;
    for (size_t k = 0; k < tw.returns.size(); ++k) {
        const size_t row = tw.returnRows[k];
        auto now = byDay.find(in.daily[row].day.daysSinceEpoch());
        auto before = byDay.find(in.daily[row - 1].day.daysSinceEpoch());
        if (now == byDay.end() || before == byDay.end() || !(before->second > 0)) continue;
        ours.push_back(tw.returns[k]);
        theirs.push_back(now->second / before->second - 1);
    }
    if (ours.size() < 2 || !varies(ours) || !varies(theirs)) return;
    const double mo = mean(ours), mt = mean(theirs);
    double cov = 0, vo = 0, vt = 0;
    for (size_t k = 0; k < ours.size(); ++k) {
        cov += (ours[k] - mo) * (theirs[k] - mt);
        vo += (ours[k] - mo) * (ours[k] - mo);
        vt += (theirs[k] - mt) * (theirs[k] - mt);
    }
    m.beta = metricsFinite(cov / vt);
    if (auto c = metricsFinite(cov / std::sqrt(vo * vt))) m.correlation = std::clamp(*c, -1.0, 1.0);
}

}  // namespace

core::Metrics runMetrics(const RunMetricsInput& in) {
    if (in.daily.empty()) throw std::invalid_argument("a run without daily rows has no metrics");
    if (in.periodsPerYear < 1) throw std::invalid_argument("the periods per year must be at least 1");
    const TimeWeighted tw = timeWeighted(in.daily, in.flows);

    core::Metrics m;
    m.firstDate = in.daily.front().day;
    m.lastDate = in.daily.back().day;
    m.calendarDays = metricsDaysBetween(m.firstDate, m.lastDate);
    m.years = static_cast<double>(m.calendarDays) / kDaysPerYear;
    m.days = static_cast<int64_t>(in.daily.size());
    m.returns = static_cast<int64_t>(tw.returns.size());
    m.startEquity = in.daily.front().equity;
    m.endEquity = in.daily.back().equity;
    m.periodsPerYear = in.periodsPerYear;

    const double start = m.startEquity.asDollars();
    const double end = m.endEquity.asDollars();
    if (start > 0) m.totalReturn = metricsFinite(end / start - 1);
    m.cagr = metricsCagr(start, end, m.calendarDays);

    // Falls are measured on the flow-neutral index, so a withdrawal is no fall.
    double peak = tw.index[0];
    double worst = 0;
    double squares = 0;
    for (double v : tw.index) {
        peak = std::max(peak, v);
        const double dd = peak > 0 ? v / peak - 1 : 0;
        worst = std::min(worst, dd);
        squares += (100 * dd) * (100 * dd);
    }
    m.maxDrawdown = worst;
    m.ulcerIndex = std::sqrt(squares / static_cast<double>(tw.index.size()));
    if (m.cagr && m.maxDrawdown < 0) m.mar = metricsFinite(*m.cagr / std::fabs(m.maxDrawdown));
    if (m.cagr && m.ulcerIndex > 0) m.upi = metricsFinite(*m.cagr * 100 / m.ulcerIndex);

    const double root = std::sqrt(static_cast<double>(in.periodsPerYear));
    if (auto s = periodSharpe(tw.returns)) m.sharpe = metricsFinite(*s * root);
    double downside = 0;
    bool lostDay = false;
    for (double r : tw.returns) {
        if (r < 0) {
            lostDay = true;
            downside += r * r;
        }
    }
    if (lostDay) {
        const double dd = std::sqrt(downside / static_cast<double>(tw.returns.size()));
        m.sortino = metricsFinite(mean(tw.returns) / dd * root);
    }

    const auto spans = metricsDrawdownSpans(in.daily, tw.index);
    m.longestDrawdownDays = spans.longest;
    m.longestRecoveryDays = spans.longestRecovery;

    metricsPeriods(
        in.daily, tw.index, [](const core::Day& d) { return d.year; },
        [&](const core::Day& d, double r) { m.yearlyReturns.push_back({d.year, r}); });
    metricsPeriods(
        in.daily, tw.index, [](const core::Day& d) { return d.year * 100 + d.month; },
        [&](const core::Day& d, double r) { m.monthlyReturns.push_back({d.year, d.month, r}); });
    for (const auto& y : m.yearlyReturns) {
        if (!m.bestYear || y.ret > m.bestYear->ret) m.bestYear = y;
        if (!m.worstYear || y.ret < m.worstYear->ret) m.worstYear = y;
    }

    metricsExposure(in, m);
    metricsTrades(in, m);
    metricsBenchmark(in, tw, m);
    return m;
}

std::optional<core::MonteCarlo> runBootstrap(const RunMetricsInput& in, uint64_t seed, int threads) {
    if (in.daily.empty()) return std::nullopt;
    const TimeWeighted tw = timeWeighted(in.daily, in.flows);
    const size_t n = tw.returns.size();
    if (static_cast<int64_t>(n) < bootstrapMinimumReturns) return std::nullopt;

    // The history replayed: from the day before the first return to the day of the last.
    const int64_t span = metricsDaysBetween(in.daily[tw.returnRows.front() - 1].day, in.daily[tw.returnRows.back()].day);
    if (span < 1) return std::nullopt;
    core::MonteCarlo mc;
    mc.observations = static_cast<int64_t>(n);
    mc.paths = bootstrapPaths;
    mc.meanBlock = bootstrapMeanBlock;
    mc.seed = seed;
    mc.spanDays = static_cast<double>(span);

    // The draws continue one random stream. This thread passes over it a piece of replays at a
    // time, noting where each piece starts (passing over a draw is cheaper than making it); each
    // piece is then drawn from its start and replayed by whichever thread takes it, each replay
    // into its own place, so the figures are the same bits on any number of threads.
    constexpr size_t kPathsPerPiece = 50;
    const size_t paths = static_cast<size_t>(bootstrapPaths);
    const size_t pieces = (paths + kPathsPerPiece - 1) / kPathsPerPiece;
    std::vector<double> cagrs(paths), drawdowns(paths);
    // A thread's room for drawing and replaying pieces, kept from one piece to the next.
    struct Room {
        std::vector<StationaryBootstrap::Segment> segments[kReplayLanes];
        std::vector<double> rows;  // a block of steps of kReplayLanes replays side by side
    };
    // The piece's replays drawn from `from` (the stream where the piece starts) and replayed, a
    // group of kReplayLanes at a time, through blocks of their returns small enough to stay in
    // the processor's nearest cache.
    constexpr size_t kBlockSteps = 256;
    // A block's returns are copied kCopied at a time whatever a segment's length (most are
    // shorter): the copy then has no length to mispredict. What lands past the segment's end is
    // overwritten by the next segment or falls in the rows past the block's; what is read past
    // the series' end is the zeros after it.
    constexpr size_t kCopied = 16;
    std::vector<double> returns(n + kCopied, 0.0);
    std::copy(tw.returns.begin(), tw.returns.end(), returns.begin());
    auto piece = [&](size_t p, StationaryBootstrap& from, Room& room) {
        const size_t first = p * kPathsPerPiece;
        const size_t count = std::min(paths, first + kPathsPerPiece) - first;
        room.rows.resize((kBlockSteps + kCopied) * kReplayLanes);
        for (size_t group = 0; group < count; group += kReplayLanes) {
            const size_t lanes = std::min(kReplayLanes, count - group);
            // Lanes past the piece's last replay repeat it (their figures are dropped).
            for (size_t l = 0; l < lanes; ++l) from.drawSegments(room.segments[l]);
            for (size_t l = lanes; l < kReplayLanes; ++l) room.segments[l] = room.segments[lanes - 1];
            size_t segment[kReplayLanes] = {}, within[kReplayLanes] = {};
            LaneReplays replays;
            for (size_t done = 0; done < n; done += kBlockSteps) {
                const size_t steps = std::min(kBlockSteps, n - done);
                for (size_t l = 0; l < kReplayLanes; ++l) {
                    for (size_t filled = 0; filled < steps;) {
                        const auto& seg = room.segments[l][segment[l]];
                        const size_t take = std::min(seg.length - within[l], steps - filled);
                        const double* r = returns.data() + seg.start + within[l];
                        double* at = room.rows.data() + filled * kReplayLanes + l;
                        for (size_t copied = 0; copied < take; copied += kCopied, r += kCopied, at += kCopied * kReplayLanes)
                            for (size_t j = 0; j < kCopied; ++j) at[j * kReplayLanes] = r[j];
                        filled += take;
                        within[l] += take;
                        if (within[l] == seg.length) ++segment[l], within[l] = 0;
                    }
                }
                replayLanes(room.rows.data(), steps, replays);
            }
            for (size_t l = 0; l < lanes; ++l) {
                // A replay that loses everything has a growth rate of −100% a year.
                double cagr = -1;
                if (replays.growth[l] > 0) cagr = std::pow(replays.growth[l], kDaysPerYear / static_cast<double>(span)) - 1;
                if (std::isnan(cagr)) cagr = -1;
                if (std::isinf(cagr)) cagr = 1e300;  // beyond any real growth, and still summable
                cagrs[first + group + l] = cagr;
                drawdowns[first + group + l] = replays.worst[l];
            }
        }
    };
    StationaryBootstrap bootstrap(n, bootstrapMeanBlock, seed);
    // A piece takes several times as long to draw and replay as to pass over: a few helpers.
    constexpr size_t kMostHelpers = 3;
    const size_t helpers = std::min({pieces, static_cast<size_t>(data::dataThreads(threads)), kMostHelpers + 1}) - 1;
    if (helpers == 0) {
        Room room;
        for (size_t p = 0; p < pieces; ++p) piece(p, bootstrap, room);
    } else {
        // Where each piece starts, as far as noted; whether a thread failed (no more pieces then).
        std::vector<StationaryBootstrap> starts(pieces, bootstrap);
        std::mutex lock;
        std::condition_variable notedMore;
        size_t noted = 0;
        bool stopped = false;
        std::exception_ptr failure;
        std::atomic<size_t> nextPiece{0};
        // Which draws restart, worked out by every thread first, a part at a time, for the draws
        // the replays likely take: passing over the stream and drawing the pieces read them where
        // their part is done, instead of working them out (as they do beyond, or where a part's
        // thread is late), so this thread never waits for them.
        const size_t draws = paths * (n + n / static_cast<size_t>(bootstrapMeanBlock) + 2);
        std::vector<uint64_t> words(draws / 64 * 9 / 8 + 2);
        constexpr size_t kWordsPerPart = 512;
        const size_t wordParts = (words.size() + kWordsPerPart - 1) / kWordsPerPart;
        std::unique_ptr<std::atomic<bool>[]> partDone(new std::atomic<bool>[wordParts]);
        for (size_t i = 0; i < wordParts; ++i) partDone[i].store(false, std::memory_order_relaxed);
        std::atomic<size_t> nextWords{0};
        auto workOutWords = [&] {
            for (size_t part = nextWords.fetch_add(1); part < wordParts; part = nextWords.fetch_add(1)) {
                const size_t from = part * kWordsPerPart, to = std::min(words.size(), from + kWordsPerPart);
                bootstrap.restartWords(std::span(words).subspan(from, to - from), from);
                partDone[part].store(true, std::memory_order_release);
            }
        };
        auto stop = [&](std::exception_ptr e) {
            {
                std::lock_guard held(lock);
                if (!failure) failure = e;
                stopped = true;
            }
            notedMore.notify_all();
        };
        auto work = [&] {
            try {
                workOutWords();
                Room room;
                for (size_t p = nextPiece.fetch_add(1); p < pieces; p = nextPiece.fetch_add(1)) {
                    StationaryBootstrap from = bootstrap;
                    {
                        std::unique_lock held(lock);
                        notedMore.wait(held, [&] { return stopped || noted > p; });
                        if (stopped) return;
                        from = starts[p];
                    }
                    piece(p, from, room);
                }
            } catch (...) {
                stop(std::current_exception());
            }
        };
        {
            std::vector<core::KeptTask> team;
            try {
                for (size_t t = 0; t < helpers; ++t) team.emplace_back(work);
                workOutWords();
                StationaryBootstrap at = bootstrap;
                at.useRestartWords(words, bootstrap.streamState(), partDone.get(), kWordsPerPart);
                for (size_t p = 0; p < pieces; ++p) {
                    {
                        std::lock_guard held(lock);
                        starts[p] = at;
                        noted = p + 1;
                    }
                    notedMore.notify_all();
                    if (p + 1 < pieces) at.skipResamples(kPathsPerPiece);
                }
            } catch (...) {
                stop(std::current_exception());
            }
            work();  // the starts noted, this thread takes pieces too
        }
        if (failure) std::rethrow_exception(failure);
    }
    mc.cagr = summarise(cagrs);
    mc.maxDrawdown = summarise(drawdowns);
    return mc;
}

}  // namespace qm::engine::stats
