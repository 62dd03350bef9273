// Each statement's rules, and the strategy's rules across its statements.
#include "engine/lang/checker/CheckerPass.h"

#include <algorithm>

#include "engine/lang/NumberText.h"

namespace qm::engine::lang::checking {

// Checks each statement by itself, then the script as a whole. checkStatement() types a
// statement's expressions and tests their units, ranges and constancy for its kind, using
// needCount() and a few local helpers. The outcome is kept in the ExprInfo of each expression,
// where `bad` means a problem was already found, so later tests stay quiet about it.
// strategyRules() then looks for missing, repeated and conflicting statements; it reads those
// flags and intervals, so it has to run after checkStatements().
void Checker::needCount(int e, std::string_view what, int64_t min, bool allowZero) {
    // Optional clauses pass their index unchecked, and a negative one means the clause wasn't
    // written.
    if (e < 0) return;
    type(e);
    ExprInfo& i = in(e);
    if (i.bad) return;
    // A condition can't be a count, so it goes to the general number test and never reaches the
    // whole-number one.
    if (i.unit == Unit::Bool) { needNumber(e, what); return; }
    if (!wholeBars(e, "`" + std::string(what) + "`")) return;
    // The low end of the interval decides, so all values it covers must be large enough: 0 to 10
    // fails a minimum of 1. With `allowZero` any low end from 0 up passes, even below `min`.
    if (std::llround(i.iv.lo) < min && !(allowZero && i.iv.lo >= 0)) {
        problem("WINDOW_TOO_SMALL", "`" + std::string(what) + "` needs at least " + std::to_string(min), ex(e).start, ex(e).end);
        i.bad = true;
    }
}

void Checker::markParamsInText(uint32_t start, uint32_t end) {
    // The binary search relies on tokens being sorted by start. It finds the first token that
    // begins at or after `start`, and the loop stops at the first one that ends past `end`.
    auto it = std::lower_bound(s_.tokens.begin(), s_.tokens.end(), start,
                               [](const Token& t, uint32_t v) { return t.start < v; });
    for (; it != s_.tokens.end() && it->end <= end; ++it)
        if (it->kind == Tok::Word) useParam(wordText(text_, *it));
}

void Checker::checkStatement(int si) {
    Stmt& st = s_.stmts[static_cast<size_t>(si)];
    // Set afresh for each statement, so typing doesn't see the kind or timeframe left by the one
    // before.
    ctxKind_ = st.kind;
    timeframe_ = nullptr;
    if (st.failed) {
        // The expressions of a failed statement aren't typed, so words in its text count as uses.
        // Otherwise a syntax error would also bring a warning that its params are unused.
        markParamsInText(st.start, st.end);
        return;
    }
    auto stopLike = [&](int e, std::string_view word) {
        if (e < 0) return;
        type(e);
        ExprInfo& i = in(e);
        if (i.bad) return;
        needNumber(e, word);
        // Tested again because needNumber() may have found a problem of its own.
        if (i.bad) return;
        // With `at` set, only a price or an amount of money passes. Without it a percent passes as
        // well, so 5% is accepted in one form and refused in the other.
        bool ok = st.at ? (i.unit == Unit::Price || i.money) : (i.unit == Unit::Percent || i.unit == Unit::Price || i.money);
        if (!ok) {
            problem("STOP_UNITS",
                    "write `" + std::string(word) + " 5%` for a share of the entry price or `" + std::string(word) +
                        " $5` for a price distance",
                    ex(e).start, ex(e).end);
            i.bad = true;
        }
    };
    auto sizeUnits = [&](int e, bool allowShares) {
        if (e < 0) return;
        type(e);
        ExprInfo& i = in(e);
        if (i.bad) return;
        needNumber(e, "size");
        if (i.bad) return;
        // A share count has to be a plain number: `100 shares` passes and `5% shares` doesn't.
        // Without `shares` it is the reverse: 5% or $10000 pass and a bare 100 is refused.
        bool ok = st.shares ? (allowShares && isDimensionless(i.unit) && i.unit != Unit::Percent) : (i.unit == Unit::Percent || i.money);
        if (!ok) {
            problem("SIZE_UNITS", "write `size 5%` for a share of equity, `size $10000` for an amount or `size 100 shares`",
                    ex(e).start, ex(e).end);
            i.bad = true;
            return;
        }
        if (!i.constant) {
            problem("NOT_CONSTANT", "the amount must be a number or a param, not a value per bar", ex(e).start, ex(e).end);
            i.bad = true;
        }
    };
    auto share = [&](int e, std::string_view what, bool band) {
        if (e < 0) return;
        type(e);
        ExprInfo& i = in(e);
        if (i.bad) return;
        needNumber(e, what);
        if (i.bad) return;
        if (!i.constant) {
            problem("NOT_CONSTANT", std::string(what) + " must be a number or a param, not a value per bar", ex(e).start, ex(e).end);
            i.bad = true;
            return;
        }
        // A plain number is read as a fraction, so 0.25 means the same as 25%.
        if (!(i.unit == Unit::Percent || i.unit == Unit::Number)) {
            problem("PCT_OUT_OF_RANGE", std::string(what) + " is a share above 0% and at most 100%", ex(e).start, ex(e).end);
            i.bad = true;
            return;
        }
        // The ends differ: a band may be 0% but not 100%, and a share may be 100% but not 0%. The
        // whole interval has to fit, so 0.1 to 1.2 fails even if its default is 0.5.
        bool ok = band ? (i.iv.lo >= 0 && i.iv.hi < 1) : (i.iv.lo > 0 && i.iv.hi <= 1);
        if (!ok) {
            problem("PCT_OUT_OF_RANGE", std::string(what) + " is a share above 0% and at most 100%", ex(e).start, ex(e).end);
            i.bad = true;
        }
    };
    switch (st.kind) {
    case SK::Universe: {
        for (auto* list : {&st.selectors, &st.refinements, &st.exclusions})
            for (const auto& sel : *list)
                for (const auto& nm : sel.names) {
                    // Names are looked up only when there is a data source with the matching
                    // callback. An unknown name is a warning, not a problem, and the marked span
                    // is one character wider on both sides than the name.
                    if (!data_) continue;
                    if (sel.word == "members" && data_->hasIndex && !data_->hasIndex(nm.text))
                        warning("UNKNOWN_INDEX", "the open data has no index `" + nm.text + "`", nm.start - 1, nm.end + 1);
                    else if (sel.word == "symbols" && data_->hasTicker && !data_->hasTicker(nm.text))
                        warning("UNKNOWN_TICKER", "no security has the ticker `" + nm.text + "` in the open data", nm.start - 1,
                                nm.end + 1);
                    else if ((sel.word == "sector" || sel.word == "industry" || sel.word == "exchange") && data_->hasGroup &&
                             !data_->hasGroup(sel.word, nm.text))
                        warning("UNKNOWN_GROUP", "the open data has no " + sel.word + " `" + nm.text + "`", nm.start - 1,
                                nm.end + 1);
                }
        break;
    }
    case SK::Filter:
        type(st.expr);
        needCondition(st.expr, "filter");
        break;
    case SK::Binding:
        // Only the declaration that owns the name goes through typeBinding(). A repeated or
        // reserved name is typed as a loose expression, so mistakes inside it are still found.
        // Testing count() first keeps operator[] from adding an entry.
        if (st.expr >= 0 && a_.bindings.count(st.name.text) && a_.bindings[st.name.text] == si) typeBinding(si);
        else if (st.expr >= 0) type(st.expr);
        break;
    case SK::Param: break;
    case SK::Rank:
        type(st.expr);
        needNumber(st.expr, "rank by");
        break;
    case SK::Size:
        // The word selects the form of sizing. An `equal` size has no amount to check and goes
        // straight to the position count below.
        if (st.word == "amount") sizeUnits(st.expr, true);
        if (st.word == "risk") {
            type(st.expr);
            ExprInfo& r = in(st.expr);
            // The risk has to be a percent that is the same on every bar. The distance after `per`
            // has no such test and may change from bar to bar, but it must be a price or money.
            if (!r.bad && (r.unit != Unit::Percent || !r.constant)) {
                problem("SIZE_UNITS", "write `size 5%` for a share of equity, `size $10000` for an amount or `size 100 shares`",
                        ex(st.expr).start, ex(st.expr).end);
                r.bad = true;
            }
            if (st.expr2 >= 0) {
                type(st.expr2);
                ExprInfo& d = in(st.expr2);
                needNumber(st.expr2, "per");
                if (!d.bad && !(d.unit == Unit::Price || d.money)) {
                    problem("STOP_UNITS", "write `stop 5%` for a share of the entry price or `stop $5` for a price distance",
                            ex(st.expr2).start, ex(st.expr2).end);
                    d.bad = true;
                }
            }
        }
        needCount(st.maxPositions, "max positions", 1);
        break;
    case SK::Fill: case SK::FlatAtClose: case SK::SameBar: break;
    case SK::Entry:
        if (st.expr >= 0) {
            type(st.expr);
            ExprInfo& i = in(st.expr);
            needNumber(st.expr, st.word);
            // An entry level is compared with the market price, so a percent or a plain number has
            // no meaning here.
            if (!i.bad && !(i.unit == Unit::Price || i.money)) {
                problem("UNIT_MISMATCH", "can't compare a " + std::string(unitName(i.unit)) + " with a Price: `" + src(st.expr) + "`",
                        ex(st.expr).start, ex(st.expr).end);
                i.bad = true;
            }
        }
        break;
    case SK::EnterLong: case SK::EnterShort:
        type(st.expr);
        // The side only changes the wording, so that the message repeats the form the script used.
        needCondition(st.expr, st.kind == SK::EnterLong ? (st.side == 1 ? "enter long when" : "enter when") : "enter short when");
        break;
    case SK::Exit: case SK::ExitLong: case SK::ExitShort:
        // An exit may have a condition, a bar count or both, so the two parts are checked
        // separately.
        if (st.expr >= 0) {
            type(st.expr);
            needCondition(st.expr, st.kind == SK::Exit ? "exit when" : st.kind == SK::ExitLong ? "exit long when" : "exit short when");
        }
        needCount(st.expr2, "after … bars", 1);
        break;
    case SK::Add:
        // The added amount follows the same unit rules as `size`. Here `expr2` is the amount and
        // `expr` the condition.
        if (st.expr2 >= 0) sizeUnits(st.expr2, true);
        type(st.expr);
        needCondition(st.expr, "when");
        break;
    case SK::Stop: stopLike(st.expr, "stop"); break;
    case SK::Target: stopLike(st.expr, "target"); break;
    case SK::Trail: stopLike(st.expr, "trail"); break;
    case SK::MaxBars: needCount(st.expr, "max bars", 1); break;
    case SK::MaxPositions: needCount(st.expr, "max positions", 1); break;
    case SK::MaxAdds: needCount(st.expr, "max adds", 1); break;
    case SK::MaxScaleOuts: needCount(st.expr, "max scale outs", 1); break;
    case SK::MaxPosition: {
        type(st.expr);
        ExprInfo& i = in(st.expr);
        // A limit on position size is a constant percent or amount of money. Unlike `size`, it has
        // no form in shares.
        if (!i.bad && !((i.unit == Unit::Percent || i.money) && i.constant)) {
            problem("SIZE_UNITS", "write `size 5%` for a share of equity, `size $10000` for an amount or `size 100 shares`",
                    ex(st.expr).start, ex(st.expr).end);
            i.bad = true;
        }
        break;
    }
    case SK::ScaleOut:
        share(st.expr, "the share sold", false);
        if (st.expr2 >= 0) {
            type(st.expr2);
            // `expr2` has two roles. With `at` it is a profit level and has to be a constant
            // percent; otherwise it is the condition that triggers the sale.
            if (st.at) {
                ExprInfo& i = in(st.expr2);
                if (!i.bad && !(i.unit == Unit::Percent && i.constant)) {
                    problem("STOP_UNITS", "write `target 5%` for a share of the entry price or `target $5` for a price distance",
                            ex(st.expr2).start, ex(st.expr2).end);
                    i.bad = true;
                }
            } else {
                needCondition(st.expr2, "when");
            }
        }
        break;
    case SK::Rebalance:
        // A rebalance by week, month or quarter may have no expression here, and needCount() skips
        // it.
        needCount(st.expr, "every … days", 1);
        if (st.band >= 0) share(st.band, "the band", true);
        // For a rebalance the `maxPositions` slot holds the `keep top` count.
        needCount(st.maxPositions, "keep top", 1);
        break;
    case SK::Unknown: break;
    }
}

void Checker::checkStatements() {
    for (size_t i = 0; i < s_.stmts.size(); ++i) checkStatement(static_cast<int>(i));
    // Unused params
    std::set<std::string> reported;
    for (const auto& p : a_.params) {
        // Runs after all statements are checked, because a param may be used above the line that
        // declares it. Uses are recorded by declaring statement, not by name.
        if (usedParams_.count(p.stmt)) continue;
        const Stmt& st = s_.stmts[static_cast<size_t>(p.stmt)];
        warning("UNUSED_PARAM", "param `" + p.name + "` isn't used", st.name.start, st.name.end);
    }
}

void Checker::strategyRules() {
    // Without a kind there is no telling which rules apply, so none are tested.
    if (!s_.kind) return;
    bool scan = *s_.kind == "scan";
    const std::string kind = *s_.kind;
    uint32_t hs = s_.headerStart, he = s_.headerEnd;
    // Problems about something missing have no statement to point at. They mark the header, or the
    // very start of the text when there is none.
    if (!s_.hasHeader) hs = he = 0;
    // Duplicates
    std::map<std::string, int> firstOf;
    bool hasUniverse = false, hasEnter = false, hasEnterShort = false, hasEnterLong = false, hasExitish = false;
    bool hasSize = false, hasMaxPositions = false, hasRank = false, hasAdd = false, hasCondScale = false, hasAtScale = false;
    bool hasStopType = false, hasTargetType = false;
    int sizeStmt = -1, rebalanceStmt = -1, fillStmt = -1;
    for (size_t i = 0; i < s_.stmts.size(); ++i) {
        const Stmt& st = s_.stmts[i];
        SK k = st.kind;
        if (k == SK::Unknown) continue;
        // A scan allows just these five kinds. Another kind is reported once and skipped, so it
        // can't also be called a duplicate.
        if (scan && !(k == SK::Universe || k == SK::Filter || k == SK::Binding || k == SK::Param || k == SK::Rank)) {
            std::string w(text_.substr(st.start, st.firstWordEnd - st.start));
            problem("NOT_IN_SCAN", "`" + w + "` belongs in a strategy: a scan lists the members that pass its filters", st.start,
                    st.firstWordEnd);
            continue;
        }
        // An empty key means the statement may be repeated, as with filters, entries, exits, adds
        // and scale-outs.
        std::string key;
        switch (k) {
        case SK::Universe: case SK::Rank: case SK::Size: case SK::Fill: case SK::MaxBars: case SK::MaxPositions:
        case SK::MaxPosition: case SK::FlatAtClose: case SK::SameBar: case SK::MaxAdds: case SK::MaxScaleOuts:
        case SK::Rebalance: case SK::Stop: case SK::Target: case SK::Trail:
            key = std::string(statementKindName(k));
            break;
        case SK::Entry:
            // Side 0 is an entry setting for both sides, 1 is long and 2 is short.
            if (!st.failed) key = st.side == 0 ? "entry" : st.side == 1 ? "entry long" : "entry short";
            break;
        default: break;
        }
        if (!key.empty()) {
            std::vector<std::string> keys = {key};
            // A setting for both sides claims both keys, so `entry long` after it is a duplicate,
            // while `entry long` and `entry short` can stand together.
            if (key == "entry") keys = {"entry long", "entry short"};
            for (const auto& kk : keys) {
                auto it = firstOf.find(kk);
                if (it != firstOf.end()) {
                    std::string words(text_.substr(st.start, std::max(st.wordsEnd, st.firstWordEnd) - st.start));
                    problem("DUPLICATE_STATEMENT",
                            "`" + words + "` is already set on line " + std::to_string(s_.stmts[static_cast<size_t>(it->second)].line),
                            st.start, std::max(st.wordsEnd, st.firstWordEnd));
                    // One message per statement is enough, even if both keys are taken.
                    break;
                }
                firstOf[kk] = static_cast<int>(i);
            }
        }
        // Apart from scale-outs, statements count here even when they failed to parse, so a broken
        // entry line isn't also reported as a missing entry.
        switch (k) {
        case SK::Universe: hasUniverse = true; break;
        case SK::EnterLong: hasEnter = hasEnterLong = true; break;
        case SK::EnterShort: hasEnter = hasEnterShort = true; break;
        case SK::Exit: case SK::ExitLong: case SK::ExitShort: case SK::MaxBars: case SK::Rebalance: case SK::FlatAtClose:
            // A rebalance counts as a way out of a position, like an exit, a bar limit or closing
            // flat.
            hasExitish = true;
            if (k == SK::Rebalance) rebalanceStmt = static_cast<int>(i);
            break;
        case SK::Stop: case SK::Trail: hasExitish = hasStopType = true; break;
        case SK::Target: hasExitish = hasTargetType = true; break;
        case SK::Size: hasSize = true; sizeStmt = static_cast<int>(i); if (st.maxPositions >= 0) hasMaxPositions = true; break;
        case SK::MaxPositions: hasMaxPositions = true; break;
        case SK::Rank: hasRank = true; break;
        case SK::Add: hasAdd = true; break;
        case SK::ScaleOut:
            if (!st.failed) {
                // A scale-out at a level counts as a target for the same-bar rule below. It isn't
                // counted as an exit, so a strategy with nothing else to close positions still
                // gets the NO_EXIT warning.
                if (st.at) { hasAtScale = true; hasTargetType = true; }
                else hasCondScale = true;
            }
            break;
        case SK::Fill: fillStmt = static_cast<int>(i); break;
        default: break;
        }
    }
    if (!hasUniverse)
        problem("MISSING_UNIVERSE", "a " + kind + " needs a `universe`, as in `universe all`", hs, he);
    // The rules from here on concern positions, which a scan doesn't have.
    if (scan) return;
    if (!hasEnter) problem("MISSING_ENTRY", "the strategy never enters: add `enter long when …`", hs, he);
    if (!hasExitish) warning("NO_EXIT", "nothing closes a position: add `exit when …`, a stop, a target, a trail, `max bars` or `rebalance`", hs, he);
    if (!hasSize && !hasMaxPositions)
        warning("DEFAULT_SIZE", "no `size`: each position gets a tenth of equity (equal weight, max 10 positions)", hs, he);
    if (sizeStmt >= 0) {
        const Stmt& st = s_.stmts[static_cast<size_t>(sizeStmt)];
        // Equal weight needs a number of slots to divide by. It may come from the size statement
        // itself or from a separate `max positions`.
        if (st.word == "equal" && !hasMaxPositions)
            problem("EQUAL_WEIGHT_NEEDS_SLOTS",
                    "`equal weight` splits equity over `max N positions`: add it, as in `size equal weight, max 10 positions`",
                    st.clauseStart, st.clauseEnd);
    }
    // Scale-outs
    if (hasAtScale && hasCondScale) {
        bool firstAt = true;
        bool seen = false;
        for (const auto& st : s_.stmts) {
            if (st.kind != SK::ScaleOut || st.failed) continue;
            // The first usable scale-out sets the form for the script, and only the first one that
            // differs from it is reported.
            if (!seen) { firstAt = st.at; seen = true; continue; }
            if (st.at != firstAt) {
                problem("SCALE_OUT_MIXED", "scale out either at profit levels or when a condition holds, not both", st.start, st.end);
                break;
            }
        }
    }
    {
        double total = 0;
        const Stmt* last = nullptr;
        for (const auto& st : s_.stmts)
            if (st.kind == SK::ScaleOut && !st.failed && st.at && st.expr >= 0 && !in(st.expr).bad) {
                // The sum uses the default shares, not the intervals. Steps of 50%, 30% and 30%
                // add up to 1.1 and are reported as 110%, marked at the last step.
                total += in(st.expr).iv.def;
                last = &st;
            }
        // The small margin keeps rounding in the sum from rejecting steps that come to exactly
        // 100%.
        if (last && total > 1 + 1e-9)
            problem("SCALE_OUT_TOO_MUCH",
                    "the scale-out steps sell " + formatNumber(std::round(total * 1e6) / 1e4) + "% of the position; at most 100%",
                    last->start, last->end);
    }
    // The same default as in derive(), so the rule and the published fill agree when the script
    // names none.
    std::string fill = fillStmt >= 0 ? s_.stmts[static_cast<size_t>(fillStmt)].word : "next_open";
    for (const auto& st : s_.stmts) {
        if (st.kind != SK::Entry || st.failed) continue;
        if (st.word != "market" && fill == "same_close_approx")
            problem("ENTRY_NEEDS_NEXT_BAR", "a limit or stop entry waits for the next bar, so it can't fill at `same_close_approx`",
                    st.start, st.end);
        // With no entry at all, MISSING_ENTRY has already said so and this warning would add
        // nothing.
        if (st.side == 1 && !hasEnterLong && hasEnter)
            warning("SETTING_UNUSED", "`" + std::string(text_.substr(st.start, st.wordsEnd - st.start)) +
                                          "` has nothing to apply to: the script has no `enter long when …`",
                    st.start, st.wordsEnd);
        if (st.side == 2 && !hasEnterShort && hasEnter)
            warning("SETTING_UNUSED", "`" + std::string(text_.substr(st.start, st.wordsEnd - st.start)) +
                                          "` has nothing to apply to: the script has no `enter short when …`",
                    st.start, st.wordsEnd);
    }
    for (const auto& st : s_.stmts) {
        if (st.failed) continue;
        std::string words(text_.substr(st.start, std::max(st.wordsEnd, st.firstWordEnd) - st.start));
        if (st.kind == SK::MaxAdds && !hasAdd)
            warning("SETTING_UNUSED", "`" + words + "` has nothing to apply to: the script has no an `add` statement", st.start,
                    st.wordsEnd);
        // The maximum matters only for scale-outs on a condition. With levels, derive() lists the
        // written steps and doesn't read it.
        if (st.kind == SK::MaxScaleOuts && !hasCondScale)
            warning("SETTING_UNUSED", "`" + words + "` has nothing to apply to: the script has no `scale out … when`", st.start,
                    st.wordsEnd);
        // The setting needs both sides: a stop or trail, and a target or a scale-out at a level.
        if (st.kind == SK::SameBar && !(hasStopType && hasTargetType))
            warning("SETTING_UNUSED", "`" + words + "` has nothing to apply to: the script has no stop and target", st.start,
                    std::max(st.wordsEnd, st.firstWordEnd));
    }
    if (rebalanceStmt >= 0) {
        const Stmt& st = s_.stmts[static_cast<size_t>(rebalanceStmt)];
        if (!hasRank)
            warning("REBALANCE_NEEDS_RANK", "`rebalance` holds the best-ranked candidates: add `rank by …` to say which are best",
                    st.start, st.firstWordEnd);
        // Both counts are compared at their defaults. Keeping the top 5 with 10 positions brings
        // the warning; keeping the top 20 doesn't.
        if (st.maxPositions >= 0 && !in(st.maxPositions).bad) {
            int64_t k = std::llround(in(st.maxPositions).iv.def);
            int64_t slots = -1;
            for (const auto& o : s_.stmts) {
                if (o.failed) continue;
                int e = o.kind == SK::MaxPositions ? o.expr : (o.kind == SK::Size ? o.maxPositions : -1);
                // The last usable count wins, whether from `max positions` or the size statement.
                // If none is found, `slots` stays -1 and the comparison is skipped.
                if (e >= 0 && !in(e).bad) slots = std::llround(in(e).iv.def);
            }
            if (slots > 0 && k < slots)
                warning("KEEP_BELOW_SLOTS",
                        "`keep top " + std::to_string(k) + "` is below the " + std::to_string(slots) +
                            " positions held, so it keeps nothing the ranking wouldn't",
                        st.clauseStart, st.clauseEnd);
        }
    }
    // Coins aren't shorted.
    for (const auto& st : s_.stmts) {
        // Only the first universe that parsed is considered, the same one derive() takes its
        // markets from. Comparing addresses works because the loop variable is a reference into
        // s_.stmts.
        if (st.kind != SK::Universe || st.failed || &st != &*std::find_if(s_.stmts.begin(), s_.stmts.end(), [](const Stmt& x) {
                return x.kind == SK::Universe && !x.failed;
            }))
            continue;
        // A universe without selectors isn't crypto only, and one other selector is enough to drop
        // the warning, since shorts can then trade in that part.
        bool onlyCrypto = !st.selectors.empty();
        for (const auto& sel : st.selectors)
            if (sel.word != "crypto") onlyCrypto = false;
        if (onlyCrypto)
            for (const auto& e : s_.stmts)
                if (e.kind == SK::EnterShort)
                    warning("COIN_SHORT_ONLY", "coins aren't sold short: `enter short` never trades in a `crypto` universe", e.start,
                            e.end);
    }
}

}  // namespace qm::engine::lang::checking
