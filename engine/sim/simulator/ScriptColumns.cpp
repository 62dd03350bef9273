// The script's columns: the plan evaluated over the universe, the outputs kept for the day loop,
// the later rules switched in by day, and the entry bits each close's scan reads.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/sim/simulator/Simulator.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/sim/ConditionFlags.h"
#include "engine/sim/MemoryReuse.h"
#include "engine/sim/WorkThreads.h"
#include "engine/sim/SignalColumns.h"

namespace qm::engine::sim::simulator {

namespace {

// Bars `b` emptied for another security, its buffers kept. The columns in `rewritten` keep their
// values too: each of its values is written again for the next security, so they aren't cleared
// only to be filled with zeros when sized for it.
lang::BarColumns& emptied(lang::BarColumns& b, std::initializer_list<const std::vector<double>*> rewritten) {
    for (auto* c : {&b.open, &b.high, &b.low, &b.close, &b.volume, &b.factor, &b.time})
        if (std::find(rewritten.begin(), rewritten.end(), c) == rewritten.end()) c->clear();
    b.stamp.clear();
    b.day.clear();
    b.closeStored = {};
    b.series.clear();
    b.coin = false;
    b.calendar.reset();
    return b;
}

}  // namespace

// Evaluates the plan. Without cross-sections and position programs every security's columns
// depend on its own bars (and named tickers) only, so securities are evaluated a group at a time
// and only the outputs the day loop reads are kept; otherwise the whole evaluation is kept.
void Simulator::evaluate(lang::PlanInputs& in, const lang::Plan& plan) {
    if (opts_.signals) return signalledColumns();
    bool whole = false;
    for (const auto& info : an_.info) whole |= info.cross;
    for (const auto& o : plan.outputs()) whole |= o.program >= 0;
    const size_t n = in.securities.size();
    if (whole) {
        for (size_t i = 0; i < n; ++i) {
            buildAdjusted(secs_[i]);
            in.securities[i].member = memberOf_[i];
        }
        ev_ = plan.evaluate(in);
        return;
    }
    const auto& outs = plan.outputs();
    flags_.assign(outs.size(), {});
    numbers_.assign(outs.size(), {});
    auto isCondition = [](lang::Role r) {
        switch (r) {
        case lang::Role::Filter: case lang::Role::EnterLong: case lang::Role::EnterShort: case lang::Role::Exit:
        case lang::Role::ExitLong: case lang::Role::ExitShort: case lang::Role::AddCondition:
        case lang::Role::ScaleOutCondition: return true;
        default: return false;
        }
    };
    for (size_t o = 0; o < outs.size(); ++o) {
        if ((outs[o].role == lang::Role::Binding && !ctl_.lineStats) || outs[o].node < 0) continue;
        if (isCondition(outs[o].role)) flags_[o].resize(n);
        else numbers_[o].resize(n);
    }
    // The run's own rules, read every day by every security, also get their entry bits.
    bool bits = &plan == &plan_ && opts_.plansFrom.empty();
    for (const auto* list : {&filters_, &enterLong_, &enterShort_})
        for (int o : *list) bits &= !flags_[static_cast<size_t>(o)].empty();
    entryBits_.clear();
    if (bits) entryBits_.resize(n);
    // The scan's rows by day, when the table isn't much larger than the day buckets (a universe
    // whose securities mostly trade through the run).
    scanRows_ = nullptr;
    scoreRows_ = nullptr;
    scanTable_.reset();
    keptScores_.reset();
    sharedScores_.reset();
    useScanRows_ = false;
    if (bits && !intraday_ && ctl_.scanByDay && buckets_ && buckets_->lastBefore.size() == secs_.size()) {
        scanWidth_ = (secs_.size() + kRowChunk - 1) / kRowChunk * kRowChunk;
        const size_t cells = days_.size() * scanWidth_;
        if (cells > 0 && cells <= 2 * buckets_->items.size() + (size_t{1} << 20)) {
            useScanRows_ = true;
            const bool scores = rank_ >= 0 && flags_[static_cast<size_t>(rank_)].empty() && !numbers_[static_cast<size_t>(rank_)].empty();
            if (scores) rankLate_ = lateOf_[static_cast<size_t>(rank_)];
            // A rank score that depends on no param makes the same score rows in every trial of a
            // study: the first trials write them once, side by side, each part by the first trial
            // to reach it, and later trials read them whole.
            if (scores && opts_.sharedBars) {
                const lang::Node& rank = plan.nodes()[static_cast<size_t>(outs[static_cast<size_t>(rank_)].node)];
                if (rank.shared) {
                    ScoreRowsKey key;
                    key.days = days_;
                    key.stores.resize(secs_.size());
                    for (size_t si = 0; si < secs_.size(); ++si) key.stores[si] = secs_[si].store;
                    key.width = scanWidth_;
                    key.rank = rank.key;
                    key.late = rankLate_;
                    std::vector<uint8_t> written(secs_.size(), 0);
                    for (size_t si = 0; si < n; ++si) {
                        const Sec& sec = secs_[si];
                        written[si] = sec.slot >= 0 && !sec.readOnly && sec.info->tradable;
                    }
                    const size_t parts = (n + kRowChunk - 1) / kRowChunk;  // the chunks evaluated
                    auto rows = opts_.sharedBars->sharedScoreRows(key, written, parts);
                    if (rows && rows->parts() == parts) {
                        if (rows->whole()) keptScores_ = std::move(rows);
                        else sharedScores_ = std::move(rows);
                    }
                }
            }
            // Left unset: the evaluation writes every row in whole chunks (the score rows only in
            // the cells of days with a bar, the only ones read). A buffer an earlier run on this
            // thread gave back is taken again, without fresh pages to clear.
            const bool scoresInTable = scores && !keptScores_ && !sharedScores_;
            const RunBuffer table = takeRunBuffer(cells * ((scoresInTable ? sizeof(double) : 0) + 1));
            scanTable_ = std::unique_ptr<uint8_t[], AlignedFree>(static_cast<uint8_t*>(table.data), AlignedFree{table.bytes});
            scanRows_ = scanTable_.get() + (scoresInTable ? cells * sizeof(double) : 0);
            // Chunks cover every sec evaluated; any row cell beyond them reads as passed over.
            if ((n + kRowChunk - 1) / kRowChunk * kRowChunk != scanWidth_) std::memset(scanRows_, 0, cells);
            if (scores)
                scoreRows_ = keptScores_ ? keptScores_->data : sharedScores_ ? sharedScores_->data : reinterpret_cast<double*>(scanTable_.get());
        }
    }
    // Only the bar columns the run's plans read are made for the evaluated securities.
    std::vector<const lang::Plan*> plans{&plan_};
    for (const PlanFrom& pf : opts_.plansFrom)
        if (pf.plan) plans.push_back(pf.plan);
    const int parts = intraday_ ? kAllBars : barsRead(plans);  // intraday runs read every bar's instant
    // Groups are evaluated on up to `threads` threads; each writes only its own securities' slots,
    // so the outcome doesn't depend on how the groups are shared out.
    // Two securities to a group: a thread holds only its group's columns at once, so each thread
    // adds little to the run's peak memory. With the scan's rows a thread takes a chunk of
    // kRowChunk securities at a time, evaluated a group at a time, and writes the chunk's part of
    // each day's row at once.
    constexpr size_t kGroup = 2;
    const size_t unit = useScanRows_ ? kRowChunk : kGroup;
    const size_t groups = (n + unit - 1) / unit;
    // A condition that depends on no param has the same flags in every trial of a study: the
    // first trials keep them, and later ones read them where they are kept, leaving the
    // condition out of their evaluation.
    std::vector<lang::SharedColumns::ByteTable*> keptFlags(outs.size(), nullptr);
    bool anyKept = false;
    if (in.shared)
        for (size_t o = 0; o < outs.size(); ++o)
            if (!flags_[o].empty() && plan.nodes()[static_cast<size_t>(outs[o].node)].shared) {
                keptFlags[o] = &in.shared->byteTable(plan.nodes()[static_cast<size_t>(outs[o].node)].key + "#flags");
                anyKept = true;
            }
    // A condition `a and b` of which one side depends on no param (a) and the other does (b):
    // its flags are a's, kept for every trial as above, and b's, put together bar by bar, so
    // that later trials evaluate b alone. Both sides are comparisons or logic, whose values are
    // 0, 1 or unknown: then the `and` of their flags is the flags of their `and`.
    struct SplitAnd {
        int kept = -1, own = -1;  // the nodes a and b
        lang::SharedColumns::ByteTable* table = nullptr;  // a's flags
    };
    std::vector<SplitAnd> splits(outs.size());
    auto logic = [](const lang::Node& x) {
        switch (x.op) {
        case lang::Op::Lt: case lang::Op::Le: case lang::Op::Gt: case lang::Op::Ge: case lang::Op::Eq: case lang::Op::Ne:
        case lang::Op::In: case lang::Op::And: case lang::Op::Or: return true;
        default: return false;
        }
    };
    bool anySplit = false;
    if (in.shared)
        for (size_t o = 0; o < outs.size(); ++o) {
            if (flags_[o].empty() || keptFlags[o]) continue;
            const lang::Node& n = plan.nodes()[static_cast<size_t>(outs[o].node)];
            if (n.op != lang::Op::And || n.in.size() != 2 || !plan.clocks()[static_cast<size_t>(n.clock)].ticker.empty()) continue;
            for (size_t side = 0; side < 2; ++side) {
                const int a = n.in[side], b = n.in[1 - side];
                const lang::Node& na = plan.nodes()[static_cast<size_t>(a)];
                const lang::Node& nb = plan.nodes()[static_cast<size_t>(b)];
                if (!na.shared || nb.shared || !logic(na) || !logic(nb) || na.clock != n.clock || nb.clock != n.clock) continue;
                splits[o] = {a, b, &in.shared->byteTable(na.key + "#flags")};
                anySplit = true;
                break;
            }
        }
    // Outputs the day loop doesn't read (bindings, without line statistics) aren't evaluated.
    std::vector<uint8_t> unread(outs.size(), 0);
    for (size_t o = 0; o < outs.size(); ++o) unread[o] = flags_[o].empty() && numbers_[o].empty();
    const size_t firstGroup =
        ctl_.evaluateFrom > 0 && ctl_.evaluateFrom < 1 ? std::min(groups - 1, static_cast<size_t>(ctl_.evaluateFrom * static_cast<double>(groups))) : 0;
    std::atomic<size_t> next{0}, done{0};
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto work = [&](bool reporter) {
        // The adjusted bars of the group's securities, reused by the thread's next group.
        std::vector<lang::BarColumns> scratch(kGroup);
        ScanChunk chunk;
        if (useScanRows_) {
            chunk.bits.resize(days_.size() * kRowChunk);
            if (scoreRows_ && !keptScores_) chunk.scores.reset(new double[days_.size() * kRowChunk]);
        }
        while (!stop.load()) {
            const size_t taken = next.fetch_add(1);
            if (taken >= groups) break;
            const size_t g = (taken + firstGroup) % groups;
            try {
                if (ctl_.isCancelled()) throw SimCancelled();
                const size_t unitFrom = g * unit, unitTo = std::min(n, unitFrom + unit);
                if (useScanRows_) std::fill(chunk.bits.begin(), chunk.bits.end(), uint8_t{0});
                for (size_t from = unitFrom; from < unitTo; from += kGroup) {
                    const size_t to = std::min(unitTo, from + kGroup);
                    lang::PlanInputs part;
                    part.ticker = in.ticker;
                    part.holders = in.holders;
                    part.shared = in.shared;
                    // Adjusted bars shared with other runs, held until the group's columns are read.
                    std::vector<std::shared_ptr<const lang::BarColumns>> sharedBars;
                    for (size_t i = from; i < to; ++i) {
                        Sec& sec = secs_[i];
                        part.securities.push_back(in.securities[i]);
                        if (opts_.sharedBars && sec.adj.close.size() != sec.raw.size()) {
                            sharedBars.push_back(opts_.sharedBars->adjusted(sec.store, parts, [&] {
                                lang::BarColumns b;
                                buildAdjustedInto(sec, b, parts);
                                return b;
                            }));
                            part.securities.back().bars = sharedBars.back().get();
                            continue;
                        }
                        if (sec.adj.close.size() != sec.raw.size()) {
                            // Built where the thread's previous group had its bars: those pages are
                            // touched already.
                            lang::BarColumns& kept = scratch[i - from];
                            const bool all = parts == kAllBars;
                            lang::BarColumns& b = emptied(kept, {&kept.close, all || (parts & kOpenBars) ? &kept.open : nullptr,
                                                                 all || (parts & kHighBars) ? &kept.high : nullptr,
                                                                 all || (parts & kLowBars) ? &kept.low : nullptr,
                                                                 all || (parts & kVolumeBars) ? &kept.volume : nullptr});
                            buildAdjustedInto(sec, b, parts);
                            part.securities.back().bars = &b;
                        }
                    }
                    part.outputsLeftOut = unread;
                    if (anyKept) {
                        for (size_t o = 0; o < outs.size(); ++o) {
                            if (!keptFlags[o]) continue;
                            const std::vector<uint8_t>* found[kGroup] = {};
                            bool all = true;
                            for (size_t i = from; i < to && all; ++i)
                                all = (found[i - from] = in.shared->findBytes(*keptFlags[o], in.securities[i].id)) != nullptr;
                            if (!all) continue;
                            for (size_t i = from; i < to; ++i) flags_[o][i].keep(found[i - from]);
                            part.outputsLeftOut[o] = 1;
                        }
                    }
                    if (anySplit) {
                        part.nodesRead.clear();
                        for (size_t o = 0; o < outs.size(); ++o) {
                            const SplitAnd& sp = splits[o];
                            if (!sp.table) continue;
                            part.outputsLeftOut[o] = 1;
                            part.nodesRead.push_back(sp.own);
                            bool all = true;
                            for (size_t i = from; i < to && all; ++i) all = in.shared->findBytes(*sp.table, in.securities[i].id);
                            if (!all) part.nodesRead.push_back(sp.kept);
                        }
                    }
                    lang::Evaluation ev = plan.evaluate(part);
                    if (anySplit) {
                        std::vector<uint8_t> made;
                        for (size_t o = 0; o < outs.size(); ++o) {
                            const SplitAnd& sp = splits[o];
                            if (!sp.table) continue;
                            for (size_t i = from; i < to; ++i) {
                                const auto& own = ev.nodeColumn(sp.own, i - from);
                                auto& f = flags_[o][i];
                                f.resize(own.size());
                                uint8_t* const fv = f.data();
                                conditionFlags(own.data(), fv, own.size());
                                const std::vector<uint8_t>* kept = in.shared->findBytes(*sp.table, in.securities[i].id);
                                if (!kept) {
                                    // Not kept yet: a was evaluated with b.
                                    const auto& col = ev.nodeColumn(sp.kept, i - from);
                                    made.resize(col.size());
                                    conditionFlags(col.data(), made.data(), col.size());
                                    kept = in.shared->keepBytes(*sp.table, in.securities[i].id, made);
                                    if (!kept) kept = &made;
                                }
                                const uint8_t* const kv = kept->data();
                                // False on either side is false; else unknown on either side is unknown.
                                for (size_t t = 0, m = std::min(kept->size(), f.size()); t < m; ++t) {
                                    const uint8_t x = kv[t], y = fv[t];
                                    fv[t] = static_cast<uint8_t>(x != 0 && y != 0 ? ((x | y) & 2 ? 2 : 1) : 0);
                                }
                            }
                        }
                    }
                    for (size_t o = 0; o < outs.size(); ++o) {
                        const bool cond = !flags_[o].empty();
                        if (!cond && numbers_[o].empty()) continue;
                        if (part.outputsLeftOut[o]) continue;
                        for (size_t i = from; i < to; ++i) {
                            const auto& col = ev.column(static_cast<int>(o), i - from);
                            if (cond) {
                                auto& f = flags_[o][i];
                                f.resize(col.size());
                                conditionFlags(col.data(), f.data(), col.size());
                                if (keptFlags[o])
                                    in.shared->keepBytes(*keptFlags[o], in.securities[i].id, std::vector<uint8_t>(f.data(), f.data() + f.size()));
                            } else {
                                numbers_[o][i] = NumberColumn{ev.sharedColumn(static_cast<int>(o), i - from)};
                            }
                        }
                    }
                    if (bits) buildEntryBits(from, to);
                    if (useScanRows_) writeScanRows(from, to, unitFrom, chunk);
                }
                if (useScanRows_) flushScanRows(unitFrom, chunk);
            } catch (...) {
                std::lock_guard lock(failureMutex);
                if (!failure) failure = std::current_exception();
                stop = true;
            }
            if (useScanRows_) flushedRows();
            const size_t finished = done.fetch_add(1) + 1;
            if (reporter) ctl_.report(core::RunPhase::evaluate, static_cast<int64_t>(finished), static_cast<int64_t>(groups));
        }
    };
    const size_t threads = std::min<size_t>(std::max(1, ctl_.threads), groups);
    if (threads <= 1) {
        work(true);
    } else {
        // The process's kept threads help, only those idle when the run is itself shared work (a
        // study's trial); the calling thread reports the progress.
        const std::thread::id caller = std::this_thread::get_id();
        WorkPool::shared().share(threads - 1, [&] { work(std::this_thread::get_id() == caller); });
    }
    if (failure) std::rethrow_exception(failure);
    if (sharedScores_) {
        // Every part was taken, by this run or another: those others still write are waited for.
        sharedScores_->waitWhole();
        keptScores_ = std::move(sharedScores_);
    }
}

// Evaluates every later plan over the same inputs, keeping the run's own columns in place.
void Simulator::prepareLaterRules(lang::PlanInputs& in) {
    if (opts_.plansFrom.empty()) return;
    if (auto why = plansByDayProblem(plan_, opts_.plansFrom)) throw SimError("BAD_REQUEST", "The run can’t change its rules: " + *why + ".");
    std::optional<lang::Evaluation> ev = std::move(ev_);
    auto flags = std::move(flags_);
    auto numbers = std::move(numbers_);
    for (const PlanFrom& pf : opts_.plansFrom) {
        ctl_.check();
        ev_.reset();
        evaluate(in, *pf.plan);
        later_.push_back({data::dayNumber(pf.from), pf.plan, std::move(ev_), std::move(flags_), std::move(numbers_)});
    }
    ev_ = std::move(ev);
    flags_ = std::move(flags);
    numbers_ = std::move(numbers);
}

// From run day k on, the next later plan's rules. Held positions stay; their stop and target
// levels follow the new settings (a `stop at` or `target at` level is worked out again at the
// close, as every day).
void Simulator::switchRules(int k) {
    LaterRules& r = later_[nextRules_++];
    rules_ = r.plan->settings();
    ev_ = std::move(r.ev);
    flags_ = std::move(r.flags);
    numbers_ = std::move(r.numbers);
    for (auto* list : {&filters_, &enterLong_, &enterShort_, &exitAny_, &exitLong_, &exitShort_}) list->clear();
    rank_ = -1;
    maxPositions_ = -1;
    collectOutputs();
    rebalanceDay_.clear();
    using K = lang::StrategySettings::Level::Kind;
    for (auto& [si, p] : pos_) {
        if (p.qty <= 0) continue;
        if (set_.stop.kind != K::At) p.stop = kNaN;
        if (set_.target.kind != K::At) p.target = kNaN;
        if (set_.trail.kind == K::None) p.trail = kNaN;
        setLevels(p, k);
    }
}

// The filters and entries of securities [from, to) at each of their bars, as the day loop reads
// them through outputAt: one byte per bar instead of a look at every output. A flag beyond an
// output's column is unknown (2), as outputAt reads it. The bits are made one output at a time:
// all known and passing to start with, then each filter clears the pass bit where it isn't 1,
// each entry sets its side's bit where it is 1 and clears its side's known bit where it is 2.
void Simulator::buildEntryBits(size_t from, size_t to) {
    auto flagsOf = [&](int o, size_t i) -> const FlagColumn& { return flags_[static_cast<size_t>(o)][i]; };
    const uint8_t start = static_cast<uint8_t>(kPassBit | (enterLong_.empty() ? 0 : kLongKnownBit) | (enterShort_.empty() ? 0 : kShortKnownBit));
    for (size_t i = from; i < to; ++i) {
        size_t len = 0;
        for (const auto* list : {&filters_, &enterLong_, &enterShort_})
            for (int o : *list) len = std::max(len, flagsOf(o, i).size());
        std::vector<uint8_t>& out = entryBits_[i];
        out.assign(len, start);
        uint8_t* bits = out.data();
        for (int o : filters_) {
            const auto& f = flagsOf(o, i);
            const size_t m = f.size();
            const uint8_t* fv = f.data();
            // Masks made of the comparisons, not chosen by branches: the flags follow the prices.
            for (size_t t = 0; t < m; ++t) bits[t] = static_cast<uint8_t>(bits[t] & ~(kPassBit & -static_cast<uint8_t>(fv[t] != 1)));
            for (size_t t = m; t < len; ++t) bits[t] = static_cast<uint8_t>(bits[t] & ~kPassBit);
        }
        for (const auto& [list, bit, knownBit] : {std::tuple{&enterLong_, kLongBit, kLongKnownBit}, {&enterShort_, kShortBit, kShortKnownBit}})
            for (int o : *list) {
                const auto& f = flagsOf(o, i);
                const size_t m = f.size();
                const uint8_t* fv = f.data();
                const uint8_t notKnown = static_cast<uint8_t>(~knownBit);
                for (size_t t = 0; t < m; ++t)
                    bits[t] = static_cast<uint8_t>((bits[t] | (bit & -static_cast<uint8_t>(fv[t] == 1))) &
                                                   ~(knownBit & -static_cast<uint8_t>(fv[t] == 2)));
                for (size_t t = m; t < len; ++t) bits[t] = static_cast<uint8_t>(bits[t] & notKnown);
            }
    }
}

// The scan bytes of securities [from, to) of the chunk starting at `chunkFrom`, by run day into the
// chunk's part of each row, on the days they have a bar (the first bar of a day, as the day buckets
// take it): the entry bits read as entryBitsAt reads them at that bar, 0 where the scan passes
// the security over (read for a ticker only, not tradable, or not a member on the bar); with score
// rows, the rank score where the scan reads it, as rankScoreAt reads it. Each security's own
// columns of these are freed once written: the rows are what the day loop reads.
void Simulator::writeScanRows(size_t from, size_t to, size_t chunkFrom, ScanChunk& chunk) {
    const size_t nDays = days_.size();
    const int64_t late = lateBarsOf(lang::Role::EnterLong, opts_.signalDelay);
    const uint8_t unknown = filters_.empty() ? kPassBit : 0;  // every output unknown
    for (size_t i = from; i < to; ++i) {
        const Sec& s = secs_[i];
        std::vector<uint8_t>& col = entryBits_[i];
        NumberColumn* rankCol = scoreRows_ ? &numbers_[static_cast<size_t>(rank_)][i] : nullptr;
        const double* rankValues = rankCol ? rankCol->data() : nullptr;
        const int64_t rankSize = rankCol ? static_cast<int64_t>(rankCol->size()) : 0;
        uint8_t* bitsOut = chunk.bits.data() + (i - chunkFrom);
        double* scoresOut = chunk.scores ? chunk.scores.get() + (i - chunkFrom) : nullptr;
        if (nDays > 0 && s.slot >= 0 && !s.readOnly && s.info->tradable) {
            const auto& member = memberOf_[i];
            const auto& d = s.raw.date;
            const size_t bars = d.size();
            const int64_t size = static_cast<int64_t>(col.size());
            size_t t = static_cast<size_t>(std::lower_bound(d.begin(), d.end(), days_.front()) - d.begin());
            size_t k = t < bars ? static_cast<size_t>(std::lower_bound(days_.begin(), days_.end(), d[t]) - days_.begin()) : nDays;
            size_t taken = nDays;
            // Bar t's scan byte (and score) into run day k's place.
            const uint8_t* const memberBars = member.empty() ? nullptr : member.data();
            const uint8_t* const colBits = col.data();
            auto put = [&](size_t t, size_t k) {
                uint8_t b = 0;
                if (!memberBars || memberBars[t]) {
                    const int64_t u = static_cast<int64_t>(t) - late;
                    b = u >= 0 && u < size ? colBits[static_cast<size_t>(u)] : unknown;
                }
                bitsOut[k * kRowChunk] = b;
                if (scoresOut) {
                    // Stored whatever the bits: the day loop reads only the scores it would read
                    // (see scoreRead), and a store every day costs less than a branch that follows
                    // the signals.
                    const int64_t u = static_cast<int64_t>(t) - rankLate_;
                    scoresOut[k * kRowChunk] = u >= 0 && u < rankSize ? rankValues[u] : kNaN;
                }
            };
            // Bars [t0, t1) on the run days from k0 on, one a day: what put writes, in loops that
            // split each column at the ends of what it holds rather than test every bar.
            auto putLined = [&](size_t t0, size_t t1, size_t k0) {
                const int64_t a = static_cast<int64_t>(t0), e = static_cast<int64_t>(t1);
                // Bars t with t - lateBy inside a column of n values: [lo, hi) within [a, e).
                auto inside = [&](int64_t lateBy, int64_t n) {
                    const int64_t lo = std::clamp(lateBy, a, e);
                    return std::pair{lo, std::clamp(lateBy + n, lo, e)};
                };
                uint8_t* const bitsTo = bitsOut + k0 * kRowChunk;
                {
                    const auto [lo, hi] = inside(late, size);
                    int64_t t = a;
                    for (; t < lo; ++t) bitsTo[static_cast<size_t>(t - a) * kRowChunk] = unknown;
                    for (; t < hi; ++t) bitsTo[static_cast<size_t>(t - a) * kRowChunk] = colBits[t - late];
                    for (; t < e; ++t) bitsTo[static_cast<size_t>(t - a) * kRowChunk] = unknown;
                    if (memberBars)
                        for (t = a; t < e; ++t)
                            if (!memberBars[t]) bitsTo[static_cast<size_t>(t - a) * kRowChunk] = 0;
                }
                if (scoresOut) {
                    double* const scoresTo = scoresOut + k0 * kRowChunk;
                    const auto [lo, hi] = inside(rankLate_, rankSize);
                    int64_t t = a;
                    for (; t < lo; ++t) scoresTo[static_cast<size_t>(t - a) * kRowChunk] = kNaN;
                    for (; t < hi; ++t) scoresTo[static_cast<size_t>(t - a) * kRowChunk] = rankValues[t - rankLate_];
                    for (; t < e; ++t) scoresTo[static_cast<size_t>(t - a) * kRowChunk] = kNaN;
                }
            };
            // Bars that fall on consecutive run days, one a day (most securities' do): each is read
            // on its day without a search. The day buckets, made of the same bars and run days,
            // know these lines already (bar t on run day k on), so the security's days aren't read
            // again here; a security off a line, or one without bars in the run, is placed below.
            if (k < nDays && !buckets_->lineFrom.empty() && buckets_->lineFrom[i] >= 0 && static_cast<size_t>(buckets_->lineFrom[i]) == k) {
                putLined(t, t + static_cast<size_t>(buckets_->lineBars[i]), k);
                k = nDays;  // done
            }
            for (; t < bars && k < nDays; ++t) {
                while (k < nDays && days_[k] < d[t]) ++k;
                if (k == nDays) break;
                if (days_[k] != d[t] || k == taken) continue;
                taken = k;
                put(t, k);
            }
        }
        std::vector<uint8_t>().swap(col);
        if (rankCol) *rankCol = NumberColumn{};
        // The filters' and entries' own flags went into the entry bits and nothing reads them
        // again but the line statistics: let go here, their room is the next group's, still in
        // the cache, instead of fresh memory kept to the run's end.
        if (!ctl_.lineStats)
            for (const auto* list : {&filters_, &enterLong_, &enterShort_})
                for (int o : *list) flags_[static_cast<size_t>(o)][i] = FlagColumn{};
    }
}

// The chunk's part of every day's row, written in place: a chunk of a row is a whole cache line of
// scores, stored without reading the line first.
void Simulator::flushScanRows(size_t chunkFrom, const ScanChunk& chunk) {
    const size_t nDays = days_.size();
    uint8_t* rows = scanRows_ + chunkFrom;
    const uint8_t* bits = chunk.bits.data();
    for (size_t k = 0; k < nDays; ++k) std::memcpy(rows + k * scanWidth_, bits + k * kRowChunk, kRowChunk);
    if (!chunk.scores) return;
    // Shared rows: the part is written by the first run to take it, and passed over by the rest.
    const size_t part = chunkFrom / kRowChunk;
    if (sharedScores_ && !sharedScores_->takePart(part)) return;
    double* scores = scoreRows_ + chunkFrom;
    const double* local = chunk.scores.get();
    static_assert(kRowChunk == 8, "a chunk's scores fill one cache line");
    for (size_t k = 0; k < nDays; ++k) {
        double* to = scores + k * scanWidth_;
        const double* from = local + k * kRowChunk;
#if defined(__SSE2__)
        for (size_t c = 0; c < kRowChunk; c += 2) _mm_stream_pd(to + c, _mm_loadu_pd(from + c));
#else
        std::memcpy(to, from, kRowChunk * sizeof(double));
#endif
    }
    if (sharedScores_) {
        flushedRows();  // the part's stores, made past the cache, before the word that they are made
        sharedScores_->partWritten(part);
    }
}

// Stores written past the cache are ordered before what the thread does next (its report, its end).
void Simulator::flushedRows() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

// Whether an entry rule holds on a member today, until one has: a run whose entry rules never
// hold warns that it made no trades for that reason.
void Simulator::noteSignals(int k) {
    if (signalled_) return;
    const auto& today = bucket(k);
    const uint8_t* todayBits = scanBits_.empty() ? nullptr : scanBits_.data() + buckets_->start[static_cast<size_t>(k)];
    if (scanRows_) {
        // A row's cell is 0 for every security without a bar that day (and for those the scan
        // passes over): the row alone, read in order, says whether a member signals, without
        // the day's bucket.
        const uint8_t* row = scanRow(k);
        for (size_t c = 0; c < scanWidth_; ++c) {
            const uint8_t bits = row[c];
            if ((bits & kPassBit) && (bits & (kLongBit | kShortBit))) {
                signalled_ = true;
                return;
            }
        }
        return;
    }
    for (size_t j = 0; j < today.size(); ++j) {
        const auto [si, bar] = today[j];
        const Sec& s = secs_[static_cast<size_t>(si)];
        if (!todayBits) {
            if (s.slot < 0 || s.readOnly) continue;
            const auto& member = memberOf_[static_cast<size_t>(si)];
            if (!member.empty() && !member[static_cast<size_t>(bar)]) continue;
        }
        const uint8_t bits = todayBits ? todayBits[j] : entryBitsAt(s);
        if ((bits & kPassBit) && (bits & (kLongBit | kShortBit))) {
            signalled_ = true;
            return;
        }
    }
}

// The scan's entry bits of every close at once, on the run's threads: the security's entry bits
// at its bar (read as entryBitsAt reads them), 0 where the scan passes it over (not evaluated, read
// for a ticker only, not tradable, or not a member on that bar). On one thread the extra pass
// costs about what it saves the scan, which reads each security's own bits through a small table
// instead.
void Simulator::buildScanBits() {
    scanBits_.clear();
    scanSecs_.clear();
    rankCols_.clear();
    if (intraday_ || entryBits_.empty()) return;
    if (scanRows_) {
        // The rows hold the bits; without score rows the rank scores are looked up in each
        // security's column.
        if (!scoreRows_ && rank_ >= 0 && !ev_ && flags_[static_cast<size_t>(rank_)].empty() && !numbers_[static_cast<size_t>(rank_)].empty()) {
            const auto& cols = numbers_[static_cast<size_t>(rank_)];
            rankCols_.assign(secs_.size(), {});
            for (size_t si = 0; si < secs_.size(); ++si) {
                const Sec& s = secs_[si];
                if (s.slot < 0 || s.readOnly || !s.info->tradable || static_cast<size_t>(s.slot) >= cols.size()) continue;
                const auto& col = cols[static_cast<size_t>(s.slot)];
                if (!col.empty()) rankCols_[si] = {col.data(), static_cast<int64_t>(col.size())};
            }
            rankLate_ = lateOf_[static_cast<size_t>(rank_)];
        }
        return;
    }
    std::vector<uint8_t> looked(secs_.size(), 0);
    for (size_t si = 0; si < secs_.size(); ++si) {
        const Sec& s = secs_[si];
        if (s.slot < 0 || s.readOnly) continue;
        if (static_cast<size_t>(s.slot) >= entryBits_.size()) return;  // its bits are read another way
        looked[si] = s.info->tradable ? 1 : 0;
    }
    const int64_t late = lateBarsOf(lang::Role::EnterLong, opts_.signalDelay);
    if (ctl_.threads <= 1) {
        scanSecs_.resize(secs_.size());
        for (size_t si = 0; si < secs_.size(); ++si) {
            if (!looked[si]) continue;
            ScanSec& c = scanSecs_[si];
            const auto& col = entryBits_[static_cast<size_t>(secs_[si].slot)];
            c.look = true;
            c.bits = col.data();
            c.bitsSize = static_cast<int64_t>(col.size());
            if (!memberOf_[si].empty()) c.member = memberOf_[si].data();
        }
        entryLate_ = late;
    } else {
        const uint8_t unknown = filters_.empty() ? kPassBit : 0;  // every output unknown
        scanBits_ = bytesByDay(*buckets_, static_cast<size_t>(std::max(1, ctl_.threads)), [&](int si, int32_t bar) -> uint8_t {
            const size_t i = static_cast<size_t>(si);
            if (!looked[i]) return 0;
            const auto& member = memberOf_[i];
            if (!member.empty() && !member[static_cast<size_t>(bar)]) return 0;
            const auto& col = entryBits_[static_cast<size_t>(secs_[i].slot)];
            const int64_t t = bar - late;
            return t >= 0 && static_cast<size_t>(t) < col.size() ? col[static_cast<size_t>(t)] : unknown;
        });
    }
    if (rank_ >= 0 && !ev_ && flags_[static_cast<size_t>(rank_)].empty() && !numbers_[static_cast<size_t>(rank_)].empty()) {
        const auto& cols = numbers_[static_cast<size_t>(rank_)];
        rankCols_.assign(secs_.size(), {});
        for (size_t si = 0; si < secs_.size(); ++si)
            if (looked[si] && static_cast<size_t>(secs_[si].slot) < cols.size() && !cols[static_cast<size_t>(secs_[si].slot)].empty()) {
                const auto& col = cols[static_cast<size_t>(secs_[si].slot)];
                rankCols_[si] = {col.data(), static_cast<int64_t>(col.size())};
            }
        rankLate_ = lateOf_[static_cast<size_t>(rank_)];
    }
}

}  // namespace qm::engine::sim::simulator
