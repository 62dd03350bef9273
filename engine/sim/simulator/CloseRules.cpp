// The script's rules at each close: exits of held positions, then the candidates, their ranking,
// slots, limits and sizes, and the draws of a check that changes the run's own rules.
#include "engine/sim/simulator/Simulator.h"

#include <array>
#include <bit>
#include <cstring>

#include "engine/sim/Rebalance.h"
#include "engine/stats/Sampling.h"

namespace qm::engine::sim::simulator {

// The script at the close: exits of held positions, then candidates, ranking, slots and sizing.
void Simulator::script(int k, DayNumber d) {
    using Size = lang::StrategySettings::Size;
    using K = lang::StrategySettings::Level::Kind;
    const bool last = k + 1 == static_cast<int>(days_.size());
    // A close the recorder asks about is gathered in full, even where nothing can be ordered.
    const bool seeing = opts_.recorder && opts_.recorder->wantsChoices(k, d);
    std::optional<core::ChoiceOutcome> dropAll;
    std::vector<CandidateSeen> seenDropped;
    auto seen = [&](int si, int dir, double score, core::ChoiceOutcome why) {
        const Sec& s = secs_[static_cast<size_t>(si)];
        return CandidateSeen{s.info->id, s.info->tickerAsOf(d), dir, score, std::nullopt, why, std::nullopt};
    };
    // Positions whose exit was ordered before this close and hasn't filled (no bar at its fill
    // moment, or the volume cap left part of it) are still held: they keep their slots. They are
    // noted in the walk that orders this close's exits.
    std::vector<int> heldExiting;
    auto stillHeld = [&](int si, const Position& p) {
        return !p.exiting || std::binary_search(heldExiting.begin(), heldExiting.end(), si);
    };
    // Exits: a position's exit signals, else its time limit, the least of those set for its side
    // ([0] shorts, [1] longs).
    int64_t barsLimit[2] = {INT64_MAX, INT64_MAX};
    for (const auto& limit : {set_.maxBars, set_.exitAfter})
        if (limit)
            for (int64_t& l : barsLimit) l = std::min(l, *limit);
    if (set_.exitAfterShort) barsLimit[0] = std::min(barsLimit[0], *set_.exitAfterShort);
    if (set_.exitAfterLong) barsLimit[1] = std::min(barsLimit[1], *set_.exitAfterLong);
    for (auto [list, reads] : {std::pair{&exitAny_, &exitReads_[0]}, {&exitLong_, &exitReads_[1]}, {&exitShort_, &exitReads_[2]}}) {
        reads->clear();
        for (int o : *list) {
            const bool asFlags = !ev_ && lateOf_[static_cast<size_t>(o)] == 0 && !flags_[static_cast<size_t>(o)].empty();
            reads->push_back({o, asFlags ? &flags_[static_cast<size_t>(o)] : nullptr});
        }
    }
    // Whether any of the outputs signals for the position on today's bar, as signalAt reads each.
    auto signals = [&](const std::vector<ExitRead>& reads, const Sec& s, int32_t today, const Position& p)
                       __attribute__((always_inline)) {
        bool signal = false;
        for (const ExitRead& r : reads) {
            if (!r.flags) {
                signal |= signalAt(r.out, s, p.barsHeld);
                continue;
            }
            if (s.slot < 0) continue;
            const FlagColumn& c = (*r.flags)[static_cast<size_t>(s.slot)];
            const size_t bar = static_cast<size_t>(today);
            signal |= bar < c.size() && c[bar] != 0 && c[bar] != 2;  // 2: unknown
        }
        return signal;
    };
    for (auto& [si, p] : pos_) {
        if (p.exiting) {
            heldExiting.push_back(si);
            continue;
        }
        const Sec& s = secs_[static_cast<size_t>(si)];
        const int32_t today = todayOf(s);
        if (today < 0) continue;
        bool signal = signals(exitReads_[0], s, today, p);
        signal |= signals(exitReads_[p.dir > 0 ? 1 : 2], s, today, p);
        if (signal) exitOrderFor(p, k, d, core::FillReason::exitSignal);
        else if (p.barsHeld >= barsLimit[p.dir > 0 ? 1 : 0]) exitOrderFor(p, k, d, core::FillReason::timeExit);
    }
    // Condition scale-outs and adds of held positions that are not exiting.
    if (!last && (!set_.scaleOuts.empty() || (!set_.adds.empty() && !sellingToRebalance_))) {
        const int64_t eqNow = sizingEquity();
        for (auto& [si, p] : pos_) {
            const Sec& s = secs_[static_cast<size_t>(si)];
            if (p.exiting || todayOf(s) < 0) continue;
            bool sold = false;
            for (const auto& so : set_.scaleOuts) {
                if (so.at || so.condition < 0 || p.scaleOuts >= set_.maxScaleOuts) continue;
                if (!simTrue(outputAt(so.condition, s, p.barsHeld))) continue;
                if (p.scaleBase == 0) p.scaleBase = p.qty;
                const int64_t q = scaleQty(p, so.share);
                if (q <= 0) continue;
                ++p.scaleOuts;
                Order o;
                o.sec = si;
                o.side = p.dir > 0 ? core::Side::sell : core::Side::cover;
                o.qty = q;
                o.reason = core::FillReason::scaleOut;
                queueMarketOrder(o, k, d);
                if (q == p.qty) p.exiting = true;
                sold = true;
                break;
            }
            if (sold || p.exiting || sellingToRebalance_) continue;
            const int side = p.dir > 0 ? 1 : 2;
            for (const auto& a : set_.adds) {
                if ((a.side != 0 && a.side != side) || a.condition < 0 || p.adds >= set_.maxAdds) continue;
                if (!simTrue(outputAt(a.condition, s, p.barsHeld))) continue;
                const int64_t ref = s.raw.close[static_cast<size_t>(todayOf(s))];
                double units = sizeUnits(a.kind.value_or(set_.size), a.kind ? a.amount : set_.sizeAmount, s, ref, eqNow, p.stopDist);
                // `max position` applies to the enlarged position.
                const double heldUnits = static_cast<double>(p.qty) / static_cast<double>(pow10(s.decimals));
                const double refUnits = static_cast<double>(ref) / 1e6 * (static_cast<double>(s.pointValue) / 1e6);
                const double eqUnits = static_cast<double>(eqNow) / 1e6;
                if (set_.maxPositionPct) units = std::min(units, eqUnits * *set_.maxPositionPct / refUnits - heldUnits);
                if (set_.maxPositionMoney) units = std::min(units, *set_.maxPositionMoney * opts_.sizeScale / refUnits - heldUnits);
                if (!(units > 0) || !std::isfinite(units)) continue;
                const int64_t unit = p.dir < 0 ? pow10(s.decimals) : 1;
                const int64_t q = static_cast<int64_t>(std::floor(units * static_cast<double>(pow10(s.decimals)) / static_cast<double>(unit) + 1e-9)) * unit;
                if (q <= 0) continue;
                ++p.adds;
                if (ctl_.lineStats) {
                    auto& v = signalsOf_[a.condition];
                    if (v.empty()) v.assign(days_.size(), 0);
                    ++v[static_cast<size_t>(k)];
                }
                Order o;
                o.sec = si;
                o.dir = p.dir;
                o.add = true;
                o.entry = false;
                o.side = p.dir > 0 ? core::Side::buy : core::Side::short_;
                o.qty = q;
                o.reason = core::FillReason::add;
                queueMarketOrder(o, k, d);
                break;
            }
        }
    }
    noteSignals(k);
    // Orders made at the last close would fill after the run; they are made only when asked for,
    // as the next session's orders, and stay pending. A recorded last close still looks at its
    // candidates.
    if (last && !seeing && !opts_.entriesAtLastClose) return;
    // The held values at this close, worked out once: the sizing equity and the exposure limits
    // below both read them, and nothing between the two moves a position or a mark.
    std::optional<HeldValues> heldNow;
    auto heldAtClose = [&]() -> const HeldValues& {
        if (!heldNow) {
            const HeldValues* marked = heldSinceMarks(d);
            heldNow = marked ? *marked : heldValues();
            heldAtScript_ = {d, out_.fills.size(), out_.events.size(), pos_.size(), *heldNow};
        }
        return *heldNow;
    };
    int64_t eq;
    if (last && opts_.entriesAtLastClose && opts_.lastCloseEquity) {
        eq = *opts_.lastCloseEquity;
    } else if (!shared_) {
        const HeldValues& h = heldAtClose();
        eq = cash_ + shortProceeds_ + h.longValue + h.shortValue;  // equity()
    } else {
        eq = sizingEquity();
    }
    // A rebalancing script enters only on its rebalance days, and then re-decides every holding.
    const bool rebal = set_.rebalance.has_value();
    if (rebal && rebalanceDay_.empty())
        rebalanceDay_ = intraday_ ? onLastSteps(steps_, sessionDays_,
                                                rebalanceDays(sessionDays_, set_.rebalance->every, set_.rebalance->days))
                                  : rebalanceDays(days_, set_.rebalance->every, set_.rebalance->days);
    const bool rebalancing = rebal && rebalanceDay_[static_cast<size_t>(k)];
    if (eq <= 0 || (shared_ && !accountHasRoom())) {
        if (!seeing) return;
        dropAll = core::ChoiceOutcome::noEquity;
    }
    // A sleeve selling to rebalance buys nothing; a rebalance of its own still makes its sales.
    if (sellingToRebalance_ && !rebalancing) {
        if (!seeing) return;
        if (!dropAll) dropAll = core::ChoiceOutcome::sleeveTrims;
    }
    // Under `flat at close` an entry that would fill at a close would be sold at that same close.
    if (set_.flatAtClose && fill_ != core::FillTiming::nextOpen) {
        warn("UNTRADABLE", std::nullopt, std::nullopt,
             "with `flat at close`, entries that fill at a close are not placed: use `fill next_open`");
        if (!seeing) return;
        if (!dropAll) dropAll = core::ChoiceOutcome::untradable;
    }
    if (rebal && !rebalancing) {
        if (!seeing) return;
        if (!dropAll) dropAll = core::ChoiceOutcome::notRebalanceDay;
    }
    // Free slots: positions held after this close's exits and entries already ordered count. A
    // rebalance day re-decides every holding, so there all slots are free; on other days a
    // rebalancing script's holdings take theirs.
    int64_t free = std::numeric_limits<int64_t>::max();
    if (maxPositions_ >= 0) {
        int64_t heldOn = 0;
        for (const auto& [si, p] : pos_) heldOn += !rebalancing && stillHeld(si, p) ? 1 : 0;
        for (const auto& o : openOrders_) heldOn += o.entry && o.qty > 0 ? 1 : 0;
        for (const auto& o : closeOrders_) heldOn += o.entry && o.qty > 0 ? 1 : 0;
        heldOn += static_cast<int64_t>(barEntries_.size());
        free = std::max<int64_t>(0, maxPositions_ - heldOn);
        // No slot to fill: only a script without `rank by` needs the candidates, for its warning.
        if (free == 0 && !rebal && !ctl_.lineStats && !seeing && (rank_ >= 0 || warnedCodes_.count("NO_RANK"))) return;
    }
    auto emitSeen = [&](std::vector<CandidateSeen> ranked, std::optional<int64_t> rankedCount) {
        CloseSeen cs;
        cs.dayIndex = k;
        cs.day = d;
        cs.last = last;
        if (maxPositions_ >= 0) cs.freeSlots = free;
        cs.ranked = rankedCount;
        cs.candidates = std::move(ranked);
        for (auto& c : seenDropped) cs.candidates.push_back(std::move(c));
        opts_.recorder->choices(std::move(cs));
    };
    // Candidates among today's members.
    using Cand = ScanCand;
    const auto& today = bucket(k);
    // The scan looks at each security once at most, of today's or (by the row) of the run's: its
    // candidates go to room for all of them, without a check for room at each.
    if (const size_t room = std::max(today.size(), secs_.size()); scanFoundRoom_ < room) {
        scanFound_ = std::make_unique_for_overwrite<Cand[]>(room);
        scanFoundRoom_ = room;
    }
    Cand* const found = scanFound_.get();
    size_t nFound = 0;
    const uint8_t* todayBits = scanBits_.empty() ? nullptr : scanBits_.data() + buckets_->start[static_cast<size_t>(k)];
    auto heldNext = pos_.begin();  // today's securities come in security order, as the positions
    constexpr size_t kAhead = 8;  // how far ahead the scores are fetched
    const uint8_t* todayRow = scanRows_ ? scanRow(k) : nullptr;  // by sec
    const double* todayScores = scoreRows_ ? scoreRows_ + static_cast<size_t>(k) * scanWidth_ : nullptr;  // by sec
    const bool fetching = (todayBits || todayRow) && !rankCols_.empty();
    // Reading each security's own bits: today's are gathered first, with the rank scores, in loops
    // whose reads don't wait on one another.
    const uint8_t* ownBits = nullptr;
    const double* ownScores = nullptr;
    if (!todayBits && !scanSecs_.empty()) {
        gatherScan(today);
        ownBits = scanDayBits_.data();
        if (!rankCols_.empty()) ownScores = scanDayScores_.data();
    }
    // A security of today's past its entry bits: whether it signals once misses are drawn, its
    // score, and whether it's entered on both sides, claimed elsewhere, held, or can't be sold
    // short; otherwise it becomes a candidate. Made part of both scan loops rather than called
    // for each security that signals, so that what it reads of the run stays put across a scan.
    using HeldAt = decltype(pos_.begin());
    auto consider = [&](int si, int32_t bar, size_t j, bool lng, bool sht, HeldAt held) __attribute__((always_inline)) {
        const Sec& s = secs_[static_cast<size_t>(si)];
        if (!lng && !sht) return;
        if (opts_.missOneIn > 0 && optionDraw(d, s, 2) * static_cast<double>(opts_.missOneIn) < 1) return;
        double score = 0;
        if (rank_ >= 0) {
            score = todayScores ? todayScores[si] : ownScores ? ownScores[j] : rankScoreAt(s, bar);
            if (!simKnown(score)) return;
        }
        if (lng && sht) {  // both sides: neither is taken
            if (seeing)
                for (int side : {1, -1}) seenDropped.push_back(seen(si, side, score, core::ChoiceOutcome::bothSides));
            return;
        }
        // Held or ordered by another strategy of a shared account.
        if (shared_ && shared_->claimedElsewhere(this, s.store)) {
            if (seeing) seenDropped.push_back(seen(si, lng ? 1 : -1, score, core::ChoiceOutcome::claimed));
            return;
        }
        // Held (on either side) or exiting; a rebalance ranks the holdings it may keep.
        if (auto h = held; h != pos_.end() && !(rebal && !h->second.exiting && h->second.dir == (lng ? 1 : -1))) {
            if (seeing)
                seenDropped.push_back(seen(si, lng ? 1 : -1, score,
                                           h->second.exiting                   ? core::ChoiceOutcome::exiting
                                           : h->second.dir == (lng ? 1 : -1) ? core::ChoiceOutcome::held
                                                                              : core::ChoiceOutcome::otherSide));
            return;
        }
        // Taken over or spun off: it no longer trades.
        if (s.endsOn && d >= *s.endsOn) {
            if (seeing) seenDropped.push_back(seen(si, lng ? 1 : -1, score, core::ChoiceOutcome::untradable));
            return;
        }
        if (sht && s.coin) {
            warn("COIN_SHORT", d, s.info->id.rawValue, "coins aren’t sold short, so the short signals of " + s.info->tickerAsOf(d) + " are left out");
            if (seeing) seenDropped.push_back(seen(si, -1, score, core::ChoiceOutcome::coinShort));
            return;
        }
        if (sht) {
            // A cash account sells nothing short, futures included; nor can anyone sell a
            // hard-to-borrow stock short.
            bool shortable = regT_;
            if (shortable && rs_.borrow && rs_.borrow->isSeries() && rs_.borrow->htb()) {
                auto v = seriesAsOf(s.htb, d);
                if (v && *v != 0) shortable = false;
            }
            if (!shortable) {
                if (seeing) seenDropped.push_back(seen(si, -1, score, core::ChoiceOutcome::untradable));
                return;
            }
        }
        Cand& c = found[nFound++];  // written in place, field by field
        c.sec = si;
        c.dir = lng ? 1 : -1;
        c.score = lng ? score : -score;
    };
    if (todayRow && !opts_.randomEntries && (rank_ < 0 || todayScores)) {
        // The row holds a byte per sec, 0 for those without a bar today or passed over: in one
        // sweep over it, eight bytes at a time, the eligible are counted (less those held, below)
        // and the secs that signal listed, a bit per sec and its place found from the lowest bit
        // set. Then only the secs that signal are looked at, in security order as the bucket has them.
        const size_t width = secs_.size();
        constexpr uint8_t kLong = kPassBit | kLongKnownBit, kShort = kPassBit | kShortKnownBit;
        int64_t eligibleLong = 0, eligibleShort = 0;
        scanPicks_.resize(width + 1);
        uint32_t* picks = scanPicks_.data();
        size_t picked = 0;
        static_assert(kPassBit == 1 && kLongBit == 2 && kShortBit == 4 && kLongKnownBit == 8 && kShortKnownBit == 16 &&
                      std::endian::native == std::endian::little);
        constexpr uint64_t kLowBits = 0x0101010101010101ull;  // bit 0 of each byte
        // The sum of eight bytes of 0 or 1.
        auto ones = [](uint64_t lowBits) { return static_cast<int64_t>((lowBits * kLowBits) >> 56); };
        // A long signal of a close nobody watches, in a run of its own that draws no misses, passes
        // the same checks as in consider() in a few steps (below). Without a rebalance such a close
        // passes over every security it holds, whichever side signals, as consider() would: those
        // are left out of the picks, eight securities' held bits spread over the row's bytes at once.
        const bool plainLongs = !seeing && !shared_ && opts_.missOneIn <= 0;
        const bool passHeld = plainLongs && !rebal;
        static constexpr std::array<uint64_t, 256> kHeldBytes = [] {
            std::array<uint64_t, 256> t{};
            for (size_t b = 0; b < 256; ++b)
                for (size_t j = 0; j < 8; ++j)
                    if (b >> j & 1) t[b] |= uint64_t{1} << (8 * j);
            return t;
        }();
        size_t i = 0;
        for (; i + 8 <= width; i += 8) {
            uint64_t row;
            std::memcpy(&row, todayRow + i, sizeof row);
            eligibleLong += ones(row >> 3 & row & kLowBits);
            eligibleShort += ones(row >> 4 & row & kLowBits);
            uint64_t signals = (row >> 1 | row >> 2) & row & kLowBits;
            if (passHeld) signals &= ~kHeldBytes[pos_.heldBits(i / 64) >> (i % 64) & 0xFF];
            for (; signals != 0; signals &= signals - 1)
                picks[picked++] = static_cast<uint32_t>(i + static_cast<size_t>(std::countr_zero(signals)) / 8);
        }
        for (; i < width; ++i) {
            const uint8_t bits = todayRow[i];
            eligibleLong += (bits & kLong) == kLong ? 1 : 0;
            eligibleShort += (bits & kShort) == kShort ? 1 : 0;
            const bool passed = passHeld && (pos_.heldBits(i / 64) >> (i % 64) & 1);
            picks[picked] = static_cast<uint32_t>(i);
            picked += static_cast<size_t>((bits & kPassBit) != 0) & static_cast<size_t>((bits & (kLongBit | kShortBit)) != 0) &
                      static_cast<size_t>(!passed);
        }
        pos_.forEachHeldSec([&](int si) {
            eligibleLong -= (todayRow[si] & kLong) == kLong ? 1 : 0;
            eligibleShort -= (todayRow[si] & kShort) == kShort ? 1 : 0;
        });
        out_.eligibleLong += eligibleLong;
        out_.eligibleShort += eligibleShort;
        // Those checks: its score known, not held (or kept by a rebalance), still traded. The run's
        // settings are read once, not again for each security.
        const bool ranked = rank_ >= 0;
        const Sec* const secs = secs_.data();
        // What those checks read of a security besides its score, in small tables rather than
        // its Sec: whether it is held (a bit of the book's), and the day it stops being bought.
        if (endsOnDays_.size() != secs_.size()) {
            endsOnDays_.resize(secs_.size());
            for (size_t s = 0; s < secs_.size(); ++s) endsOnDays_[s] = secs_[s].endsOn.value_or(INT32_MAX);
        }
        const DayNumber* const endsOn = endsOnDays_.data();
        for (size_t j = 0; j < picked; ++j) {
            const size_t i = picks[j];
            const uint8_t bits = todayRow[i];
            const int si = static_cast<int>(i);
            const bool isHeld = pos_.heldBits(i / 64) >> (i % 64) & 1;
            if (plainLongs && (bits & (kLongBit | kShortBit)) == kLongBit) {
                // Held, and no rebalance to keep it: passed over whatever its score.
                if (isHeld && !rebal) continue;
                const double score = ranked ? todayScores[i] : 0;
                if (!simKnown(score)) continue;
                if (isHeld) {
                    const Position& p = pos_.find(si)->second;
                    if (!(rebal && !p.exiting && p.dir == 1)) continue;
                }
                if (d >= endsOn[i]) continue;
                Cand& c = found[nFound++];
                c.sec = si;
                c.dir = 1;
                c.score = score;
                continue;
            }
            consider(si, todayOf(secs[i]), 0, bits & kLongBit, bits & kShortBit, isHeld ? pos_.find(si) : pos_.end());
        }
    } else {
        for (size_t j = 0; j < today.size(); ++j) {
            if (fetching && j + kAhead < today.size()) {
                const auto& ahead = today[j + kAhead];
                fetchRankAhead(ahead, todayRow ? todayRow[ahead.first] : todayBits[j + kAhead]);
            }
            const auto [si, bar] = today[j];
            uint8_t bits;
            if (todayRow) {
                bits = todayRow[si];
            } else if (todayBits) {
                bits = todayBits[j];
            } else if (ownBits) {
                bits = ownBits[j];
            } else {
                const Sec& s = secs_[static_cast<size_t>(si)];
                if (s.slot < 0 || s.readOnly) continue;
                const auto& member = memberOf_[static_cast<size_t>(si)];
                if (!member.empty() && !member[static_cast<size_t>(bar)]) continue;
                if (!s.info->tradable) continue;
                bits = entryBitsAt(s);
            }
            if (!(bits & kPassBit)) continue;
            const Sec& s = secs_[static_cast<size_t>(si)];
            bool lng = bits & kLongBit, sht = bits & kShortBit;
            while (heldNext != pos_.end() && heldNext->first < si) ++heldNext;
            const auto held = heldNext != pos_.end() && heldNext->first == si ? heldNext : pos_.end();
            if (held == pos_.end()) {
                const bool eligibleLong = bits & kLongKnownBit, eligibleShort = bits & kShortKnownBit;
                out_.eligibleLong += eligibleLong ? 1 : 0;
                out_.eligibleShort += eligibleShort ? 1 : 0;
                if (opts_.randomEntries) {
                    lng = eligibleLong && optionDraw(d, s, 1) < opts_.longRate;
                    sht = eligibleShort && optionDraw(d, s, -1) < opts_.shortRate;
                }
            }
            consider(si, bar, j, lng, sht, held);
        }
    }
    std::span<Cand> cands(found, nFound);
    if (ctl_.lineStats) {
        if (crowded_.empty()) crowded_.assign(days_.size(), 0);
        crowded_[static_cast<size_t>(k)] = static_cast<int64_t>(cands.size()) > free ? 1 : 0;
        for (const auto& c : cands)
            for (int o : (c.dir > 0 ? enterLong_ : enterShort_))
                if (simTrue(outputAt(o, secs_[static_cast<size_t>(c.sec)], 0))) {
                    auto& v = signalsOf_[o];
                    if (v.empty()) v.assign(days_.size(), 0);
                    ++v[static_cast<size_t>(k)];
                }
    }
    if (seeing && dropAll) {
        for (const auto& c : cands)
            seenDropped.push_back(seen(c.sec, c.dir, rank_ >= 0 ? (c.dir > 0 ? c.score : -c.score) : 0.0, *dropAll));
        emitSeen({}, std::nullopt);
        return;
    }
    if (cands.empty() && !rebal) {
        if (seeing) emitSeen({}, 0);
        return;
    }
    if (static_cast<int64_t>(cands.size()) > free && rank_ < 0)
        warn("NO_RANK", std::nullopt, std::nullopt,
             "on some days more securities signal than there are free slots, and the script has no `rank by`: they are taken in security id order");
    // Best first, ties by id: a total order, so the ranking is the same however it is sorted.
    auto better = [&](const Cand& a, const Cand& b) {
        if (a.score != b.score) return a.score > b.score;
        return secs_[static_cast<size_t>(a.sec)].info->id.rawValue < secs_[static_cast<size_t>(b.sec)].info->id.rawValue;
    };
    // Only the best few can take the free slots; a few more stand by for those sized to nothing.
    const size_t wanted = rebal || seeing || free >= static_cast<int64_t>(cands.size()) ? cands.size()
                                                                     : std::min(cands.size(), static_cast<size_t>(free) * 2 + 8);
    std::partial_sort(cands.begin(), cands.begin() + static_cast<std::ptrdiff_t>(wanted), cands.end(), better);
    bool sortedAll = wanted == cands.size();
    if (rebal && set_.rebalance->keep) {
        std::vector<bool> held(cands.size());
        for (size_t i = 0; i < cands.size(); ++i) held[i] = pos_.count(cands[i].sec) > 0;
        std::vector<Cand> ordered;
        for (size_t i : rebalanceOrder(held, set_.rebalance->keep)) ordered.push_back(cands[i]);
        scanCands_ = std::move(ordered);
        cands = scanCands_;
    }
    // What became of each ranked candidate; those the loop never reaches found no free slot.
    std::vector<CandidateSeen> seenRanked;
    if (seeing)
        for (size_t i = 0; i < cands.size(); ++i) {
            const Cand& c = cands[i];
            seenRanked.push_back(seen(c.sec, c.dir, rank_ >= 0 ? (c.dir > 0 ? c.score : -c.score) : 0.0, core::ChoiceOutcome::noSlot));
            seenRanked.back().position = static_cast<int64_t>(i) + 1;
        }
    auto mark = [&](size_t ci, core::ChoiceOutcome why, std::optional<size_t> row = std::nullopt) {
        if (!seeing) return;
        seenRanked[ci].outcome = why;
        seenRanked[ci].orderRow = row;
    };
    // Positions per sector or industry, held or ordered (a rebalance counts its target list only).
    const bool grouped = set_.maxPositionsPerGroup && !set_.positionsGroup.empty();
    std::map<std::string, int64_t> groupCount;
    if (grouped && !rebal) {
        for (const auto& [si, p] : pos_)
            if (stillHeld(si, p)) ++groupCount[groupOf(secs_[static_cast<size_t>(si)])];
        for (const auto* list : {&openOrders_, &closeOrders_, &barEntries_})
            for (const auto& o : *list)
                if (o.entry && o.qty > 0) ++groupCount[groupOf(secs_[static_cast<size_t>(o.sec)])];
    }
    std::set<int> targets;
    // Exposure already held or ordered, for the limits (a rebalance sizes its whole target list).
    int64_t longNow = 0, shortNow = 0;
    if (!rebal) {
        const HeldValues& held = heldAtClose();
        longNow = held.longValue + held.futuresLong + held.forexLong;
        shortNow = -held.shortValue - held.futuresShort - held.forexShort;
    }
    const auto limits = rs_.exposure.value_or(core::ExposureLimits{});
    auto limitOf = [&](const std::optional<core::Ppm>& l) -> int64_t {
        return l ? static_cast<int64_t>(static_cast<__int128>(eq) * l->value / kMicros) : std::numeric_limits<int64_t>::max();
    };
    const double eqUnits = static_cast<double>(eq) / 1e6;
    int64_t taken = 0;
    // The closes the loop below reads of its first candidates, fetched side by side ahead of it:
    // the loop reads them one at a time, each where its security's columns lie in the store.
    for (size_t ci = 0, ahead = std::min<size_t>(wanted, 64); ci < ahead; ++ci) {
        const Sec& s = secs_[static_cast<size_t>(cands[ci].sec)];
        if (const int32_t t = todayOf(s); t >= 0) __builtin_prefetch(s.raw.close.data() + t);
    }
    for (size_t ci = 0; ci < cands.size(); ++ci) {
        if (taken >= free) break;
        if (ci == wanted && !sortedAll) {
            std::sort(cands.begin() + static_cast<std::ptrdiff_t>(ci), cands.end(), better);
            sortedAll = true;
        }
        const Cand& c = cands[ci];
        const Sec& s = secs_[static_cast<size_t>(c.sec)];
        const size_t b = static_cast<size_t>(todayOf(s));
        if (grouped && groupCount[groupOf(s)] >= *set_.maxPositionsPerGroup) continue;  // its group is full
        // The reference price: the close for market entries, the order's price for limit and stop.
        const std::string& entryKind = c.dir > 0 ? set_.entryLong : set_.entryShort;
        int64_t ref = s.raw.close[b];
        if (entryKind != "market") {
            const double lv = outputAt(c.dir > 0 ? set_.entryLongPrice : set_.entryShortPrice, s, 0);
            if (!simKnown(lv) || lv <= 0) {  // no limit or stop price
                mark(ci, core::ChoiceOutcome::noPrice);
                continue;
            }
            ref = std::llround(lv * 1e6);
        }
        if (ref <= 0) {
            mark(ci, core::ChoiceOutcome::untradable);
            continue;
        }
        if (!s.fx.known) {
            warn("NO_RATE", d, s.info->id.rawValue,
                 "the data has no rate from " + s.currency + " to " + runCurrency_ + " yet, so " + s.info->tickerAsOf(d) + " isn’t bought");
            mark(ci, core::ChoiceOutcome::noRate);
            continue;
        }
        const double fxUnits = s.fx.asDouble();
        const double refUnits = static_cast<double>(ref) / 1e6 * (static_cast<double>(s.pointValue) / 1e6) * fxUnits;
        // Stop and target distances fixed at the signal close.
        double stopDist = kNaN, targetDist = kNaN;
        if (set_.stop.kind == K::Distance) {
            double v = outputAt(set_.stop.output, s, 0);
            if (simKnown(v)) stopDist = v * 1e6;
        }
        if (set_.target.kind == K::Distance) {
            double v = outputAt(set_.target.output, s, 0);
            if (simKnown(v)) targetDist = v * 1e6;
        }
        double units = 0;  // quantity in units (shares)
        switch (set_.size) {
        case Size::EqualWeight: units = eqUnits / static_cast<double>(std::max<int64_t>(1, maxPositions_)) / refUnits; break;
        case Size::Percent: units = eqUnits * set_.sizeAmount / refUnits; break;
        case Size::Money: units = set_.sizeAmount * opts_.sizeScale / refUnits; break;
        case Size::Shares: units = set_.sizeAmount * opts_.sizeScale; break;
        case Size::Risk:
        case Size::RiskPerStop: {
            double dist = kNaN;
            if (set_.size == Size::Risk) dist = outputAt(set_.riskDistance, s, 0);
            else if (set_.stop.kind == K::Percent) dist = static_cast<double>(ref) / 1e6 * set_.stop.pct;
            else if (set_.stop.kind == K::Distance) dist = stopDist / 1e6;
            else if (set_.stop.kind == K::At) {
                double lv = outputAt(set_.stop.output, s, 0);
                dist = simKnown(lv) ? std::abs(static_cast<double>(ref) / 1e6 - lv) : kNaN;
            }
            if (!simKnown(dist) || dist <= 0) {  // no distance to size by
                mark(ci, core::ChoiceOutcome::badATR);
                continue;
            }
            units = eqUnits * set_.sizeAmount / (dist * static_cast<double>(s.pointValue) / 1e6 * fxUnits);
            break;
        }
        }
        if (set_.maxPositionPct) units = std::min(units, eqUnits * *set_.maxPositionPct / refUnits);
        if (set_.maxPositionMoney) units = std::min(units, *set_.maxPositionMoney * opts_.sizeScale / refUnits);
        if (!(units > 0) || !std::isfinite(units)) {
            mark(ci, core::ChoiceOutcome::sizedZero);
            continue;
        }
        const int64_t unitSteps = c.dir < 0 ? pow10(s.decimals) : 1;
        int64_t qty = static_cast<int64_t>(std::floor(units * static_cast<double>(pow10(s.decimals)) + 1e-9));
        qty = qty / unitSteps * unitSteps;
        // The run's exposure limits.
        int64_t value = valueOf(s, qty, ref);
        int64_t room = std::numeric_limits<int64_t>::max();
        if (c.dir > 0) room = std::min(room, limitOf(limits.longLimit) - longNow);
        else room = std::min(room, limitOf(limits.shortLimit) - shortNow);
        room = std::min(room, limitOf(limits.gross) - longNow - shortNow);
        if (limits.net) room = std::min(room, c.dir > 0 ? limitOf(limits.net) - (longNow - shortNow) : limitOf(limits.net) + (longNow - shortNow));
        if (value > room) {
            const int64_t oneUnit = valueOf(s, unitSteps, ref);
            qty = room > 0 && oneUnit > 0 ? room / oneUnit * unitSteps : 0;
            value = valueOf(s, qty, ref);
        }
        if (qty <= 0) {  // sized to zero
            mark(ci, core::ChoiceOutcome::sizedZero);
            continue;
        }
        if (c.dir > 0) longNow += value;
        else shortNow += value;
        if (grouped) ++groupCount[groupOf(s)];
        if (rebal && pos_.count(c.sec)) {
            if (sellingToRebalance_ && resizeOf(pos_.at(c.sec).qty, qty, set_.rebalance->band) == Resize::up) {
                mark(ci, core::ChoiceOutcome::sleeveTrims);  // kept as it is: nothing is bought
                targets.insert(c.sec);
                ++taken;
                continue;
            }
            if (seeing) {
                const Resize r = resizeOf(pos_.at(c.sec).qty, qty, set_.rebalance->band);
                mark(ci, r == Resize::kept ? core::ChoiceOutcome::kept
                         : r == Resize::up ? core::ChoiceOutcome::toppedUp
                                           : core::ChoiceOutcome::reduced,
                     r == Resize::kept || last ? std::nullopt : std::optional<size_t>(out_.orders.size()));
            }
            if (!last || opts_.entriesAtLastClose) resizeHeld(pos_.at(c.sec), qty, k, d);
            targets.insert(c.sec);
            ++taken;
            continue;
        }
        if (sellingToRebalance_) {  // a new name of the target list waits for the sleeve's cash to move
            mark(ci, core::ChoiceOutcome::sleeveTrims);
            ++taken;
            continue;
        }
        if (last && !opts_.entriesAtLastClose) {  // a recorded last close: nothing is ordered after the run
            mark(ci, core::ChoiceOutcome::ordered);
            ++taken;
            continue;
        }
        Order o;
        o.sec = c.sec;
        o.dir = c.dir;
        o.entry = true;
        o.side = c.dir > 0 ? core::Side::buy : core::Side::short_;
        o.qty = qty;
        o.reason = core::FillReason::entrySignal;
        o.stopDist = stopDist;
        o.targetDist = targetDist;
        if (entryKind != "market") {
            o.kind = entryKind == "limit" ? core::OrderKind::limit : core::OrderKind::stop;
            o.level = ref;
            o.due = k + 1;
            o.row = addOrder(d, dayAt(k + 1), c.sec, o.side, o.kind, qty, o.reason, core::OrderStatus::pending,
                             o.kind == core::OrderKind::limit ? std::optional<int64_t>(ref) : std::nullopt,
                             o.kind == core::OrderKind::stop ? std::optional<int64_t>(ref) : std::nullopt);
            o.seq = out_.orders[o.row].seq;
            barEntries_.push_back(o);
            mark(ci, core::ChoiceOutcome::ordered, o.row);
            ++taken;
            continue;
        }
        queueMarketOrder(o, k, d);
        mark(ci, core::ChoiceOutcome::ordered, o.row);
        ++taken;
    }
    if (rebal && (!last || opts_.entriesAtLastClose)) sellOutsideTargets(targets, k, d);
    if (seeing) emitSeen(std::move(seenRanked), static_cast<int64_t>(cands.size()));
}

// The units a size rule buys at a close.
double Simulator::sizeUnits(lang::StrategySettings::Size kind, double amount, const Sec& s, int64_t ref, int64_t eq,
                            double stopDist) const {
    using Size = lang::StrategySettings::Size;
    using K = lang::StrategySettings::Level::Kind;
    const double eqUnits = static_cast<double>(eq) / 1e6;
    const double fxUnits = s.fx.asDouble();
    const double refUnits = static_cast<double>(ref) / 1e6 * (static_cast<double>(s.pointValue) / 1e6) * fxUnits;
    if (refUnits <= 0) return 0;
    switch (kind) {
    case Size::EqualWeight: return eqUnits / static_cast<double>(std::max<int64_t>(1, maxPositions_)) / refUnits;
    case Size::Percent: return eqUnits * amount / refUnits;
    case Size::Money: return amount * opts_.sizeScale / refUnits;
    case Size::Shares: return amount * opts_.sizeScale;
    case Size::Risk:
    case Size::RiskPerStop: {
        double dist = kNaN;
        if (kind == Size::Risk) dist = outputAt(set_.riskDistance, s, 0);
        else if (set_.stop.kind == K::Percent) dist = static_cast<double>(ref) / 1e6 * set_.stop.pct;
        else if (set_.stop.kind == K::Distance) dist = stopDist / 1e6;
        else if (set_.stop.kind == K::At) {
            double lv = outputAt(set_.stop.output, s, 0);
            dist = simKnown(lv) ? std::abs(static_cast<double>(ref) / 1e6 - lv) : kNaN;
        }
        if (!simKnown(dist) || dist <= 0) return 0;
        return eqUnits * amount / (dist * static_cast<double>(s.pointValue) / 1e6 * fxUnits);
    }
    }
    return 0;
}

double Simulator::optionDraw(DayNumber d, const Sec& s, int side) const {
    const auto mix = stats::splitmix64Mix;
    uint64_t h = mix(opts_.seed);
    h = mix(h ^ static_cast<uint64_t>(static_cast<int64_t>(d)));
    if (stepMinute_ >= 0) h = mix(h ^ static_cast<uint64_t>(stepMinute_));  // intraday: each bar draws anew
    h = mix(h ^ static_cast<uint64_t>(s.info->id.rawValue));
    h = mix(h ^ static_cast<uint64_t>(static_cast<int64_t>(side)));
    return static_cast<double>(h >> 11) * 0x1.0p-53;
}

// Today's entry bits of each security of the bucket, as entryBitsAt reads them (0 for those the
// scan passes over: not evaluated, read for a ticker only, not tradable, or not a member on the
// bar), and with a rank column its score, as rankScoreAt reads it.
void Simulator::gatherScan(std::span<const std::pair<int, int32_t>> today) {
    const size_t m = today.size();
    scanDayBits_.resize(m);
    const uint8_t unknown = filters_.empty() ? kPassBit : 0;  // every output unknown
    for (size_t j = 0; j < m; ++j) {
        const auto [si, bar] = today[j];
        const ScanSec& c = scanSecs_[static_cast<size_t>(si)];
        const int64_t t = static_cast<int64_t>(bar) - entryLate_;
        uint8_t b = t >= 0 && t < c.bitsSize ? c.bits[t] : unknown;
        if (!c.look || (c.member && !c.member[bar])) b = 0;
        scanDayBits_[j] = b;
    }
    if (rankCols_.empty()) return;
    scanDayScores_.resize(m);
    for (size_t j = 0; j < m; ++j) {
        const auto [si, bar] = today[j];
        const RankCol& r = rankCols_[static_cast<size_t>(si)];
        const int64_t u = static_cast<int64_t>(bar) - rankLate_;
        scanDayScores_[j] = u >= 0 && u < r.size ? r.values[u] : kNaN;
    }
}

}  // namespace qm::engine::sim::simulator
