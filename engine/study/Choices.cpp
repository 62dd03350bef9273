/*
 * Simulates a finished run again to tell what its strategies saw and did at their closes: the
 * candidates of one day or of one security, a count over the run's closes, or the positions held
 * on a day. A request is checked, turned into a Replay (folder, data and a compiled script,
 * signals or portfolio) and simulated with one recorder per strategy, matched by index. Before a
 * recorder is read, the replay's daily equity and, where the whole run was compared, its final
 * positions must match the folder's; a difference refuses the request. The answer then joins the
 * recorded closes with the orders, fills and trades of the new result.
 */
#include "engine/study/Choices.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <functional>
#include <set>
#include <tuple>

#include "engine/data/DataTypes.h"
#include "engine/data/TextScan.h"
#include "engine/serve/ServeError.h"
#include "engine/sim/SimRecorder.h"
#include "engine/study/RunLoad.h"

namespace qm::engine::study {

namespace fs = std::filesystem;
using core::ChoiceOutcome;
using core::EngineErrorCode;

namespace {

// The outcomes the funnel counts as ordered. A ranked candidate with another outcome goes to
// `notOrdered`.
bool chChosenOutcome(ChoiceOutcome o) {
    return o == ChoiceOutcome::ordered || o == ChoiceOutcome::kept || o == ChoiceOutcome::toppedUp ||
           o == ChoiceOutcome::reduced;
}

// Gathers what the day loop reports for the closes and the day asked about.
class ChRecorder final : public sim::SimRecorder {
public:
    std::optional<data::DayNumber> choicesDay;  // one close; none: every close
    // Off by default, so a recorder set up for holdings declines each close; dayChoices also
    // switches it off for the strategies not asked about.
    bool anyChoices = false;
    bool skipLast = false;                      // leave out the run's last close
    std::optional<core::SecurityID> security;   // keep only this security's candidates
    std::optional<data::DayNumber> holdingsDay;
    bool heldOrBefore = false;  // the last day up to holdingsDay (a sleeve on another calendar)
    bool tally = false;  // count into `funnel` instead of keeping the closes

    std::vector<sim::CloseSeen> closes;
    // Filled only when `tally` is set, and `closes` only when it is not.
    core::ChoicesFunnel funnel;
    // Counts closes without candidates too, so the headline can say on how many closes a strategy
    // found nothing.
    int64_t closesCounted = 0;
    // Indexes into the same strategy's own orders, not into those of the whole portfolio.
    std::vector<size_t> orderRows;  // of the orders placed, counted by status once the run is done
    // Stays empty when the strategy reported no close up to the day asked about, as with a sleeve
    // that starts later.
    std::optional<sim::HoldingsSeen> held;

    // The day is filtered here, before a close is recorded; the last close and the security are
    // filtered in choices(), which needs the close itself.
    bool wantsChoices(int, data::DayNumber day) const override {
        return anyChoices && (!choicesDay || *choicesDay == day);
    }
    void choices(sim::CloseSeen&& close) override {
        // Tested before the tally, so a skipped close enters neither `closesCounted` nor the
        // funnel.
        if (skipLast && close.last) return;
        if (tally) {
            ++closesCounted;
            for (const auto& c : close.candidates) count(c);
            return;
        }
        // Only the candidate list is narrowed: `freeSlots`, `ranked` and the candidate's position
        // still describe the full close. A close where the security was no candidate is not kept
        // at all.
        if (security) {
            std::erase_if(close.candidates, [&](const sim::CandidateSeen& c) { return c.id != *security; });
            if (close.candidates.empty()) return;
        }
        closes.push_back(std::move(close));
    }
    // A candidate without a position never reached the ranking. So `candidates` equals `ranked`
    // plus the sum of `dropped`, and `ranked` equals `ordered` plus the sum of `notOrdered`. With
    // 10 candidates, 4 of them without a position, 2 `ordered` and 1 `kept`, the funnel has 6
    // ranked, 3 ordered and 3 not ordered.
    void count(const sim::CandidateSeen& c) {
        ++funnel.candidates;
        if (!c.position) {
            ++funnel.dropped[c.outcome];
            return;
        }
        ++funnel.ranked;
        if (chChosenOutcome(c.outcome)) ++funnel.ordered;
        else ++funnel.notOrdered[c.outcome];
        // Taken whatever the outcome is, so the orders by status need not add up to `ordered`.
        if (c.orderRow) orderRows.push_back(*c.orderRow);
    }
    // With `heldOrBefore`, earlier days pass as well and each snapshot replaces the one before it.
    // Asked for a Friday on which a sleeve has no close, the recorder ends with its Thursday. This
    // relies on the days arriving in ascending order.
    bool wantsHoldings(int, data::DayNumber day) const override {
        return holdingsDay && (*holdingsDay == day || (heldOrBefore && day < *holdingsDay));
    }
    void holdings(sim::HoldingsSeen&& h) override { held = std::move(h); }
};

// Works byte by byte. The cast to unsigned char is needed because std::toupper is undefined for
// negative values, which a plain char may hold.
std::string chUpper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Goes through the enum's text to the data's own kind, so a security found in the run's symbols is
// worded like one found in the data. A word the data doesn't know becomes a stock.
std::string chKindWord(core::SecurityKind kind) {
    const auto k = data::kindFromWord(core::enumText(kind));
    return std::string(data::kindWord(k.value_or(data::SecurityKind::stock)));
}

// The run's days the open data lets through (a sealed lockbox hides the later ones).
std::vector<core::Day> chVisibleDays(const Replay& r) {
    // Not empty for a Replay from prepareReplay, which refuses a run without rows or with its
    // first day hidden; the callers use front() and back() without a check on that ground.
    std::vector<core::Day> days;
    for (const auto& row : r.folder.daily)
        if (data::dayNumber(row.day) <= r.open->through()) days.push_back(row.day);
    return days;
}

// A day of the run, as the request gives it; refused when it is not one of the run's days.
data::DayNumber chRunDay(const Replay& r, const std::string& text) {
    // Three refusals in order: not a date, not a day of the run, a day the lockbox hides. The
    // second message reads the first and last daily row, so the folder must have rows.
    const auto day = core::Day::fromIso(text);
    if (!day) throw ServeError(EngineErrorCode::badRequest, "The date “" + text + "” is not a day of the form YYYY-MM-DD.");
    const auto& daily = r.folder.daily;
    const bool inRun = std::any_of(daily.begin(), daily.end(), [&](const core::DailyRow& row) { return row.day == *day; });
    if (!inRun)
        throw ServeError(EngineErrorCode::badRequest, "This run has no close on " + day->iso() +
                                                          ": its days run from " + daily.front().day.iso() + " to " +
                                                          daily.back().day.iso() + ", trading days only.");
    const data::DayNumber n = data::dayNumber(*day);
    // Being a day of the run is not enough: its folder may hold rows later than the open data lets
    // through.
    if (n > r.open->through())
        throw ServeError(EngineErrorCode::badRequest, day->iso() + " lies behind the sealed lockbox, which lets the data through " +
                                                          data::dayOf(r.open->through()).iso() + " only.");
    return n;
}

// Simulates the run again with the recorder, and refuses a replay whose daily rows differ from the
// run's own: its choices would not be the run's.
// One recorder per strategy, each set up by `setUp`.
std::vector<ChRecorder> chRecorders(const Replay& r, const std::function<void(ChRecorder&)>& setUp) {
    // All recorders start alike; a caller that wants them to differ changes them by index
    // afterwards, before the replay.
    std::vector<ChRecorder> recorders(r.strategyCount());
    for (auto& rec : recorders) setUp(rec);
    return recorders;
}

// Gives recorder i to strategy i by address, so the vector must not grow or move while the
// simulation runs. `doing` is the end of the refusal's sentence, after "so".
ReplayRun chReplay(const Replay& r, std::vector<ChRecorder>& recorders, const sim::SimControl& control,
                   const std::string& doing) {
    std::vector<sim::SimOptions> options(recorders.size());
    for (size_t i = 0; i < recorders.size(); ++i) options[i].recorder = &recorders[i];
    ReplayRun run = simulateReplayEach(r, options, control);
    // The recorders are full by now, but callers read them only once this has returned, so nothing
    // from a differing replay reaches an answer.
    if (auto why = rerunDisagreement(r.folder, run.whole, r.open->through(), doing))
        throw ServeError(EngineErrorCode::badRequest, *why);
    return run;
}

// Open positions at a run's end: (strategy, security, side) -> quantity in steps.
std::map<std::tuple<int64_t, int64_t, int>, int64_t> chOpenPositions(const std::vector<core::TradeRow>& trades) {
    std::map<std::tuple<int64_t, int64_t, int>, int64_t> open;
    for (const auto& t : trades) {
        if (!t.isOpen()) continue;
        // Trades with the same key add up: two open longs of 100 and 50 steps become one entry of
        // 150. A long and a short in the same security stay apart, and a trade without a strategy
        // counts under 0.
        open[{t.strategy.value_or(0), t.security.rawValue, t.direction == core::Direction::long_ ? 1 : -1}] += t.qty.steps;
    }
    return open;
}

core::Moment chMoment(data::DayNumber d) { return core::Moment{data::dayOf(d), std::nullopt}; }

// The outcomes of chChosenOutcome plus `held`, `exiting` and `otherSide`. For these chCandidate
// names the strategy as holder without looking at the trades.
bool chHolds(ChoiceOutcome o) {
    switch (o) {
    case ChoiceOutcome::held:
    case ChoiceOutcome::exiting:
    case ChoiceOutcome::otherSide:
    case ChoiceOutcome::ordered:
    case ChoiceOutcome::kept:
    case ChoiceOutcome::toppedUp:
    case ChoiceOutcome::reduced: return true;
    default: return false;
    }
}

// Filled steps per order seq.
std::map<int64_t, int64_t> chFilled(const sim::SimResult& result) {
    // Partial fills add up: 30 and 20 steps for order 7 give 50. An order without fills has no
    // entry, which chCandidate reads as zero.
    std::map<int64_t, int64_t> filled;
    for (const auto& f : result.fills) filled[f.orderSeq] += f.qty.steps;
    return filled;
}

// Whether the run held the security at the close of `day`: a trade entered by then and not yet
// closed (a rebalance ranks its holdings, so a held candidate may have any outcome).
bool chHeldAt(const sim::SimResult& result, core::SecurityID id, const core::Day& day) {
    // The entry day counts and the exit day does not: a trade entered on the 3rd and closed on the
    // 10th is held at the closes from the 3rd to the 9th.
    for (const auto& t : result.trades)
        if (t.security == id && t.entry.day <= day && (!t.exit || t.exit->day > day)) return true;
    return false;
}

// A portfolio numbers the orders of all its strategies afresh, in time order (then by strategy):
// the number each of a strategy's own orders has in the whole run, by its index in the strategy's
// result. Empty for a run of one strategy, whose numbers are its own.
std::vector<std::vector<int64_t>> chWholeSeqs(const ReplayRun& run, size_t strategies) {
    std::vector<std::vector<int64_t>> out;
    if (run.sleeves.empty()) return out;
    out.resize(strategies);
    for (size_t i = 0; i < strategies && i < run.sleeves.size(); ++i) {
        const auto& own = run.sleeves[i].orders;
        std::vector<size_t> order(own.size());
        for (size_t k = 0; k < order.size(); ++k) order[k] = k;
        // Sorts indexes rather than orders, because recorders refer to an order by its index in
        // the strategy's result and that link must survive.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return std::tie(own[a].createdAt, own[a].seq) < std::tie(own[b].createdAt, own[b].seq);
        });
        // The strategy's orders in the whole run, in the order they stand there, are paired one by
        // one with its own orders sorted by time. Own orders 0, 1 and 2 created on days 5, 3 and 4
        // sort to 1, 2, 0; if the whole run numbers this strategy's orders 4, 6 and 9, then order
        // 1 gets 4, order 2 gets 6 and order 0 gets 9.
        std::vector<int64_t> whole;
        for (const auto& o : run.whole.orders)
            if (o.strategy && static_cast<size_t>(*o.strategy) == i) whole.push_back(o.seq);
        if (whole.size() != own.size()) continue;  // not numbered from these: keep the strategy's own
        out[i].assign(own.size(), 0);
        for (size_t k = 0; k < order.size(); ++k) out[i][order[k]] = whole[k];
    }
    return out;
}

// Joins what was seen at the close with what became of it later. `result` and `filled` must belong
// to the strategy that saw the candidate, since `orderRow` and the order numbers mean something
// only there.
core::DayChoices::Candidate chCandidate(const sim::CandidateSeen& c, const core::Day& day, const sim::SimResult& result,
                                        const std::map<int64_t, int64_t>& filled, int64_t strategy,
                                        const std::vector<int64_t>* wholeSeqs) {
    core::DayChoices::Candidate out;
    out.id = c.id;
    out.ticker = c.ticker;
    out.side = c.dir > 0 ? core::Direction::long_ : core::Direction::short_;
    // JSON has no way to write NaN or infinity, so such a score goes out as zero.
    out.score = std::isfinite(c.score) ? c.score : 0.0;
    out.position = c.position;
    out.outcome = c.outcome;
    // The outcome alone may not show a holding, so the trades are asked as well; without either,
    // `holder` stays unset.
    if (chHolds(c.outcome) || chHeldAt(result, c.id, day)) out.holder = strategy;
    // Without an order row, the number, status, ordered and filled steps all stay unset.
    if (c.orderRow && *c.orderRow < result.orders.size()) {
        const core::OrderRow& o = result.orders[*c.orderRow];
        out.seq = wholeSeqs && *c.orderRow < wholeSeqs->size() ? (*wholeSeqs)[*c.orderRow] : o.seq;
        out.status = o.status;
        out.ordered = o.qty.steps;
        // Looked up by the strategy's own number, even where `seq` above shows the number in the
        // whole run: the fills were gathered from the strategy's own result.
        auto it = filled.find(o.seq);
        out.filled = it == filled.end() ? 0 : it->second;
    }
    return out;
}

// The security a pick names: one the run touched (its symbols), else one of the data it ran on.
core::RunTrace::Security chPicked(const Replay& r, const core::ChoicesParams& p) {
    // Expects an id or a ticker. An id is looked up in the run, then in the data. A ticker goes
    // through four passes: the run's symbols by their ticker on the last day, then by any ticker
    // they had, then the data's securities in the same two ways. If A once had the ticker and B
    // has it at the end, B is found, wherever each stands in the list.
    const core::Day lastDay = r.folder.daily.back().day;
    const std::string wanted = p.ticker ? chUpper(*p.ticker) : std::string();
    auto fromRun = [&](const core::SecurityInfo& s) {
        // The ticker on the run's last day, else the last one listed, else none.
        std::string ticker = r.folder.ticker(s.id, lastDay).value_or(s.tickers.empty() ? "" : s.tickers.back().ticker);
        return core::RunTrace::Security{s.id, std::move(ticker), s.name, chKindWord(s.kind)};
    };
    auto fromData = [&](const data::SecurityInfo& s) {
        return core::RunTrace::Security{s.id, s.tickerAsOf(data::dayNumber(lastDay)), s.name,
                                        std::string(data::kindWord(s.kind))};
    };
    const auto& symbols = r.folder.symbols;
    const auto& listed = r.open->store()->securities();
    if (p.id) {
        if (const auto* s = r.folder.security(*p.id)) return fromRun(*s);
        if (auto i = r.open->store()->indexOf(*p.id)) return fromData(listed[*i]);
        throw ServeError(EngineErrorCode::notFound, "The security " + std::to_string(p.id->rawValue) +
                                                        " isn’t in this run nor in its data.");
    }
    for (const auto& s : symbols)  // the one carrying the ticker at the run's end first
        if (auto t = r.folder.ticker(s.id, lastDay); t && chUpper(*t) == wanted) return fromRun(s);
    // An earlier ticker counts from here on, and the first security in the list that had it is
    // taken.
    for (const auto& s : symbols)
        for (const auto& span : s.tickers)
            if (chUpper(span.ticker) == wanted) return fromRun(s);
    // Reached only when no symbol of the run ever had the ticker, so a security the run touched
    // comes before one it never did, even if the latter carries the ticker at the end.
    for (const auto& s : listed)
        if (chUpper(s.tickerAsOf(data::dayNumber(lastDay))) == wanted) return fromData(s);
    for (const auto& s : listed)
        for (const auto& span : s.tickers)
            if (chUpper(span.ticker) == wanted) return fromData(s);
    throw ServeError(EngineErrorCode::notFound,
                     "No security of this run or its data had the ticker " + wanted + ".");
}

std::string_view chWords(ChoiceOutcome o) { return core::choiceOutcomeWords(o); }

// The largest count, ties by the outcomes' declaration order.
std::pair<ChoiceOutcome, int64_t> chCommonest(const std::map<ChoiceOutcome, int64_t>& counts) {
    // Starting at -1 lets the first entry win whatever its count, and the strict comparison keeps
    // the earlier of two equal ones: counts of 3, 5 and 5 give the second. An empty map would
    // return the starting pair, so callers check for that first.
    std::pair<ChoiceOutcome, int64_t> best{ChoiceOutcome::noEquity, -1};
    for (const auto& [o, n] : counts)
        if (n > best.second) best = {o, n};
    return best;
}

// Reads like "12 candidates on 4 closes: 9 ranked, 5 ordered.", followed by the commonest reason
// for the 4 not ordered and for the 3 dropped. Each of those sentences is left out when its map is
// empty.
std::string chHeadline(const core::ChoicesFunnel& f, int64_t closes) {
    if (f.candidates == 0)
        return "The strategy had no candidates on any of its " + data::grouped(closes) + " closes.";
    std::string s = data::grouped(f.candidates) + (f.candidates == 1 ? " candidate" : " candidates") + " on " +
                    data::grouped(closes) + (closes == 1 ? " close" : " closes") + ": " + data::grouped(f.ranked) +
                    " ranked, " + data::grouped(f.ordered) + " ordered.";
    if (!f.notOrdered.empty()) {
        const auto [o, n] = chCommonest(f.notOrdered);
        s += " Most often not ordered: " + std::string(chWords(o)) + " (" + data::grouped(n) + ").";
    }
    if (!f.dropped.empty()) {
        const auto [o, n] = chCommonest(f.dropped);
        s += " Most often dropped before the ranking: " + std::string(chWords(o)) + " (" + data::grouped(n) + ").";
    }
    return s;
}

}  // namespace

Replay prepareReplay(const std::string& dir, const std::shared_ptr<const data::OpenStore>& open,
                     const std::optional<SignalsGiven>& signals) {
    return prepareReplay(loadRunFolder(dir), open, signals);
}

// A portfolio gets a copy of the same options for each strategy, so a recorder set in them would
// be shared by all; use simulateReplayEach to tell the strategies apart.
sim::SimResult simulateReplay(const Replay& r, sim::SimOptions options, const sim::SimControl& control) {
    if (r.portfolio) return simulateReplayEach(r, std::vector<sim::SimOptions>(r.strategyCount(), options), control).whole;
    return std::move(simulateReplayEach(r, {options}, control).whole);
}

// `options` must have one entry per strategy, in the portfolio's order. `settings` replaces the
// run's recorded settings when given. A simulation error comes out as a ServeError with the same
// code, and a cancelled run as the cancelled error.
ReplayRun simulateReplayEach(const Replay& r, const std::vector<sim::SimOptions>& options, const sim::SimControl& control,
                             const core::RunSettings* settings) {
    // Only the cancel check and the thread count are passed on; whatever else the caller's control
    // sets has no effect on the replay.
    sim::SimControl inner;
    inner.cancelled = control.cancelled;
    inner.threads = control.threads;
    const core::RunSettings& s = settings ? *settings : r.folder.config.run;
    if (options.size() != r.strategyCount())
        throw ServeError(EngineErrorCode::engineError, "A replay needs one set of options per strategy.");
    ReplayRun out;
    try {
        if (r.portfolio) return replayPortfolio(*r.portfolio, *r.open, s, options, inner);
        sim::SimOptions o = options.front();
        // Points into the Replay, which must therefore outlive the simulation.
        if (r.signals) o.signals = &r.signals->columns;
        // Only `whole` is filled for a single strategy. The empty `sleeves` is how chWholeSeqs
        // knows that the order numbers need no translation.
        out.whole = sim::simulate(*r.open, *r.analysis, *r.plan, s, inner, o);
    } catch (const sim::SimCancelled&) {
        throw ServeError::cancelled();
    } catch (const sim::SimError& e) {
        throw ServeError(EngineErrorCode(e.code()), e.what());
    }
    return out;
}

// Returns the sentence that tells the first difference, or nothing when the rerun agrees. Days are
// compared first, then the positions open at the end.
std::optional<std::string> rerunDisagreement(const core::RunFolder& folder, const sim::SimResult& rerun,
                                             data::DayNumber through, const std::string& doing) {
    const std::string again = "Simulating this run again on the open data ";
    const auto& mine = folder.daily;
    const auto& theirs = rerun.daily;
    size_t seen = 0;
    for (size_t i = 0; i < mine.size(); ++i) {
        // The rerun can't have days the open data hides, so the comparison ends here without
        // calling that a difference.
        if (data::dayNumber(mine[i].day) > through) break;
        if (i >= theirs.size())
            return again + "stops on " + (theirs.empty() ? std::string("no day") : theirs.back().day.iso()) + " before its day " +
                   mine[i].day.iso() + ", so " + doing + ".";
        // Equity is held in whole micros, so the comparison is exact and the smallest drift
        // counts.
        if (mine[i].day != theirs[i].day || mine[i].equity != theirs[i].equity)
            return again + "doesn’t give its equity on " + mine[i].day.iso() + ", so " + doing + ". Open the data it was made on.";
        ++seen;
    }
    // The folder's open trades describe its very last day, so they can be compared only when each
    // of its days was reached and matched. Behind a lockbox the rerun ends earlier, and the daily
    // rows alone decide.
    if (seen == mine.size() && !mine.empty()) {
        auto held = chOpenPositions(folder.trades);
        auto rerunHeld = chOpenPositions(rerun.trades);
        // Entries a rerun asked for the last close's orders fills at that close are not the folder's
        // to have: securities filled on the last day other than as the folder was are left out.
        std::map<int64_t, int64_t> lastFills;
        // Adds the folder's fills of the last day and subtracts the rerun's. One fill in the
        // folder against two in the rerun leaves -1, and that security is dropped from both sides;
        // equal numbers leave 0 and it stays in the comparison.
        for (const auto& f : folder.fills)
            if (f.moment.day == mine.back().day) ++lastFills[f.security.rawValue];
        for (const auto& f : rerun.fills)
            if (f.moment.day == mine.back().day) --lastFills[f.security.rawValue];
        for (const auto& [id, n] : lastFills) {
            if (n == 0) continue;
            std::erase_if(held, [id = id](const auto& e) { return std::get<1>(e.first) == id; });
            std::erase_if(rerunHeld, [id = id](const auto& e) { return std::get<1>(e.first) == id; });
        }
        if (held != rerunHeld) {
            // The first security on which they differ.
            int64_t id = 0;
            // Both maps are sorted by the same key, so walking them in step stops at the first
            // entry that differs in key or quantity.
            auto a = held.begin();
            auto b = rerunHeld.begin();
            while (a != held.end() && b != rerunHeld.end() && *a == *b) ++a, ++b;
            // The smaller key is the one the other side lacks; equal keys mean a different
            // quantity. With securities 1 and 3 held and 1, 2 and 3 in the rerun, the walk stops
            // at 3 against 2 and names 2.
            if (a != held.end() && (b == rerunHeld.end() || a->first <= b->first)) id = std::get<1>(a->first);
            else if (b != rerunHeld.end()) id = std::get<1>(b->first);
            // The security's description is the last resort, when the folder has no ticker for it.
            std::string what = core::SecurityID{id}.description();
            if (const auto* info = folder.security(core::SecurityID{id}))
                what = info->ticker(mine.back().day).value_or(info->tickers.empty() ? what : info->tickers.back().ticker);
            return again + "doesn’t end holding what it held on " + mine.back().day.iso() + " (" + what + " differs), so " +
                   doing + ".";
        }
    }
    return std::nullopt;
}

std::optional<SignalsGiven> signalsGiven(const std::optional<std::string>& folder, const std::optional<core::JSONValue>& config) {
    if (folder.has_value() != config.has_value())
        throw ServeError(EngineErrorCode::badRequest, "A signals folder and its configuration are given together or not at all.");
    if (!folder) return std::nullopt;
    return SignalsGiven{*folder, config->json()};
}

// Checks everything that can refuse the run before anything is compiled, then fills the Replay in
// one of three ways: portfolio, signals or script. Signals given for a run that has a script or is
// a portfolio are not used.
Replay prepareReplay(core::RunFolder folder, const std::shared_ptr<const data::OpenStore>& open,
                     const std::optional<SignalsGiven>& signals) {
    Replay r;
    r.folder = std::move(folder);
    // The parameter has been moved from, so everything below must read the folder inside the
    // Replay.
    const core::RunFolder& f = r.folder;
    std::error_code ec;
    // Either the loaded portfolio or its file in the folder is enough. With the error code passed
    // in, a failed look at the disk counts as no file instead of throwing.
    const bool portfolio = f.portfolio || fs::exists(f.url / "portfolio.json", ec);
    if (!portfolio && !f.script && !signals) {
        throw ServeError(EngineErrorCode::badRequest,
                         "This run was made from a signals folder, which it doesn’t keep: give the signals "
                         "folder and its configuration to simulate it again.");
    }
    if (f.daily.empty()) throw ServeError(EngineErrorCode::badRequest, "This run has no daily rows.");
    if (fs::exists(f.url / "walkforward.json", ec))
        throw ServeError(EngineErrorCode::badRequest,
                         "This run is a walk-forward’s joined run, which changes its settings from window to "
                         "window, so it can’t be simulated again as one script. Run the script with the settings you chose.");
    if (!open) throw ServeError(EngineErrorCode::noData, "Open the data the run was made on first.");
    // The data the run was made on, or a later version of it as it then stood.
    r.open = open;
    // The same fingerprint means the same data. Otherwise the open store must extend the run's
    // data and is taken back to it, so later steps must read `r.open` and not the argument.
    if (open->store()->fingerprint() != f.manifest.dataFingerprint) {
        if (!open->info().extendsFingerprint(f.manifest.dataFingerprint))
            throw ServeError(EngineErrorCode::badRequest,
                             "This run was made on other data. Open the data it was made on to see what it chose.");
        try {
            r.open = open->asOf(f.manifest.dataFingerprint);
        } catch (const data::DataError& e) {
            throw ServeError(EngineErrorCode(e.code()), e.what());
        }
    }
    // With the first day visible, at least one day is left for each answer built on this Replay.
    if (data::dayNumber(f.daily.front().day) > r.open->through())
        throw ServeError(EngineErrorCode::badRequest, "The sealed lockbox hides every day of the run " + f.name() + ".");

    if (portfolio) {
        // Its strategies as its folder keeps them; each is compiled as the portfolio runs.
        r.portfolio = portfolioRecipe(f);
        r.names = r.portfolio->names;
        return r;
    }
    // Signals are present here: a run with neither a script nor signals was refused above.
    if (!f.script) {
        // The folder's rows stand in for the script; the strategy is the one the request gives
        // with them, else the one the run recorded.
        const core::Json given = signals->config.is_object() && signals->config.contains("strategy")
                                     ? signals->config["strategy"]
                                     : core::Json(nullptr);
        // A strategy given as null counts as not given, so the recorded one is used; with neither,
        // the strategy is null.
        const core::Json strategy = !given.is_null() ? given : f.config.strategy ? f.config.strategy->json() : core::Json(nullptr);
        try {
            auto sig = std::make_shared<sim::SignalsStrategy>(sim::signalsStrategy(signals->folder, strategy, *r.open));
            // Both pointers point inside the signals strategy and share its ownership, so it lives
            // as long as either is in use and nothing is copied.
            r.analysis = std::shared_ptr<const lang::Analysis>(sig, &sig->analysis);
            r.plan = std::shared_ptr<const lang::Plan>(sig, &sig->plan);
            r.signals = std::move(sig);
        } catch (const sim::SimError& e) {
            throw ServeError(EngineErrorCode(e.code()), e.what());
        }
        return r;
    }
    auto analysis = std::make_shared<lang::Analysis>(lang::analyse(*f.script));
    const auto errors = analysis->check.errors();
    if (!errors.empty())
        throw ServeError(EngineErrorCode::scriptError, "The run’s script.qlm no longer checks: " + errors.front().message);
    // The run's saved values win and the script's defaults fill the gaps. With defaults of 10 and
    // 50 and a saved 20 for the first, the plan is compiled with 20 and 50.
    std::map<std::string, double> values = f.params.value_or(std::map<std::string, double>{});
    for (const auto& d : analysis->params)
        if (!values.count(d.name)) values[d.name] = d.def;
    try {
        r.plan = std::make_shared<lang::Plan>(lang::Plan::compile(*analysis, values));
    } catch (const lang::PlanError& e) {
        throw ServeError(EngineErrorCode::scriptError, e.what());
    }
    // Moved only now, because the compilation above still reads it through the local pointer.
    r.analysis = std::move(analysis);
    return r;
}

// A date gives that day's closes with all their candidates, an id or ticker gives each close where
// that security was a candidate, and neither gives the last visible day. `day` and `security` are
// never both set; the one left empty means no filter.
core::DayChoices dayChoices(const Replay& r, const core::ChoicesParams& p, const sim::SimControl& control) {
    const std::vector<core::Day> days = chVisibleDays(r);
    core::DayChoices out;
    out.strategies = static_cast<int64_t>(r.strategyCount());
    out.first = core::Moment{days.front(), std::nullopt};
    out.last = core::Moment{days.back(), std::nullopt};
    std::optional<data::DayNumber> day;
    std::optional<core::SecurityID> security;
    if (p.date) day = chRunDay(r, *p.date);
    else if (p.id || p.ticker) {
        out.security = chPicked(r, p);
        security = out.security->id;
    } else {
        day = data::dayNumber(days.back());
    }
    auto recorders = chRecorders(r, [&](ChRecorder& rec) {
        rec.anyChoices = true;
        rec.choicesDay = day;
        rec.security = security;
    });
    // The other strategies are still simulated: they are part of the whole run, which has to match
    // the folder.
    if (p.strategy) {
        // Only the strategy asked about records its closes.
        for (size_t i = 0; i < recorders.size(); ++i)
            if (static_cast<int64_t>(i) != *p.strategy) recorders[i].anyChoices = false;
    }
    const ReplayRun run = chReplay(r, recorders, control, "what it chose can’t be told");
    // Closes by day, the strategies of a day in the portfolio's order.
    std::vector<std::pair<size_t, const sim::CloseSeen*>> closes;
    // Keeps pointers into the recorders, which must stay unchanged until the answer is built.
    for (size_t i = 0; i < recorders.size(); ++i)
        for (const auto& c : recorders[i].closes) closes.emplace_back(i, &c);
    // Sorted by day, then by strategy: closes of strategy 0 on days 1 and 2 and of strategy 1 on
    // day 1 come out as (1, 0), (1, 1), (2, 0).
    std::stable_sort(closes.begin(), closes.end(), [](const auto& a, const auto& b) {
        return std::pair(a.second->day, a.first) < std::pair(b.second->day, b.first);
    });
    // One map per strategy, because their own order numbers overlap.
    std::vector<std::map<int64_t, int64_t>> filled(recorders.size());
    for (size_t i = 0; i < recorders.size(); ++i) filled[i] = chFilled(run.strategy(i));
    const auto wholeSeqs = chWholeSeqs(run, recorders.size());
    for (const auto& [i, c] : closes) {
        core::DayChoices::Close close;
        close.date = chMoment(c->day);
        close.strategy = static_cast<int64_t>(i);
        close.freeSlots = c->freeSlots;
        close.ranked = c->ranked;
        // The whole run's numbers are passed only where chWholeSeqs could match them; otherwise
        // the candidate shows the strategy's own.
        for (const auto& cand : c->candidates)
            close.candidates.push_back(chCandidate(cand, close.date.day, run.strategy(i), filled[i], close.strategy,
                                                   i < wholeSeqs.size() && !wholeSeqs[i].empty() ? &wholeSeqs[i] : nullptr));
        out.closes.push_back(std::move(close));
    }
    return out;
}

// The recorders only count during the replay. The order statuses are added afterwards, from the
// finished result, because an order's fate comes after the close that placed it.
core::ChoicesFunnel choicesFunnel(const Replay& r, const sim::SimControl& control) {
    const std::vector<core::Day> days = chVisibleDays(r);
    auto recorders = chRecorders(r, [](ChRecorder& rec) {
        rec.anyChoices = true;
        rec.skipLast = true;
        rec.tally = true;
    });
    const ReplayRun run = chReplay(r, recorders, control, "what it chose can’t be told");
    core::ChoicesFunnel f;
    int64_t closes = 0;
    for (size_t i = 0; i < recorders.size(); ++i) {
        const core::ChoicesFunnel& one = recorders[i].funnel;
        f.candidates += one.candidates;
        f.ranked += one.ranked;
        f.ordered += one.ordered;
        for (const auto& [o, n] : one.dropped) f.dropped[o] += n;
        for (const auto& [o, n] : one.notOrdered) f.notOrdered[o] += n;
        const auto& orders = run.strategy(i).orders;
        for (size_t row : recorders[i].orderRows)
            if (row < orders.size()) ++f.orders[orders[row].status];
        // The largest count and not the sum, since strategies share calendar days: 250 and 248
        // closes are told as 250.
        closes = std::max(closes, recorders[i].closesCounted);
    }
    f.strategies = static_cast<int64_t>(r.strategyCount());
    f.first = core::Moment{days.front(), std::nullopt};
    f.last = core::Moment{days.back(), std::nullopt};
    f.headline = chHeadline(f, closes);
    return f;
}

// Positions come from the recorders, cash and equity from the whole run's daily row. The date is
// checked before the replay, so a wrong one costs no simulation.
core::Holdings holdingsAt(const Replay& r, const std::string& date, const sim::SimControl& control) {
    const std::vector<core::Day> days = chVisibleDays(r);
    const data::DayNumber asked = chRunDay(r, date);
    auto recorders = chRecorders(r, [&](ChRecorder& rec) {
        rec.holdingsDay = asked;
        // Only a portfolio accepts an earlier close, as its strategies may trade on different
        // calendars; a single run must report the very day.
        rec.heldOrBefore = r.portfolio != nullptr;
    });
    const ReplayRun run = chReplay(r, recorders, control, "what it held can’t be told");
    const auto rowIt = std::find_if(run.whole.daily.begin(), run.whole.daily.end(),
                                    [&](const core::DailyRow& row) { return data::dayNumber(row.day) == asked; });
    // Needs both the day's row in the whole run and a snapshot from at least one strategy.
    const bool reached = rowIt != run.whole.daily.end() &&
                         std::any_of(recorders.begin(), recorders.end(), [](const ChRecorder& rec) { return rec.held.has_value(); });
    if (!reached)
        throw ServeError(EngineErrorCode::badRequest, "Simulating this run again didn’t reach " + date +
                                                          ", so what it held then can’t be told.");
    const core::DailyRow& row = *rowIt;
    core::Holdings h;
    h.date = data::dayOf(asked);
    h.first = days.front();
    h.last = days.back();
    h.currency = r.folder.currency();
    if (r.portfolio) h.strategies = r.names;
    h.cash = row.cash;
    h.shortProceeds = row.shortProceeds;
    h.equity = row.equity;
    int64_t gross = 0, net = 0;
    for (size_t i = 0; i < recorders.size(); ++i) {
        if (!recorders[i].held) continue;  // a sleeve that hadn't started yet
        const sim::SimResult& result = run.strategy(i);
        for (const auto& x : recorders[i].held->positions) {
            core::Holdings::Position p;
            p.security = x.id;
            p.ticker = x.ticker;
            p.name = x.name;
            p.kind = std::string(data::kindWord(x.kind));
            if (r.portfolio) p.strategy = static_cast<int64_t>(i);
            p.side = x.dir > 0 ? core::Direction::long_ : core::Direction::short_;
            p.steps = x.qty;
            if (x.decimals > 0) p.decimals = x.decimals;
            if (x.kind == data::SecurityKind::future) p.pointValue = core::Money{x.pointValue};
            p.currency = core::Currency::fromRaw(x.currency);
            p.entry = x.entry;
            // Average cost of what is held: the opening fills of this position, each at its price.
            const core::Side opening = x.dir > 0 ? core::Side::buy : core::Side::short_;
            // The products outgrow 64 bits: a price of 500 is 500,000,000 micros, and times 100
            // billion steps that is 5e19, beyond the limit of about 9.2e18.
            __int128 paid = 0;
            int64_t bought = 0;
            // Starting at the position's entry leaves out fills of an earlier position in the same
            // security. Buys of 100 steps at 10.00 and 50 at 13.00 give 1,650 / 150 = 11.00. The
            // division drops fractions of a micro, and without a matching fill the cost is zero.
            for (const auto& f : result.fills)
                if (f.security == x.id && f.side == opening && !(f.moment < x.entry) && f.moment.day <= h.date) {
                    paid += static_cast<__int128>(f.price.micros) * f.qty.steps;
                    bought += f.qty.steps;
                }
            p.cost = core::Money{bought > 0 ? static_cast<int64_t>(paid / bought) : 0};
            p.close = core::Money{x.close};
            // Signed by side: a short worth 5,000 shows as -5,000.
            p.value = core::Money{x.dir * x.value};
            // Left unset when equity is zero or below, where a share of it would mean nothing. The
            // short of 5,000 on an equity of 100,000 weighs -0.05.
            if (row.equity.micros > 0) p.weight = static_cast<double>(p.value.micros) / static_cast<double>(row.equity.micros);
            // Uses the simulator's total cost, not the average price above. A short opened for
            // 6,000 and now worth 5,000 gives -1 × (5,000 - 6,000) = 1,000 gained.
            p.openPnL = core::Money{x.dir * (x.value - x.cost)};
            p.barsHeld = x.barsHeld;
            if (x.settled) p.settled = true;
            // Gross adds sizes and net adds signed values: a long of 8,000 and a short of 5,000
            // give 13,000 and 3,000.
            gross += x.value;
            net += x.dir * x.value;
            h.positions.push_back(std::move(p));
        }
    }
    h.gross = core::Money{gross};
    h.net = core::Money{net};
    return h;
}

// Refuses contradictory or empty picks before the folder is loaded; the strategy's number has to
// wait until the Replay tells how many there are.
core::Json answerChoices(const core::ChoicesParams& p, const std::shared_ptr<const data::OpenStore>& open,
                         const sim::SimControl& control) {
    const int picks = (p.date ? 1 : 0) + (p.id ? 1 : 0) + (p.ticker ? 1 : 0);
    if (picks > 1)
        throw ServeError(EngineErrorCode::badRequest, "Ask about one of a date, a security id or a ticker, not several.");
    const std::optional<SignalsGiven> signals = signalsGiven(p.signalsFolder, p.config);
    if (p.ticker && p.ticker->empty()) throw ServeError(EngineErrorCode::badRequest, "The ticker asked about is empty.");
    const Replay r = prepareReplay(p.dir, open, signals);
    const auto count = static_cast<int64_t>(r.strategyCount());
    // Strategies are numbered from 0 in the request but from 1 in the message: asking for 2 in a
    // run of two is told as strategy 3.
    if (p.strategy && (*p.strategy < 0 || *p.strategy >= count))
        throw ServeError(EngineErrorCode::badRequest, "This run has " + data::grouped(count) +
                                                          (count == 1 ? " strategy" : " strategies") + ", so there is no strategy " +
                                                          std::to_string(*p.strategy + 1) + ".");
    // The summary takes no pick; it counts over all strategies and the run's closes.
    if (p.summary.value_or(false)) return choicesFunnel(r, control).toJson();
    return dayChoices(r, p, control).toJson();
}

core::Json answerHoldings(const core::HoldingsParams& p, const std::shared_ptr<const data::OpenStore>& open,
                          const sim::SimControl& control) {
    // A malformed date is refused before the folder is loaded. Whether it is a day of the run is
    // settled later, in holdingsAt, which needs the run's rows for that.
    if (!core::Day::fromIso(p.date))
        throw ServeError(EngineErrorCode::badRequest, "The date “" + p.date + "” is not a day of the form YYYY-MM-DD.");
    const Replay r = prepareReplay(p.dir, open, signalsGiven(p.signalsFolder, p.config));
    return holdingsAt(r, p.date, control).toJson();
}

}  // namespace qm::engine::study
