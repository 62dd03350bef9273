// The type of every expression: units, conditions and numbers, windows, comparisons, arithmetic,
// names and calls of functions and series.
#include "engine/lang/checker/CheckerPass.h"

#include <algorithm>
#include <charconv>

#include "engine/lang/NumberText.h"

namespace qm::engine::lang::checking {

// Gives the type of the binding at statement si, typing its expression on first use and answering
// from bindingInfo_ afterwards. In bindingState_, 1 means the expression is being typed right now
// and 2 means the result is cached. A request in state 1 comes from a binding that reaches itself,
// so it gets a bad result, which ends the recursion. State 3 is answered the same way, and neither
// case reports a problem here.
ExprInfo Checker::typeBinding(int si) {
    auto& state = bindingState_[static_cast<size_t>(si)];
    if (state == 2) return bindingInfo_[static_cast<size_t>(si)];
    ExprInfo r;
    if (state == 3 || state == 1) {
        r.bad = true;
        return r;
    }
    Stmt& st = s_.stmts[static_cast<size_t>(si)];
    // A statement that failed or has no expression is cached as bad, so later uses take the short
    // path at the top.
    if (st.failed || st.expr < 0) {
        r.bad = true;
        state = 2;
        bindingInfo_[static_cast<size_t>(si)] = r;
        return r;
    }
    // Must be set before type() runs: a name inside the expression can lead back here, and only
    // state 1 stops that loop.
    state = 1;
    SK saveKind = ctxKind_;
    const char* saveTf = timeframe_;
    // The result is cached for all users, so it must not depend on which one asked first. The
    // expression is therefore typed as a plain binding outside any timeframe call, and typeName
    // checks the nesting rules again at the place of use.
    ctxKind_ = SK::Binding;
    timeframe_ = nullptr;
    type(st.expr);
    ctxKind_ = saveKind;
    timeframe_ = saveTf;
    r = in(st.expr);
    state = 2;
    bindingInfo_[static_cast<size_t>(si)] = r;
    a_.bindingLookback[static_cast<size_t>(si)] = r.lb;
    return r;
}

// Expects e to be typed already. The bad flag means "don't report this again": a bad operand
// passes silently, and a new mismatch sets the flag so that enclosing expressions stay quiet about
// it.
void Checker::needCondition(int e, std::string_view context) {
    ExprInfo& i = in(e);
    if (i.bad || i.unit == Unit::Bool) return;
    problem("TYPE_MISMATCH",
            "`" + std::string(context) + "` needs a condition (true or false), but `" + src(e) + "` is a " +
                std::string(unitName(i.unit)),
            ex(e).start, ex(e).end);
    i.bad = true;
}

// The reverse of needCondition: any unit except Bool passes, so percents, prices and times all
// count as numbers here.
void Checker::needNumber(int e, std::string_view op) {
    ExprInfo& i = in(e);
    if (i.bad || i.unit != Unit::Bool) return;
    problem("TYPE_MISMATCH", "`" + std::string(op) + "` needs numbers, but `" + src(e) + "` is a condition", ex(e).start,
            ex(e).end);
    i.bad = true;
}

// Returns true when e can serve as a count of bars; otherwise it reports the problem, marks e bad
// and returns false. Expects e to be typed, since it reads the constant flag and the interval.
bool Checker::wholeBars(int e, const std::string& label) {
    ExprInfo& i = in(e);
    if (!i.constant) {
        problem("NOT_CONSTANT", label + " must be a number or a param, not a value per bar", ex(e).start, ex(e).end);
        i.bad = true;
        return false;
    }
    // A param with fractional values can't set a number of bars.
    std::vector<std::string> ps;
    // Params are judged by their declaration and not by their default, because a default of 20
    // says nothing about the other values the param may take. A binding's own formula is not
    // searched, so a binding used as a window is judged by its default value below.
    paramRefs(e, ps);
    for (const auto& p : ps) {
        auto it = a_.paramIndex.find(p);
        if (it != a_.paramIndex.end() && a_.params[static_cast<size_t>(it->second)].valid &&
            !a_.params[static_cast<size_t>(it->second)].whole) {
            problem("WINDOW_NOT_WHOLE",
                    "param `" + p + "` takes fractional values, so it can't set a number of bars: declare it with whole numbers",
                    ex(e).start, ex(e).end);
            i.bad = true;
            return false;
        }
    }
    // Without params the value is fixed, so the default is the value itself: 20 passes and 2.5 is
    // rejected.
    if (ps.empty() && !isWholeValue(i.iv.def)) {
        problem("WINDOW_NOT_WHOLE", label + " is a whole number of bars, not " + formatNumber(i.iv.def), ex(e).start,
                ex(e).end);
        i.bad = true;
        return false;
    }
    return true;
}

// Tests the low end of the interval, since a param may take any value in its range. With a minimum
// of 2, a param running from 1 to 50 is rejected even if its default is 20. An argument that is
// already bad, or that fails wholeBars, gets no second report.
void Checker::wholeWindow(int arg, std::string_view what, int minWindow, std::string_view fname) {
    ExprInfo& i = in(arg);
    if (i.bad || !wholeBars(arg, std::string(what))) return;
    if (std::llround(i.iv.lo) < minWindow) {
        problem("WINDOW_TOO_SMALL", "`" + std::string(fname) + "` needs at least " + bars(minWindow), ex(arg).start,
                ex(arg).end);
        i.bad = true;
    }
}

// Collects the params named in the tree under e, without duplicates and in the order they are met.
// A negative index is an absent expression and adds nothing. A name that is also a binding is
// skipped, matching typeName, where bindings win over params.
void Checker::paramRefs(int e, std::vector<std::string>& out) {
    if (e < 0) return;
    const Expr& x = ex(e);
    if (x.kind == EK::Name && a_.paramIndex.count(x.name) && !a_.bindings.count(x.name)) {
        if (std::find(out.begin(), out.end(), x.name) == out.end()) out.push_back(x.name);
    }
    for (int a : x.args) paramRefs(a, out);
}

// Types e and its operands and leaves the result in the table slot that in(e) returns; callers
// read it from there. The slot is reset first, so flags set on e before the call are lost.
// Operands must be typed before compare, needNumber or needCondition looks at them.
void Checker::type(int e) {
    Expr& x = ex(e);
    ExprInfo& r = in(e);
    r = ExprInfo{};
    // Counts nested type() calls and gives the level back on every return path. Bindings are typed
    // through type() as well, so a long chain of named values uses up the same limit as deep
    // brackets.
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(++d) {}
        ~DepthGuard() { --depth; }
    } guard(typeDepth_);
    if (typeDepth_ > kMaxCheckDepth) {
        // Only the first overrun is reported, while later ones are just marked bad; otherwise one
        // deep formula could yield a long run of equal messages.
        if (!typeDepthReported_)
            problem("NESTING_TOO_DEEP",
                    "formulas and the named values they use nest more than " + std::to_string(kMaxCheckDepth) + " deep",
                    x.start, x.end);
        typeDepthReported_ = true;
        r.bad = true;
        return;
    }
    switch (x.kind) {
    case EK::Number:
        r.unit = Unit::Number;
        // Three flags of growing strictness: constant is any value that doesn't change per bar,
        // numConst is a constant plain number that fits any unit, and literal is a number written
        // out in the formula. Percents, money and times are constant but not numConst, so their
        // units are checked.
        r.constant = r.numConst = r.literal = true;
        r.iv = {x.value, x.value, x.value};
        return;
    case EK::Percent:
        r.unit = Unit::Percent;
        r.constant = true;
        r.iv = {x.value, x.value, x.value};
        return;
    case EK::Money:
        r.unit = Unit::Price;
        r.constant = r.money = true;
        r.iv = {x.value, x.value, x.value};
        return;
    case EK::Time:
        r.unit = Unit::Time;
        r.constant = true;
        r.iv = {x.value, x.value, x.value};
        return;
    // Quoted names that a call accepts are read by typeCall and typeSeriesCall directly and never
    // typed, so a string that gets here stands where no name is allowed.
    case EK::String:
        problem("STRING_NOT_ALLOWED", "a quoted name belongs in a call such as `close(\"SPY\")` or `members(\"SYN500\")`",
                x.start, x.end);
        r.bad = true;
        return;
    case EK::Name: typeName(e); return;
    case EK::Call: typeCall(e); return;
    case EK::Neg:
    case EK::Pos: {
        int a = x.args[0];
        type(a);
        needNumber(a, x.kind == EK::Neg ? "-" : "+");
        ExprInfo& ai = in(a);
        // Unit, look-back and flags carry over from the operand. The literal flag stays too, so a
        // signed number such as `-5` still gets the scale warnings in compare.
        r = ai;
        r.ref = Ref::None;
        r.literal = ai.literal;
        // Negation swaps the ends of the interval: 2 to 5 with default 3 becomes -5 to -2 with
        // default -3.
        if (x.kind == EK::Neg) r.iv = {-ai.iv.hi, -ai.iv.lo, -ai.iv.def};
        return;
    }
    case EK::Add: case EK::Sub: case EK::Mul: case EK::Div: arith(e); return;
    case EK::Cmp: {
        type(x.args[0]);
        type(x.args[1]);
        std::string op(text_.substr(x.wordStart, x.wordEnd - x.wordStart));
        compare(e, x.args[0], x.args[1], op);
        // This reset wipes the bad flag compare may have set on e. The failure survives because
        // compare and needNumber also mark an operand, and the operands' flags are merged below.
        r = ExprInfo{};
        ExprInfo& ai = in(x.args[0]);
        ExprInfo& bi = in(x.args[1]);
        r.unit = Unit::Bool;
        r.bad = ai.bad || bi.bad;
        r.own = ai.own || bi.own; r.ticker = ai.ticker || bi.ticker; r.barsHeld = ai.barsHeld || bi.barsHeld;
        r.timeframe = ai.timeframe || bi.timeframe; r.cross = ai.cross || bi.cross;
        // Both sides are read at the same bar, so the longer history covers the shorter: needs of
        // 20 and 50 bars give 50, not 70.
        r.lb = {std::max(ai.lb.daily, bi.lb.daily), std::max(ai.lb.bars, bi.lb.bars), std::max(ai.lb.days, bi.lb.days)};
        return;
    }
    case EK::In: {
        for (int a : x.args) type(a);
        // The value is compared with one bound, then the other. A unit mismatch with the first
        // marks the value bad, so the second comparison returns at once and the mistake is
        // reported once.
        compare(e, x.args[0], x.args[1], "in");
        compare(e, x.args[0], x.args[2], "in");
        r = ExprInfo{};
        r.unit = Unit::Bool;
        for (int a : x.args) {
            ExprInfo& ai = in(a);
            r.bad |= ai.bad; r.own |= ai.own; r.ticker |= ai.ticker; r.barsHeld |= ai.barsHeld;
            r.timeframe |= ai.timeframe; r.cross |= ai.cross;
            r.lb = {std::max(r.lb.daily, ai.lb.daily), std::max(r.lb.bars, ai.lb.bars), std::max(r.lb.days, ai.lb.days)};
        }
        return;
    }
    case EK::Not: case EK::And: case EK::Or: {
        std::string op = x.kind == EK::Not ? "not" : x.kind == EK::And ? "and" : "or";
        r = ExprInfo{};
        r.unit = Unit::Bool;
        // An operand's bad flag is not carried into the result: the logical expression is Bool
        // whatever its operands turn out to be, and the operand's own problem is already reported.
        for (int a : x.args) {
            type(a);
            needCondition(a, op);
            ExprInfo& ai = in(a);
            r.own |= ai.own; r.ticker |= ai.ticker; r.barsHeld |= ai.barsHeld;
            r.timeframe |= ai.timeframe; r.cross |= ai.cross;
            r.lb = {std::max(r.lb.daily, ai.lb.daily), std::max(r.lb.bars, ai.lb.bars), std::max(r.lb.days, ai.lb.days)};
        }
        return;
    }
    case EK::Index: {
        int a = x.args[0], k = x.args[1];
        type(a);
        type(k);
        // The result is the indexed expression with its unit and flags; only its identity as a
        // name or literal is dropped, since a shifted value is neither.
        r = in(a);
        r.ref = Ref::None;
        r.literal = false;
        ExprInfo& ki = in(k);
        if (!ki.bad) {
            // Constness comes first because the interval tested next has a meaning only for
            // constants. The sign test uses the low end, so a param from -1 to 5 is rejected even
            // with a default of 2.
            if (!ki.constant) {
                problem("NOT_CONSTANT", "the offset in `[…]` must be a number or a param, not a value per bar", ex(k).start,
                        ex(k).end);
                ki.bad = true;
            } else if (ki.iv.lo < 0) {
                problem("LOOKAHEAD", "`" + src(e) + "` would read a later bar: offsets count back and must be 0 or more",
                        ex(k).start, ex(k).end);
                ki.bad = true;
            } else {
                wholeWindow(k, "the offset", 0, "");
            }
        }
        // An offset reaches further back, so it adds to the look-back, and the high end counts
        // because a param may be set that far. An offset count of 5 on `close` turns 1 bar into 6.
        // A constant has the same value on every bar and needs no history.
        if (!ki.bad && !r.constant) {
            int64_t off = lookbackCount(ki.iv.hi);
            r.lb.daily += off;
            r.lb.bars += off;
        }
        r.bad = r.bad || ki.bad;
        return;
    }
    }
}

// Resolves a name in a fixed order: binding, param, series, function. The first match wins, so a
// binding hides a param or series of the same name. A bare function name is an error, and so is a
// name with no match.
void Checker::typeName(int e) {
    Expr& x = ex(e);
    ExprInfo& r = in(e);
    const std::string& w = x.name;
    // Applies a `%` written after a name. The interval is divided by 100, so a param from 1 to 10
    // with default 5 becomes 0.01 to 0.1 with default 0.05. Clearing numConst makes the result
    // follow the unit rules of a Percent instead of fitting any unit.
    auto pctOf = [&](ExprInfo& v) {
        if (!x.pct) return;
        if (v.bad) return;
        if (v.unit == Unit::Percent) {
            problem("PERCENT_OF_PERCENT", "`" + w + "` is already a Percent: drop the `%`", x.start, x.end);
            v.bad = true;
            return;
        }
        if (!isDimensionless(v.unit)) {
            problem("UNIT_MISMATCH", "`" + w + "` is a " + std::string(unitName(v.unit)) + ": only a plain number reads as a percent",
                    x.start, x.end);
            v.bad = true;
            return;
        }
        v.unit = Unit::Percent;
        v.numConst = false;
        v.literal = false;
        v.iv = {v.iv.lo / 100, v.iv.hi / 100, v.iv.def / 100};
    };
    if (auto bit = a_.bindings.find(w); bit != a_.bindings.end()) {
        ExprInfo b = typeBinding(bit->second);
        r = b;
        r.ref = Ref::Binding;
        r.target = bit->second;
        r.literal = false;
        // typeBinding typed the formula with no timeframe set, so a timeframe call, cross-section
        // or `bars_held` hidden inside the binding can only be caught here, where the surrounding
        // call is known.
        if (timeframe_ && (b.timeframe || b.cross || b.barsHeld) && !b.bad) {
            problem("NESTED_TIMEFRAME", "`" + w + "` can't be used inside `" + timeframe_ + "`", x.wordStart, x.wordEnd);
            r.bad = true;
        }
        pctOf(r);
        return;
    }
    if (auto pit = a_.paramIndex.find(w); pit != a_.paramIndex.end()) {
        const ParamDecl& d = a_.params[static_cast<size_t>(pit->second)];
        useParam(w);
        r.ref = Ref::Param;
        r.target = d.stmt;
        r.constant = true;
        // A param with an invalid declaration is bad, which keeps later checks from reporting on
        // its range.
        r.bad = !d.valid;
        r.iv = {d.lo, d.hi, d.def};
        switch (d.kind) {
        case Tok::Percent: r.unit = Unit::Percent; break;
        case Tok::Money: r.unit = Unit::Price; r.money = true; break;
        case Tok::Time: r.unit = Unit::Time; break;
        // A plain number param is numConst like a written number, so it can be compared with or
        // added to any numeric unit. It is not a literal, so it draws no scale warning.
        default: r.unit = Unit::Number; r.numConst = true; break;
        }
        pctOf(r);
        return;
    }
    if (const SeriesSpec* sp = findSeries(w)) {
        r.ref = Ref::Series;
        r.unit = sp->unit;
        r.own = true;
        // Reading a series needs the current bar and nothing before it; offsets and windows add to
        // this count.
        r.lb = {1, 1, 0};
        if (sp->word == SeriesWord::bars_held) {
            // The count belongs to the position and not to the security's bars, so it needs no
            // history and doesn't set own.
            r.barsHeld = true;
            r.own = false;
            r.lb = {0, 0, 0};
            if (!isPositionStatement(ctxKind_)) {
                problem("POSITION_ONLY",
                        "`bars_held` is only known for a held position: use it in exit, add, scale out, stop, target or trail",
                        x.wordStart, x.wordEnd);
                r.bad = true;
            } else if (timeframe_) {
                problem("NESTED_TIMEFRAME", "`bars_held` can't be used inside `" + std::string(timeframe_) + "`", x.wordStart,
                        x.wordEnd);
                r.bad = true;
            }
        }
        // Only a warning, so the name keeps its type. data_ may be null, in which case nothing
        // about the open data is checked.
        if (data_ && !data_->intraday && (sp->word == SeriesWord::time || sp->word == SeriesWord::bar_of_day))
            warning("INTRADAY_ONLY", "`" + w + "` counts intraday bars, and the open data has daily bars: it is unknown there",
                    x.wordStart, x.wordEnd);
        pctOf(r);
        return;
    }
    if (const FunctionSpec* f = findFunction(w)) {
        r.ref = Ref::Function;
        problem("FUNCTION_NEEDS_CALL", "`" + w + "` is a function: call it, as in `" + f->usage(false) + "`", x.wordStart,
                x.wordEnd);
        r.bad = true;
        return;
    }
    r.ref = Ref::Unknown;
    r.bad = true;
    std::string sug = suggestName(w);
    if (!sug.empty())
        problem("UNKNOWN_NAME", "unknown name `" + w + "`; did you mean `" + sug + "`?", x.wordStart, x.wordEnd);
    else
        problem("UNKNOWN_NAME", "unknown name `" + w + "`", x.wordStart, x.wordEnd);
}

// Checks that two typed operands have comparable units. There is no return value: a mismatch is
// reported and sets the bad flag on e and on the left operand. If either side is already bad,
// nothing is checked.
void Checker::compare(int e, int a, int b, std::string_view op) {
    ExprInfo& ai = in(a);
    ExprInfo& bi = in(b);
    if (ai.bad || bi.bad) return;
    if (ai.unit == Unit::Bool || bi.unit == Unit::Bool) {
        // Conditions have no order, so the side that is a condition is reported; if both are, it
        // is the left one.
        int bad = ai.unit == Unit::Bool ? a : b;
        needNumber(bad, op);
        return;
    }
    // Warns when a written number probably has the wrong scale for the other side. Percents are
    // held as fractions, so `5` against a Percent means 500%, while 0.05 passes without a warning.
    // Params and constant expressions on the other side draw none.
    auto scale = [&](int lit, int other) {
        ExprInfo& li = in(lit);
        ExprInfo& oi = in(other);
        if (!li.literal || oi.constant) return;
        double v = li.iv.def;
        std::string n(text_.substr(ex(lit).start, ex(lit).end - ex(lit).start));
        if (oi.unit == Unit::Percent && std::fabs(v) >= 1)
            warning("PERCENT_SCALE",
                    "`" + src(other) + "` is a Percent, so `" + n + "` means " + formatNumber(v * 100) + "%: write `" + n + "%`",
                    ex(lit).start, ex(lit).end);
        if (oi.unit == Unit::Time)
            warning("TIME_SCALE", "`" + src(other) + "` is a time of day: write times as `9:30`", ex(lit).start, ex(lit).end);
    };
    bool ok;
    // The order of these cases matters. A plain constant fits any unit, so it is accepted before
    // units are looked at. A money constant has the unit Price but may also stand against Dollars,
    // which the plain equality at the end would refuse.
    if (ai.numConst || bi.numConst) {
        ok = true;
        if (ai.numConst) scale(a, b);
        if (bi.numConst) scale(b, a);
    } else if (ai.money || bi.money) {
        const ExprInfo& o = ai.money ? bi : ai;
        ok = o.money || o.unit == Unit::Price || o.unit == Unit::Dollars;
    } else if (isDimensionless(ai.unit) && isDimensionless(bi.unit)) {
        ok = true;
    } else {
        ok = ai.unit == bi.unit;
    }
    if (!ok) {
        std::string ua(ai.money ? "Price" : unitName(ai.unit)), ub(bi.money ? "Price" : unitName(bi.unit));
        if (ai.money && bi.unit == Unit::Volume) ua = "money amount";
        problem("UNIT_MISMATCH", "can't compare a " + ua + " with a " + ub + ": `" + src(e) + "`", ex(e).start, ex(e).end);
        in(e).bad = true;
        // Needed because type() resets the slot of e after this call; the flag on the operand is
        // what makes the comparison come out bad.
        ai.bad = true;
    }
}

// Types both operands and derives unit, flags, look-back and interval of the result. Only Add and
// Sub report unit mismatches; Mul and Div find a unit for any pair, with Number as the fallback.
void Checker::arith(int e) {
    Expr& x = ex(e);
    int a = x.args[0], b = x.args[1];
    type(a);
    type(b);
    std::string op(text_.substr(x.wordStart, x.wordEnd - x.wordStart));
    needNumber(a, op);
    needNumber(b, op);
    // Copied after both needNumber calls so that a condition rejected there is already seen as
    // bad.
    ExprInfo ai = in(a), bi = in(b);
    ExprInfo r;
    r.own = ai.own || bi.own; r.ticker = ai.ticker || bi.ticker; r.barsHeld = ai.barsHeld || bi.barsHeld;
    r.timeframe = ai.timeframe || bi.timeframe; r.cross = ai.cross || bi.cross;
    r.lb = {std::max(ai.lb.daily, bi.lb.daily), std::max(ai.lb.bars, bi.lb.bars), std::max(ai.lb.days, bi.lb.days)};
    r.constant = ai.constant && bi.constant;
    r.bad = ai.bad || bi.bad;
    // intervals
    auto corners = [&](auto f) {
        double c[4] = {f(ai.iv.lo, bi.iv.lo), f(ai.iv.lo, bi.iv.hi), f(ai.iv.hi, bi.iv.lo), f(ai.iv.hi, bi.iv.hi)};
        r.iv.lo = *std::min_element(c, c + 4);
        r.iv.hi = *std::max_element(c, c + 4);
        r.iv.def = f(ai.iv.def, bi.iv.def);
    };
    Unit ua = ai.unit, ub = bi.unit;
    auto mismatch = [&](std::string hint) {
        std::string wa(ai.money ? "Price" : unitName(ua)), wb(bi.money ? "Price" : unitName(ub));
        problem("UNIT_MISMATCH", "can't add a " + wb + " to a " + wa + ": `" + src(e) + "`" + hint, x.start, x.end);
        r.bad = true;
    };
    switch (x.kind) {
    case EK::Add:
    case EK::Sub: {
        if (x.kind == EK::Add) corners([](double p, double q) { return p + q; });
        else corners([](double p, double q) { return p - q; });
        // With a bad operand the left unit is kept and the unit rules are skipped, so the same
        // mistake doesn't lead to a mismatch report as well.
        if (r.bad) { r.unit = ua; break; }
        if (ai.numConst && bi.numConst) { r.unit = Unit::Number; r.numConst = true; break; }
        // A plain number takes on the unit of the other side, so `close + 1` is still a Price.
        // This must come before the mismatch rules, which would see Number against Price.
        if (ai.numConst) { r.unit = ub; r.money = bi.money; r.numConst = false; break; }
        if (bi.numConst) { r.unit = ua; r.money = ai.money; break; }
        // Money plus Dollars gives Dollars, and money plus a Price gives a Price. The money flag
        // lasts only when both sides have it, since a sum with a per-bar value is no longer a
        // fixed amount.
        if (ai.money || bi.money) {
            const ExprInfo& o = ai.money ? bi : ai;
            if (o.money || o.unit == Unit::Price || o.unit == Unit::Dollars) {
                r.unit = o.money ? Unit::Price : o.unit;
                r.money = ai.money && bi.money;
            } else {
                mismatch("");
            }
            break;
        }
        if (isDimensionless(ua) && isDimensionless(ub)) {
            r.unit = ua == ub ? ua : Unit::Number;
            break;
        }
        if (ua == ub) {
            // The difference of two times of day is a length, not a time of day, so it becomes a
            // Number.
            r.unit = (ua == Unit::Time && x.kind == EK::Sub) ? Unit::Number : ua;
            break;
        }
        std::string hint;
        // Catches `close - 5%`, where a share of the price is probably meant, and suggests the
        // form `close * (1 - 5%)`.
        if (bi.constant && ub == Unit::Percent && ua == Unit::Price)
            hint = ": write `" + src(a) + " * (1 " + (x.kind == EK::Add ? "+ " : "- ") + src(b) + ")`";
        mismatch(hint);
        r.unit = ua;
        break;
    }
    case EK::Mul: {
        corners([](double p, double q) { return p * q; });
        if (ai.money) ua = Unit::Price;
        if (bi.money) ub = Unit::Price;
        // A dimensionless factor leaves the other side's unit alone, and the money flag lasts only
        // if that factor is constant. With units on both sides, Price times Volume gives Dollars
        // and other pairs give Number.
        if (!isDimensionless(ua) && isDimensionless(ub)) r.unit = ua, r.money = ai.money && bi.constant;
        else if (isDimensionless(ua) && !isDimensionless(ub)) r.unit = ub, r.money = bi.money && ai.constant;
        else if (!isDimensionless(ua) && !isDimensionless(ub))
            r.unit = ((ua == Unit::Price && ub == Unit::Volume) || (ua == Unit::Volume && ub == Unit::Price)) ? Unit::Dollars
                                                                                                                 : Unit::Number;
        else if (ai.numConst) r.unit = ub, r.numConst = bi.numConst;
        else if (bi.numConst) r.unit = ua;
        else r.unit = ua == ub ? ua : Unit::Number;
        break;
    }
    case EK::Div: {
        // A zero divisor yields 0 for that combination, so no infinity or NaN from the division
        // enters the interval.
        corners([](double p, double q) { return q == 0 ? 0.0 : p / q; });
        if (ai.money) ua = Unit::Price;
        if (bi.money) ub = Unit::Price;
        // Order matters: division by a plain constant is tested before equal units cancel, so 10 /
        // 2 remains a numConst and a Percent divided by 2 remains a Percent. Dollars divided by
        // Price give Volume, and Dollars divided by Volume give Price.
        if (isDimensionless(ub) && !isDimensionless(ua)) r.unit = ua, r.money = ai.money && bi.constant;
        else if (bi.numConst) r.unit = ua, r.numConst = ai.numConst;
        else if (ua == ub) r.unit = Unit::Number;
        else if (ua == Unit::Dollars && ub == Unit::Price) r.unit = Unit::Volume;
        else if (ua == Unit::Dollars && ub == Unit::Volume) r.unit = Unit::Price;
        else if (isDimensionless(ua) && isDimensionless(ub) && ai.numConst) r.unit = Unit::Number, r.numConst = bi.numConst;
        else r.unit = Unit::Number;
        break;
    }
    default: break;
    }
    in(e) = r;
}

// Types a series name used as a call, such as `close("SPY")`. Relies on typeCall having reset the
// slot of e, and reads the quoted ticker straight from the argument without typing it.
void Checker::typeSeriesCall(int e, const SeriesSpec& sp) {
    Expr& x = ex(e);
    ExprInfo& r = in(e);
    std::string w(sp.name);
    if (!sp.tickerArg) {
        // Points the report at the quoted argument if there is one, and otherwise at the whole
        // call.
        int str = -1;
        for (int a : x.args)
            if (ex(a).kind == EK::String) str = a;
        problem("TICKER_ARG", "`" + w + "` reads the bars of the security it is evaluated for and takes no ticker",
                str >= 0 ? ex(str).start : x.start, str >= 0 ? ex(str).end : x.end);
        r.bad = true;
        return;
    }
    if (x.args.size() != 1 || ex(x.args[0]).kind != EK::String) {
        problem("TICKER_ARG", "`" + w + "` takes one ticker in double quotes, as in `" + w + "(\"SPY\")`", x.start, x.end);
        r.bad = true;
        return;
    }
    r.unit = sp.unit;
    // The value comes from the named security, so ticker is set and own stays false.
    r.ticker = true;
    r.lb = {1, 1, 0};
    const Expr& s = ex(x.args[0]);
    if (data_ && data_->hasTicker && !data_->hasTicker(s.name))
        warning("UNKNOWN_TICKER", "no security has the ticker `" + s.name + "` in the open data", s.start, s.end);
}

// Types a call in stages: series names go to typeSeriesCall, then unknown names, misplaced
// strings, argument counts and nesting are rejected, and only then are the arguments typed. Unit,
// constness and look-back are worked out last from what the argument loop gathered.
void Checker::typeCall(int e) {
    Expr& x = ex(e);
    ExprInfo& r0 = in(e);
    r0 = ExprInfo{};
    const std::string w = x.name;
    if (const SeriesSpec* sp = findSeries(w)) {
        typeSeriesCall(e, *sp);
        return;
    }
    const FunctionSpec* f = findFunction(w);
    if (!f) {
        bool withString = !x.args.empty() && ex(x.args[0]).kind == EK::String;
        // The call is bad whatever its arguments are, but they are typed anyway so that mistakes
        // inside them are reported in the same run.
        for (int a : x.args)
            if (ex(a).kind != EK::String) type(a);
        in(e).bad = true;
        if (a_.bindings.count(w) || a_.paramIndex.count(w)) {
            if (a_.paramIndex.count(w) && !a_.bindings.count(w)) useParam(w);
            problem("NOT_A_FUNCTION", "`" + w + "` is a " + (a_.bindings.count(w) ? "binding" : "param") + ", not a function",
                    x.wordStart, x.wordEnd);
            return;
        }
        std::string sug = suggestFunction(w, withString);
        if (!sug.empty())
            problem("UNKNOWN_FUNCTION", "unknown function `" + w + "`; did you mean `" + sug + "`?", x.wordStart, x.wordEnd);
        else
            problem("UNKNOWN_FUNCTION", "unknown function `" + w + "`", x.wordStart, x.wordEnd);
        return;
    }
    // Strings first: only names may be quoted.
    bool stringProblem = false;
    for (size_t i = 0; i < x.args.size(); ++i) {
        int a = x.args[i];
        if (ex(a).kind != EK::String) continue;
        // A quoted argument is allowed only where the function's spec has a Name slot; positions
        // past the end of the spec list are never Name slots here.
        bool nameArg = i < f->args.size() && f->args[i].kind == ArgKind::Name;
        if (nameArg) continue;
        if (f->ownBars)
            problem("TICKER_ARG", "`" + w + "` reads the bars of the security it is evaluated for and takes no ticker",
                    ex(a).start, ex(a).end);
        else
            problem("STRING_NOT_ALLOWED",
                    "a quoted name belongs in a call such as `close(\"SPY\")` or `members(\"SYN500\")`", ex(a).start,
                    ex(a).end);
        stringProblem = true;
    }
    int m = static_cast<int>(x.args.size());
    if (m < f->requiredArgs() || m > f->maxArgs) {
        for (int a : x.args)
            if (ex(a).kind != EK::String) type(a);
        std::string count;
        int lo = f->requiredArgs(), hi = f->maxArgs;
        if (lo == hi) count = std::to_string(lo) + (lo == 1 ? " argument" : " arguments");
        else count = std::to_string(lo) + " to " + std::to_string(hi) + " arguments";
        problem("WRONG_ARGUMENTS",
                "`" + w + "` takes " + count + " (" + f->usage(true) + "); it got " + std::to_string(m), x.start, x.end);
        in(e).bad = true;
        return;
    }
    // Checked after the argument count, so a call with both mistakes gets both reports.
    if (stringProblem) {
        in(e).bad = true;
        return;
    }
    const char* saveTf = timeframe_;
    if (f->timeframe) {
        if (timeframe_) {
            problem("NESTED_TIMEFRAME", "`" + w + "` can't be used inside `" + timeframe_ + "`", x.start, x.end);
            in(e).bad = true;
            return;
        }
        // Stays set while the arguments are typed, which is how an inner timeframe call or
        // cross-section finds out that it is nested. timeframe_ is read as a C string, so the
        // names in the function specs must end in a null character and outlive the call.
        timeframe_ = f->name.data();
    }
    if (f->crossSection && timeframe_) {
        problem("NESTED_TIMEFRAME", "`" + w + "` can't be used inside `" + timeframe_ + "`", x.start, x.end);
        in(e).bad = true;
        return;
    }
    ExprInfo r;
    r.own = f->ownBars;
    r.timeframe = f->timeframe;
    r.cross = f->crossSection;
    Lookback seriesB;
    bool anySeries = false;
    std::vector<double> constsHi;
    Unit firstUnit = Unit::Number;
    bool haveFirst = false;
    bool firstMoney = false;
    std::vector<int> seriesArgs;
    for (int i = 0; i < m; ++i) {
        int a = x.args[static_cast<size_t>(i)];
        // Arguments beyond the spec list reuse the last spec, which lets one spec cover a repeated
        // argument. A function that accepts arguments must therefore have at least one spec.
        const ArgSpec& spec = f->args[std::min<size_t>(static_cast<size_t>(i), f->args.size() - 1)];
        if (spec.kind == ArgKind::Name) {
            if (ex(a).kind != EK::String) {
                type(a);
                problem("TICKER_ARG", "`" + w + "` takes a name in double quotes, as in `series(\"borrow_rate\")`", ex(a).start,
                        ex(a).end);
                r.bad = true;
                continue;
            }
            const Expr& s = ex(a);
            // A Name in first place is looked up as a series and one in second place as a ticker.
            // An unknown name only warns, because the open data may change while the formula stays
            // valid.
            if (i == 0 && data_ && data_->hasSeries && !data_->hasSeries(s.name))
                warning("UNKNOWN_SERIES", "the open data has no series `" + s.name + "`", s.start, s.end);
            if (i == 1) {
                r.ticker = true;
                if (data_ && data_->hasTicker && !data_->hasTicker(s.name))
                    warning("UNKNOWN_TICKER", "no security has the ticker `" + s.name + "` in the open data", s.start, s.end);
            }
            continue;
        }
        type(a);
        ExprInfo& ai = in(a);
        r.bad |= ai.bad;
        r.own |= ai.own; r.ticker |= ai.ticker; r.barsHeld |= ai.barsHeld;
        r.timeframe |= ai.timeframe; r.cross |= ai.cross;
        std::string what = "`" + std::string(spec.name) + "` of `" + w + "`";
        switch (spec.kind) {
        case ArgKind::Series:
            needNumber(a, w);
            seriesArgs.push_back(a);
            // The first per-bar argument sets the unit, so `max(0, close)` is a Price and not a
            // Number. If all arguments are constants, the last one decides. Look-back is the
            // largest over the per-bar arguments.
            if (!ai.constant) {
                anySeries = true;
                seriesB = {std::max(seriesB.daily, ai.lb.daily), std::max(seriesB.bars, ai.lb.bars),
                           std::max(seriesB.days, ai.lb.days)};
                if (!haveFirst) { firstUnit = ai.unit; haveFirst = true; firstMoney = false; }
            } else if (!haveFirst && i == m - 1) {
                firstUnit = ai.unit;
                firstMoney = ai.money;
            }
            if (i == 0 && !haveFirst) { firstUnit = ai.unit; firstMoney = ai.money; }
            break;
        case ArgKind::Cond:
            needCondition(a, w);
            // A condition counts as per-bar input even when it is constant, so the call is not
            // treated as a constant further down.
            anySeries = true;
            seriesB = {std::max(seriesB.daily, ai.lb.daily), std::max(seriesB.bars, ai.lb.bars), std::max(seriesB.days, ai.lb.days)};
            break;
        case ArgKind::Window:
            if (f->fn == Fn::bucket) wholeWindow(a, what, 1, w);
            else wholeWindow(a, what, f->minWindow, w);
            // The high end is stored because the history must cover the longest window a param
            // allows: 10 to 50 counts as 50. A rejected window counts as 1 so that its value can't
            // inflate the look-back.
            constsHi.push_back(ai.bad ? 1 : ai.iv.hi);
            break;
        case ArgKind::Const:
            if (!ai.bad && !ai.constant) {
                problem("NOT_CONSTANT", what + " must be a number or a param, not a value per bar", ex(a).start, ex(a).end);
                ai.bad = true;
                r.bad = true;
            }
            constsHi.push_back(ai.iv.hi);
            break;
        case ArgKind::Name: break;
        }
        // Merged again because the checks in the switch may have marked the argument bad after the
        // first merge.
        r.bad |= ai.bad;
    }
    // Restored before the result is built, so the next expression is not taken for part of this
    // call.
    timeframe_ = saveTf;
    // Defaults of omitted window arguments count in the span.
    for (size_t i = static_cast<size_t>(m); i < f->args.size(); ++i) {
        const ArgSpec& spec = f->args[i];
        if (spec.kind == ArgKind::Window || spec.kind == ArgKind::Const) {
            double v = 0;
            // Appended in spec order, so positions in constsHi match the window and constant specs
            // whether the values were written or omitted. Text that doesn't parse leaves 0.
            std::from_chars(spec.def.data(), spec.def.data() + spec.def.size(), v);
            constsHi.push_back(v);
        }
        if (spec.kind == ArgKind::Series) r.own = true;  // x = close
    }
    if (f->fn == Fn::min || f->fn == Fn::max) {
        // min and max return one of their arguments, so the units have to be comparable; each
        // later argument is checked against the first.
        for (size_t i = 1; i < seriesArgs.size(); ++i) compare(e, seriesArgs[0], seriesArgs[i], w);
        in(e).bad = false;
    }
    // Unit
    switch (f->unitRule) {
    case UnitRule::Fixed: r.unit = f->unit; break;
    case UnitRule::AsFirst:
    case UnitRule::Common:
        // A call without arguments works on the default series, `close`, so its unit is Price.
        if (m == 0 || (!f->args.empty() && f->args[0].kind == ArgKind::Series && m == 0)) r.unit = Unit::Price;
        else r.unit = firstUnit;
        r.money = firstMoney && !anySeries;
        break;
    }
    // Constness: abs, min and max of constants are constants.
    if ((f->fn == Fn::abs || f->fn == Fn::min || f->fn == Fn::max) && !anySeries) {
        // Keeping these calls constant lets them be used where a window or offset is required, as
        // in `max(10, n)` with a param n.
        r.constant = true;
        std::vector<ExprInfo*> as;
        for (int a : x.args) as.push_back(&in(a));
        if (!as.empty()) {
            r.numConst = as[0]->numConst;
            if (f->fn == Fn::abs) {
                const Interval& v = as[0]->iv;
                // If the interval contains zero, the smallest absolute value is 0: -3 to 2 becomes
                // 0 to 3. Otherwise it is the end nearer to zero: -5 to -2 becomes 2 to 5.
                double lo = (v.lo <= 0 && v.hi >= 0) ? 0 : std::min(std::fabs(v.lo), std::fabs(v.hi));
                r.iv = {lo, std::max(std::fabs(v.lo), std::fabs(v.hi)), std::fabs(v.def)};
            } else {
                r.iv = as[0]->iv;
                for (size_t i = 1; i < as.size(); ++i) {
                    const Interval& v = as[i]->iv;
                    // The ends and the default are combined separately. The min of 2 to 8 with
                    // default 5 and 4 to 6 with default 4 is 2 to 6 with default 4.
                    if (f->fn == Fn::min) r.iv = {std::min(r.iv.lo, v.lo), std::min(r.iv.hi, v.hi), std::min(r.iv.def, v.def)};
                    else r.iv = {std::max(r.iv.lo, v.lo), std::max(r.iv.hi, v.hi), std::max(r.iv.def, v.def)};
                }
            }
        }
    }
    // Look-back
    if (f->fn == Fn::series) {
        r.lb = {1, 1, 0};
        // Without a ticker as second argument the series is read for the security being evaluated.
        if (m < 2) r.own = true;
    } else if (f->fn == Fn::daily) {
        // The argument's history is counted in daily bars here, so an argument that needs 20 gives
        // 20 daily bars and 20 days, but only 1 bar of the chart.
        r.lb = {seriesB.daily, 1, seriesB.daily};
    } else if (f->fn == Fn::weekly) {
        // The argument's count is in weekly bars and is turned into daily ones: 10 becomes 50. The
        // monthly case does the same with 21, so 10 becomes 210.
        r.lb = {5 * seriesB.daily, 1, 5 * seriesB.daily};
    } else if (f->fn == Fn::monthly) {
        r.lb = {21 * seriesB.daily, 1, 21 * seriesB.daily};
    } else if (f->fn == Fn::adv) {
        int64_t n = constsHi.empty() ? 20 : lookbackCount(constsHi[0]);
        r.lb = {n, 1, n};
    } else if (!r.constant) {
        int64_t w2 = functionSpan(f->fn, constsHi);
        // With no per-bar argument the base is the current bar, which covers functions that read
        // the security's own bars or an omitted series. If neither applies, the base drops to zero
        // because no bars are read.
        Lookback b = anySeries ? seriesB : Lookback{1, 1, 0};
        if (!anySeries && !r.own && m > 0) b = Lookback{0, 0, 0};
        // The windows of nested calls overlap by one bar, hence the minus 1: a span of 20 over an
        // input that needs 50 bars takes 69, and over `close` it takes 20.
        r.lb = {b.daily + w2 - 1, b.bars + w2 - 1, b.days};
        // A zero base with a span of 0 would give -1, so the counts are held at 0.
        if (r.lb.daily < 0) r.lb.daily = 0;
        if (r.lb.bars < 0) r.lb.bars = 0;
    }
    in(e) = r;
}

}  // namespace qm::engine::lang::checking
