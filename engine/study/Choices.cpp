#include "engine/study/Choices.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "engine/data/DataTypes.h"
#include "engine/serve/ServeError.h"
#include "engine/sim/SimRecorder.h"
#include "engine/study/RunLoad.h"

namespace qm::engine::study {

namespace fs = std::filesystem;
using core::ChoiceOutcome;
using core::EngineErrorCode;

namespace {

bool chChosenOutcome(ChoiceOutcome o) {
    return o == ChoiceOutcome::ordered || o == ChoiceOutcome::kept || o == ChoiceOutcome::toppedUp ||
           o == ChoiceOutcome::reduced;
}

// Gathers what the day loop reports for the closes and the day asked about.
class ChRecorder final : public sim::SimRecorder {
public:
    std::optional<data::DayNumber> choicesDay;  // one close; none: every close
    bool anyChoices = false;
    bool skipLast = false;                      // leave out the run's last close
    std::optional<core::SecurityID> security;   // keep only this security's candidates
    std::optional<data::DayNumber> holdingsDay;
    bool tally = false;  // count into `funnel` instead of keeping the closes

    std::vector<sim::CloseSeen> closes;
    core::ChoicesFunnel funnel;
    int64_t closesCounted = 0;
    std::vector<size_t> orderRows;  // of the orders placed, counted by status once the run is done
    std::optional<sim::HoldingsSeen> held;

    bool wantsChoices(int, data::DayNumber day) const override {
        return anyChoices && (!choicesDay || *choicesDay == day);
    }
    void choices(sim::CloseSeen&& close) override {
        if (skipLast && close.last) return;
        if (tally) {
            ++closesCounted;
            for (const auto& c : close.candidates) count(c);
            return;
        }
        if (security) {
            std::erase_if(close.candidates, [&](const sim::CandidateSeen& c) { return c.id != *security; });
            if (close.candidates.empty()) return;
        }
        closes.push_back(std::move(close));
    }
    void count(const sim::CandidateSeen& c) {
        ++funnel.candidates;
        if (!c.position) {
            ++funnel.dropped[c.outcome];
            return;
        }
        ++funnel.ranked;
        if (chChosenOutcome(c.outcome)) ++funnel.ordered;
        else ++funnel.notOrdered[c.outcome];
        if (c.orderRow) orderRows.push_back(*c.orderRow);
    }
    bool wantsHoldings(int, data::DayNumber day) const override { return holdingsDay && *holdingsDay == day; }
    void holdings(sim::HoldingsSeen&& h) override { held = std::move(h); }
};

std::string chUpper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string chKindWord(core::SecurityKind kind) {
    const auto k = data::kindFromWord(core::enumText(kind));
    return std::string(data::kindWord(k.value_or(data::SecurityKind::stock)));
}

// The run's days the open data lets through (a sealed lockbox hides the later ones).
std::vector<core::Day> chVisibleDays(const Replay& r) {
    std::vector<core::Day> days;
    for (const auto& row : r.folder.daily)
        if (data::dayNumber(row.day) <= r.open->through()) days.push_back(row.day);
    return days;
}

// A day of the run, as the request gives it; refused when it is not one of the run's days.
data::DayNumber chRunDay(const Replay& r, const std::string& text) {
    const auto day = core::Day::fromIso(text);
    if (!day) throw ServeError(EngineErrorCode::badRequest, "The date \"" + text + "\" is not a day of the form YYYY-MM-DD.");
    const auto& daily = r.folder.daily;
    const bool inRun = std::any_of(daily.begin(), daily.end(), [&](const core::DailyRow& row) { return row.day == *day; });
    if (!inRun)
        throw ServeError(EngineErrorCode::badRequest, "The run " + r.folder.name() + " has no close on " + day->iso() +
                                                          ": its days run from " + daily.front().day.iso() + " to " +
                                                          daily.back().day.iso() + ", trading days only.");
    const data::DayNumber n = data::dayNumber(*day);
    if (n > r.open->through())
        throw ServeError(EngineErrorCode::badRequest, day->iso() + " lies behind the sealed lockbox, which lets the data through " +
                                                          data::dayOf(r.open->through()).iso() + " only.");
    return n;
}

// Simulates the run again with the recorder, and refuses a replay whose daily rows differ from the
// run's own: its choices would not be the run's.
sim::SimResult chReplay(const Replay& r, ChRecorder& recorder, const sim::SimControl& control) {
    sim::SimOptions options;
    options.recorder = &recorder;
    sim::SimResult result = simulateReplay(r, options, control);
    const auto& mine = r.folder.daily;
    const size_t n = std::min(mine.size(), result.daily.size());
    for (size_t i = 0; i < n; ++i)
        if (mine[i].day != result.daily[i].day || mine[i].equity != result.daily[i].equity)
            throw ServeError(EngineErrorCode::badRequest,
                             "Simulating the run " + r.folder.name() + " again on the open data doesn’t give its equity on " +
                                 mine[i].day.iso() + ", so what it chose can’t be told. Open the data it was made on.");
    return result;
}

core::Moment chMoment(data::DayNumber d) { return core::Moment{data::dayOf(d), std::nullopt}; }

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
    std::map<int64_t, int64_t> filled;
    for (const auto& f : result.fills) filled[f.orderSeq] += f.qty.steps;
    return filled;
}

// Whether the run held the security at the close of `day`: a trade entered by then and not yet
// closed (a rebalance ranks its holdings, so a held candidate may have any outcome).
bool chHeldAt(const sim::SimResult& result, core::SecurityID id, const core::Day& day) {
    for (const auto& t : result.trades)
        if (t.security == id && t.entry.day <= day && (!t.exit || t.exit->day > day)) return true;
    return false;
}

core::DayChoices::Candidate chCandidate(const sim::CandidateSeen& c, const core::Day& day, const sim::SimResult& result,
                                        const std::map<int64_t, int64_t>& filled) {
    core::DayChoices::Candidate out;
    out.id = c.id;
    out.ticker = c.ticker;
    out.side = c.dir > 0 ? core::Direction::long_ : core::Direction::short_;
    out.score = std::isfinite(c.score) ? c.score : 0.0;
    out.position = c.position;
    out.outcome = c.outcome;
    if (chHolds(c.outcome) || chHeldAt(result, c.id, day)) out.holder = 0;
    if (c.orderRow && *c.orderRow < result.orders.size()) {
        const core::OrderRow& o = result.orders[*c.orderRow];
        out.seq = o.seq;
        out.status = o.status;
        out.ordered = o.qty.steps;
        auto it = filled.find(o.seq);
        out.filled = it == filled.end() ? 0 : it->second;
    }
    return out;
}

// The security a pick names: one the run touched (its symbols), else one of the data it ran on.
core::RunTrace::Security chPicked(const Replay& r, const core::ChoicesParams& p) {
    const core::Day lastDay = r.folder.daily.back().day;
    const std::string wanted = p.ticker ? chUpper(*p.ticker) : std::string();
    auto fromRun = [&](const core::SecurityInfo& s) {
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
                                                        " isn’t in the run " + r.folder.name() + " nor in its data.");
    }
    for (const auto& s : symbols)  // the one carrying the ticker at the run's end first
        if (auto t = r.folder.ticker(s.id, lastDay); t && chUpper(*t) == wanted) return fromRun(s);
    for (const auto& s : symbols)
        for (const auto& span : s.tickers)
            if (chUpper(span.ticker) == wanted) return fromRun(s);
    for (const auto& s : listed)
        if (chUpper(s.tickerAsOf(data::dayNumber(lastDay))) == wanted) return fromData(s);
    for (const auto& s : listed)
        for (const auto& span : s.tickers)
            if (chUpper(span.ticker) == wanted) return fromData(s);
    throw ServeError(EngineErrorCode::notFound,
                     "No security of the run " + r.folder.name() + " or its data had the ticker " + wanted + ".");
}

std::string_view chWords(ChoiceOutcome o) { return core::choiceOutcomeWords(o); }

// The largest count, ties by the outcomes' declaration order.
std::pair<ChoiceOutcome, int64_t> chCommonest(const std::map<ChoiceOutcome, int64_t>& counts) {
    std::pair<ChoiceOutcome, int64_t> best{ChoiceOutcome::noEquity, -1};
    for (const auto& [o, n] : counts)
        if (n > best.second) best = {o, n};
    return best;
}

std::string chHeadline(const core::ChoicesFunnel& f, int64_t closes) {
    if (f.candidates == 0)
        return "The strategy had no candidates on any of its " + std::to_string(closes) + " closes.";
    std::string s = std::to_string(f.candidates) + (f.candidates == 1 ? " candidate" : " candidates") + " on " +
                    std::to_string(closes) + (closes == 1 ? " close" : " closes") + ": " + std::to_string(f.ranked) +
                    " ranked, " + std::to_string(f.ordered) + " ordered.";
    if (!f.notOrdered.empty()) {
        const auto [o, n] = chCommonest(f.notOrdered);
        s += " Most often not ordered: " + std::string(chWords(o)) + " (" + std::to_string(n) + ").";
    }
    if (!f.dropped.empty()) {
        const auto [o, n] = chCommonest(f.dropped);
        s += " Most often dropped before the ranking: " + std::string(chWords(o)) + " (" + std::to_string(n) + ").";
    }
    return s;
}

}  // namespace

Replay prepareReplay(const std::string& dir, const std::shared_ptr<const data::OpenStore>& open,
                     const std::optional<SignalsGiven>& signals) {
    return prepareReplay(loadRunFolder(dir), open, signals);
}

sim::SimResult simulateReplay(const Replay& r, sim::SimOptions options, const sim::SimControl& control) {
    sim::SimControl inner;
    inner.cancelled = control.cancelled;
    inner.threads = control.threads;
    if (r.signals) options.signals = &r.signals->columns;
    try {
        return sim::simulate(*r.open, *r.analysis, *r.plan, r.folder.config.run, inner, options);
    } catch (const sim::SimCancelled&) {
        throw ServeError::cancelled();
    } catch (const sim::SimError& e) {
        throw ServeError(EngineErrorCode(e.code()), e.what());
    }
}

std::optional<SignalsGiven> signalsGiven(const std::optional<std::string>& folder, const std::optional<core::JSONValue>& config) {
    if (folder.has_value() != config.has_value())
        throw ServeError(EngineErrorCode::badRequest, "A signals folder and its configuration are given together or not at all.");
    if (!folder) return std::nullopt;
    return SignalsGiven{*folder, config->json()};
}

Replay prepareReplay(core::RunFolder folder, const std::shared_ptr<const data::OpenStore>& open,
                     const std::optional<SignalsGiven>& signals) {
    Replay r;
    r.folder = std::move(folder);
    const core::RunFolder& f = r.folder;
    std::error_code ec;
    if (f.portfolio || fs::exists(f.url / "portfolio.json", ec))
        throw ServeError(EngineErrorCode::engineError, "This engine can’t simulate a portfolio run again yet.");
    if (!f.script && !signals) {
        throw ServeError(EngineErrorCode::badRequest,
                         "The run " + f.name() + " was made from a signals folder, which it doesn’t keep: give the signals "
                         "folder and its configuration to simulate it again.");
    }
    if (f.daily.empty()) throw ServeError(EngineErrorCode::badRequest, "The run " + f.name() + " has no daily rows.");
    if (!open) throw ServeError(EngineErrorCode::noData, "Open the data the run was made on first.");
    // The data the run was made on, or a later version of it as it then stood.
    r.open = open;
    if (open->store()->fingerprint() != f.manifest.dataFingerprint) {
        if (!open->info().extendsFingerprint(f.manifest.dataFingerprint))
            throw ServeError(EngineErrorCode::badRequest,
                             "The run " + f.name() + " was made on other data. Open the data it was made on to see what it chose.");
        try {
            r.open = open->asOf(f.manifest.dataFingerprint);
        } catch (const data::DataError& e) {
            throw ServeError(EngineErrorCode(e.code()), e.what());
        }
    }
    if (data::dayNumber(f.daily.front().day) > r.open->through())
        throw ServeError(EngineErrorCode::badRequest, "The sealed lockbox hides every day of the run " + f.name() + ".");

    if (!f.script) {
        // The folder's rows stand in for the script; the strategy is the one the request gives
        // with them, else the one the run recorded.
        const core::Json given = signals->config.is_object() && signals->config.contains("strategy")
                                     ? signals->config["strategy"]
                                     : core::Json(nullptr);
        const core::Json strategy = !given.is_null() ? given : f.config.strategy ? f.config.strategy->json() : core::Json(nullptr);
        try {
            auto sig = std::make_shared<sim::SignalsStrategy>(sim::signalsStrategy(signals->folder, strategy, *r.open));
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
    std::map<std::string, double> values = f.params.value_or(std::map<std::string, double>{});
    for (const auto& d : analysis->params)
        if (!values.count(d.name)) values[d.name] = d.def;
    try {
        r.plan = std::make_shared<lang::Plan>(lang::Plan::compile(*analysis, values));
    } catch (const lang::PlanError& e) {
        throw ServeError(EngineErrorCode::scriptError, e.what());
    }
    r.analysis = std::move(analysis);
    return r;
}

core::DayChoices dayChoices(const Replay& r, const core::ChoicesParams& p, const sim::SimControl& control) {
    const std::vector<core::Day> days = chVisibleDays(r);
    core::DayChoices out;
    out.strategies = 1;
    out.first = core::Moment{days.front(), std::nullopt};
    out.last = core::Moment{days.back(), std::nullopt};
    ChRecorder rec;
    rec.anyChoices = true;
    if (p.date) rec.choicesDay = chRunDay(r, *p.date);
    else if (p.id || p.ticker) {
        out.security = chPicked(r, p);
        rec.security = out.security->id;
    } else {
        rec.choicesDay = data::dayNumber(days.back());
    }
    const sim::SimResult result = chReplay(r, rec, control);
    const auto filled = chFilled(result);
    for (const auto& c : rec.closes) {
        core::DayChoices::Close close;
        close.date = chMoment(c.day);
        close.strategy = 0;
        close.freeSlots = c.freeSlots;
        close.ranked = c.ranked;
        for (const auto& cand : c.candidates) close.candidates.push_back(chCandidate(cand, close.date.day, result, filled));
        out.closes.push_back(std::move(close));
    }
    return out;
}

core::ChoicesFunnel choicesFunnel(const Replay& r, const sim::SimControl& control) {
    const std::vector<core::Day> days = chVisibleDays(r);
    ChRecorder rec;
    rec.anyChoices = true;
    rec.skipLast = true;
    rec.tally = true;
    const sim::SimResult result = chReplay(r, rec, control);
    core::ChoicesFunnel f = std::move(rec.funnel);
    f.strategies = 1;
    f.first = core::Moment{days.front(), std::nullopt};
    f.last = core::Moment{days.back(), std::nullopt};
    for (size_t row : rec.orderRows)
        if (row < result.orders.size()) ++f.orders[result.orders[row].status];
    f.headline = chHeadline(f, rec.closesCounted);
    return f;
}

core::Holdings holdingsAt(const Replay& r, const std::string& date, const sim::SimControl& control) {
    const std::vector<core::Day> days = chVisibleDays(r);
    ChRecorder rec;
    rec.holdingsDay = chRunDay(r, date);
    const sim::SimResult result = chReplay(r, rec, control);
    if (!rec.held)
        throw ServeError(EngineErrorCode::badRequest, "Simulating the run " + r.folder.name() + " again didn’t reach " + date +
                                                          ", so what it held then can’t be told.");
    const core::DailyRow& row = result.daily[static_cast<size_t>(rec.held->dayIndex)];
    core::Holdings h;
    h.date = data::dayOf(rec.held->day);
    h.first = days.front();
    h.last = days.back();
    h.currency = r.folder.currency();
    h.cash = row.cash;
    h.shortProceeds = row.shortProceeds;
    h.equity = row.equity;
    int64_t gross = 0, net = 0;
    for (const auto& x : rec.held->positions) {
        core::Holdings::Position p;
        p.security = x.id;
        p.ticker = x.ticker;
        p.name = x.name;
        p.kind = std::string(data::kindWord(x.kind));
        p.side = x.dir > 0 ? core::Direction::long_ : core::Direction::short_;
        p.steps = x.qty;
        if (x.decimals > 0) p.decimals = x.decimals;
        if (x.kind == data::SecurityKind::future) p.pointValue = core::Money{x.pointValue};
        p.currency = core::Currency::fromRaw(x.currency);
        p.entry = x.entry;
        // Average cost of what is held: the opening fills of this position, each at its price.
        const core::Side opening = x.dir > 0 ? core::Side::buy : core::Side::short_;
        __int128 paid = 0;
        int64_t bought = 0;
        for (const auto& f : result.fills)
            if (f.security == x.id && f.side == opening && !(f.moment < x.entry) && f.moment.day <= h.date) {
                paid += static_cast<__int128>(f.price.micros) * f.qty.steps;
                bought += f.qty.steps;
            }
        p.cost = core::Money{bought > 0 ? static_cast<int64_t>(paid / bought) : 0};
        p.close = core::Money{x.close};
        p.value = core::Money{x.dir * x.value};
        if (row.equity.micros > 0) p.weight = static_cast<double>(p.value.micros) / static_cast<double>(row.equity.micros);
        p.openPnL = core::Money{x.dir * (x.value - x.cost)};
        p.barsHeld = x.barsHeld;
        if (x.settled) p.settled = true;
        gross += x.value;
        net += x.dir * x.value;
        h.positions.push_back(std::move(p));
    }
    h.gross = core::Money{gross};
    h.net = core::Money{net};
    return h;
}

core::Json answerChoices(const core::ChoicesParams& p, const std::shared_ptr<const data::OpenStore>& open,
                         const sim::SimControl& control) {
    const int picks = (p.date ? 1 : 0) + (p.id ? 1 : 0) + (p.ticker ? 1 : 0);
    if (picks > 1)
        throw ServeError(EngineErrorCode::badRequest, "Ask about one of a date, a security id or a ticker, not several.");
    const std::optional<SignalsGiven> signals = signalsGiven(p.signalsFolder, p.config);
    if (p.ticker && p.ticker->empty()) throw ServeError(EngineErrorCode::badRequest, "The ticker asked about is empty.");
    const Replay r = prepareReplay(p.dir, open, signals);
    if (p.strategy && *p.strategy != 0)
        throw ServeError(EngineErrorCode::badRequest, "The run " + r.folder.name() + " has 1 strategy, so there is no strategy " +
                                                          std::to_string(*p.strategy + 1) + ".");
    if (p.summary.value_or(false)) return choicesFunnel(r, control).toJson();
    return dayChoices(r, p, control).toJson();
}

core::Json answerHoldings(const core::HoldingsParams& p, const std::shared_ptr<const data::OpenStore>& open,
                          const sim::SimControl& control) {
    if (!core::Day::fromIso(p.date))
        throw ServeError(EngineErrorCode::badRequest, "The date \"" + p.date + "\" is not a day of the form YYYY-MM-DD.");
    const Replay r = prepareReplay(p.dir, open, signalsGiven(p.signalsFolder, p.config));
    return holdingsAt(r, p.date, control).toJson();
}

}  // namespace qm::engine::study
