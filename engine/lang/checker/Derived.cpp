// The fields derived for the compiler once a script checks, and the order of the whole pass.
#include "engine/lang/checker/CheckerPass.h"

#include <algorithm>

namespace qm::engine::lang::checking {

// Turns the results of the earlier checks into the summary fields of a_.check: kind, params,
// lookback and markets, and for a strategy also the holding bound, fill, setting params,
// rebalance, adds and scale-outs. The work is mostly loops over s_.stmts that read each
// expression's ExprInfo, above all its interval `iv` and its `bad` flag. run() sizes the shared
// tables and calls the passes in order. derive() comes last because the names, intervals and flags
// it reads are written by the passes before it.
void Checker::derive() {
    core::ScriptCheck& c = a_.check;
    if (s_.kind) c.kind = *s_.kind == "scan" ? core::ScriptKind::scan : core::ScriptKind::strategy;
    if (s_.kind && s_.name && s_.hasHeader) c.strategy = *s_.name;
    bool strategy = s_.kind && *s_.kind == "strategy";
    if (c.kind) {
        std::vector<core::ParamInfo> ps;
        LineIndex li(text_);
        for (const auto& d : a_.params) {
            if (!d.valid) continue;
            const Stmt& st = s_.stmts[static_cast<size_t>(d.stmt)];
            core::ParamInfo p;
            p.name = d.name;
            p.defaultValue = d.def;
            p.lo = d.lo;
            p.hi = d.hi;
            p.step = d.step;
            // Integer bounds are given only for a whole param, whose ends are whole values
            // already, so rounding just changes the type: 5..20 becomes {5, 20}.
            if (d.whole) p.whole = std::vector<int64_t>{std::llround(d.lo), std::llround(d.hi)};
            p.line = li.line(st.start);
            p.col = li.col(st.start);
            ps.push_back(p);
        }
        c.params = ps;
    }
    // After a lexical, syntax or header error the lookback fields stay untouched.
    if (!s_.lexicalError && !s_.syntaxError && !s_.headerError) {
        // The largest over every statement's expressions (each composes what it reads).
        Lookback lb;
        // A negative index marks a slot the statement doesn't fill. The three measures are
        // maximised separately, so they may come from different statements: 20 bars in one and 3
        // days in another give 20 and 3.
        for (const auto& st : s_.stmts)
            for (int e : {st.expr, st.expr2, st.maxPositions, st.band}) {
                if (e < 0) continue;
                const ExprInfo& i = a_.info[static_cast<size_t>(e)];
                lb.daily = std::max(lb.daily, i.lb.daily);
                lb.bars = std::max(lb.bars, i.lb.bars);
                lb.days = std::max(lb.days, i.lb.days);
            }
        c.lookback = lb.daily;
        c.lookbackBars = lb.bars;
        c.lookbackDays = lb.days;
    }
    if (strategy) {
        // Holding bound per traded side.
        bool longSide = false, shortSide = false;
        std::optional<int64_t> bothBound, longBound, shortBound;
        // An empty bound means no limit so far. After that the smaller value wins: 20, then 10,
        // leaves 10.
        auto tighten = [](std::optional<int64_t>& b, int64_t v) { b = b ? std::min(*b, v) : v; };
        std::string fill = "next_open";
        for (const auto& st : s_.stmts) {
            // The side is noted before the failed test, so an entry that didn't parse still counts
            // as trading that side.
            if (st.kind == SK::EnterLong) longSide = true;
            if (st.kind == SK::EnterShort) shortSide = true;
            if (st.failed) continue;
            // The upper end of the interval is the longest hold the expression can allow, so an
            // interval of 5 to 20 counts as 20.
            if (st.kind == SK::MaxBars && st.expr >= 0 && !in(st.expr).bad) tighten(bothBound, std::llround(in(st.expr).iv.hi));
            if ((st.kind == SK::Exit || st.kind == SK::ExitLong || st.kind == SK::ExitShort) && st.expr2 >= 0 &&
                !in(st.expr2).bad) {
                int64_t v = std::llround(in(st.expr2).iv.hi);
                if (st.kind == SK::Exit) tighten(bothBound, v);
                else if (st.kind == SK::ExitLong) tighten(longBound, v);
                else tighten(shortBound, v);
            }
            if (st.kind == SK::Fill) fill = st.word;
        }
        auto sideBound = [&](std::optional<int64_t> s) {
            // A side is held to the tighter of the common limit and its own. With 20 for both and
            // 10 for long, long gets 10 and short gets 20.
            std::optional<int64_t> b = bothBound;
            if (s) b = b ? std::min(*b, *s) : *s;
            return b;
        };
        if (longSide || shortSide) {
            std::optional<int64_t> lb = sideBound(longBound), sb = sideBound(shortBound);
            // One traded side without a limit leaves maxBars unset, since a position there has no
            // known end. Otherwise the looser side decides: long 10 and short 20 give 20. The test
            // also guards the dereferences on the next line.
            bool bounded = (!longSide || lb) && (!shortSide || sb);
            if (bounded) c.maxBars = std::max(longSide ? *lb : 0, shortSide ? *sb : 0);
        }
        c.fill = core::enumFromText<core::FillTiming>(fill).value_or(core::FillTiming::nextOpen);
        // Setting params.
        std::vector<core::SettingParam> sp;
        auto addRefs = [&](int e, SK k) {
            std::vector<std::string> ps;
            paramRefs(e, ps);
            for (const auto& p : ps) {
                // A param is listed once per kind of statement that reads it, in order of first
                // use. One read by both a size and a stop appears twice, under different kinds.
                core::SettingParam x{p, std::string(statementKindName(k))};
                if (std::find(sp.begin(), sp.end(), x) == sp.end()) sp.push_back(x);
            }
        };
        for (const auto& st : s_.stmts) {
            if (st.failed) continue;
            switch (st.kind) {
            case SK::Size: addRefs(st.expr, st.kind); addRefs(st.expr2, st.kind); addRefs(st.maxPositions, st.kind); break;
            case SK::Stop: case SK::Target: case SK::Trail: case SK::MaxBars: case SK::MaxPositions: case SK::MaxPosition:
            case SK::MaxAdds: case SK::MaxScaleOuts: case SK::Entry:
                addRefs(st.expr, st.kind);
                break;
            // Here `expr` is the exit condition, so only the bar count in `expr2` is a setting.
            case SK::Exit: case SK::ExitLong: case SK::ExitShort: addRefs(st.expr2, st.kind); break;
            case SK::Add: addRefs(st.expr2, st.kind); break;
            // `expr2` is a profit level when `at` is set and a condition otherwise. Only the level
            // counts as a setting.
            case SK::ScaleOut: addRefs(st.expr, st.kind); if (st.at) addRefs(st.expr2, st.kind); break;
            case SK::Rebalance: addRefs(st.expr, st.kind); addRefs(st.band, st.kind); addRefs(st.maxPositions, st.kind); break;
            default: break;
            }
        }
        c.settingParams = sp;
        // Rebalance, adds, scale-outs.
        bool anyAdd = false, anyScale = false;
        std::optional<int64_t> maxAdds, maxScaleOuts;
        for (const auto& st : s_.stmts) {
            if (st.kind == SK::Rebalance && !st.failed) {
                core::RebalanceInfo r;
                if (st.word == "week") r = {"week", 5};
                else if (st.word == "month") r = {"month", 21};
                else if (st.word == "quarter") r = {"quarter", 63};
                else if (st.expr >= 0) {
                    const Expr& e = ex(st.expr);
                    r.every = std::string(text_.substr(e.start, e.end - e.start)) + " days";
                    // The day count takes the upper end of the interval, while `every` keeps the
                    // text as written. A bad expression gives 0 days.
                    r.days = in(st.expr).bad ? 0 : std::llround(in(st.expr).iv.hi);
                }
                // The first usable rebalance is kept and later ones are ignored.
                if (!c.rebalance) c.rebalance = r;
            }
            if (st.kind == SK::Add) anyAdd = true;
            if (st.kind == SK::ScaleOut) anyScale = true;
            if (st.kind == SK::MaxAdds && !st.failed && st.expr >= 0 && !in(st.expr).bad) maxAdds = std::llround(in(st.expr).iv.hi);
            if (st.kind == SK::MaxScaleOuts && !st.failed && st.expr >= 0 && !in(st.expr).bad)
                maxScaleOuts = std::llround(in(st.expr).iv.hi);
        }
        // With an `add` statement but no usable `max adds`, the count is 1.
        if (anyAdd) c.adds = maxAdds.value_or(1);
        if (anyScale) {
            std::vector<core::ScaleOutInfo> so;
            bool anyAt = false;
            for (const auto& st : s_.stmts)
                if (st.kind == SK::ScaleOut && !st.failed && st.at) anyAt = true;
            for (const auto& st : s_.stmts) {
                if (st.kind != SK::ScaleOut || st.failed || st.expr < 0) continue;
                // Once any step has a level, only steps with levels are listed, each as a share
                // and its level.
                if (anyAt && st.at) so.push_back({defOf(st.expr), defOf(st.expr2)});
            }
            if (!anyAt) {
                double pct = 0;
                for (const auto& st : s_.stmts)
                    if (st.kind == SK::ScaleOut && !st.failed && st.expr >= 0) { pct = defOf(st.expr); break; }
                int64_t n = maxScaleOuts.value_or(1);
                // Without levels, the first usable share is repeated with no level: 25% with a
                // maximum of 3 gives three equal entries. The limit of 1000 keeps a huge maximum
                // from building a huge list.
                for (int64_t i = 0; i < n && i < 1000; ++i) so.push_back({pct, std::nullopt});
            }
            c.scaleOut = so;
        }
    }
    // Markets
    for (const auto& st : s_.stmts) {
        if (st.kind != SK::Universe || st.failed) continue;
        core::Markets m{0};
        for (const auto& sel : st.selectors) {
            if (sel.word == "crypto") m.insert(core::Markets::crypto());
            else if (sel.word == "futures") m.insert(core::Markets::futures());
            else if (sel.word == "forex") m.insert(core::Markets::forex());
            else if (sel.word == "symbols") {
                for (const auto& nm : sel.names) {
                    std::optional<core::Markets> km;
                    // A ticker counts as exchange-traded when there is no lookup or the lookup has
                    // no answer.
                    if (data_ && data_->marketsOf) km = data_->marketsOf(nm.text);
                    m.insert(km.value_or(core::Markets::exchange()));
                }
            } else m.insert(core::Markets::exchange());
        }
        if (m.isEmpty()) m = core::Markets::exchange();
        c.markets = m;
        // Only the first universe that parsed sets the markets.
        break;
    }
}

void Checker::run() {
    // These tables are indexed by expression or statement number, so they need their full size
    // before any pass writes to them.
    a_.info.assign(s_.exprs.size(), ExprInfo{});
    bindingState_.assign(s_.stmts.size(), 0);
    bindingInfo_.assign(s_.stmts.size(), ExprInfo{});
    a_.bindingLookback.assign(s_.stmts.size(), Lookback{});
    collectNames();
    // Needs the complete binding map from collectNames(), and has to mark the cycles before
    // checkStatements() types any binding.
    findCycles();
    checkStatements();
    strategyRules();
    derive();
}

}  // namespace qm::engine::lang::checking
