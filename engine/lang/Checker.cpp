#include "engine/lang/Checker.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "engine/lang/Parser.h"

namespace qm::engine::lang {

std::string formatNumber(double v) {
    if (v == 0) return "0";
    if (std::isfinite(v) && std::fabs(v) < 9e15 && v == std::floor(v)) return std::to_string(static_cast<int64_t>(v));
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

namespace {
// The deepest the checker follows a formula, through the named values it uses.
constexpr int kMaxCheckDepth = 2000;
}  // namespace

namespace {

constexpr size_t kMaxScript = 1u << 20;
constexpr size_t kMaxProblems = 100;

bool isPositionStatement(SK k) {
    return k == SK::Exit || k == SK::ExitLong || k == SK::ExitShort || k == SK::Add || k == SK::ScaleOut ||
           k == SK::Stop || k == SK::Target || k == SK::Trail;
}

bool isWholeValue(double v) { return std::isfinite(v) && v == std::floor(v); }

std::string bars(int64_t k) { return std::to_string(k) + (k == 1 ? " bar" : " bars"); }

class Checker {
public:
    Checker(Analysis& a, const DataNames* data) : a_(a), s_(a.script), text_(a.script.text), data_(data) {}
    void run();

private:
    Analysis& a_;
    Script& s_;
    std::string_view text_;
    const DataNames* data_;
    std::vector<int> bindingState_;  // 0 new, 1 visiting, 2 done
    // How deep type() recurses now: a formula and the named values it reaches through. Bounded, so
    // that names referring to names further down the script can't exhaust the stack.
    int typeDepth_ = 0;
    bool typeDepthReported_ = false;
    std::vector<ExprInfo> bindingInfo_;
    std::set<int> usedParams_;       // statements of param declarations read somewhere
    std::map<std::string, std::vector<int>, std::less<>> paramStmts_;  // every declaration of a name
    int suggestions_ = 0;            // bounded, so that a huge text can't make the check slow
    void useParam(std::string_view w) {
        auto it = paramStmts_.find(w);
        if (it != paramStmts_.end()) usedParams_.insert(it->second.begin(), it->second.end());
    }

    // context while typing one statement
    SK ctxKind_ = SK::Unknown;
    const char* timeframe_ = nullptr;

    void problem(std::string code, std::string message, uint32_t start, uint32_t end,
                 core::Severity sev = core::Severity::error) {
        s_.problems.push_back({sev, std::move(code), std::move(message), start, end});
    }
    void warning(std::string code, std::string message, uint32_t start, uint32_t end) {
        problem(std::move(code), std::move(message), start, end, core::Severity::warning);
    }
    Expr& ex(int i) { return s_.exprs[static_cast<size_t>(i)]; }
    ExprInfo& in(int i) { return a_.info[static_cast<size_t>(i)]; }
    std::string src(int i) {
        const Expr& e = ex(i);
        std::string t(text_.substr(e.start, e.end - e.start));
        // One line in messages.
        for (auto& c : t)
            if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        std::string out;
        for (char c : t)
            if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
        return out;
    }

    void collectNames();
    void findCycles();
    ExprInfo typeBinding(int stmt);
    void type(int e);
    void typeName(int e);
    void typeCall(int e);
    void typeSeriesCall(int e, const SeriesSpec& sp);
    void compare(int e, int a, int b, std::string_view op);
    void arith(int e);
    void needCondition(int e, std::string_view context);
    void needNumber(int e, std::string_view op);
    void needCount(int e, std::string_view what, int64_t min, bool allowZero = false);
    void wholeWindow(int arg, std::string_view what, int minWindow, std::string_view fname);
    void checkStatements();
    void checkStatement(int si);
    void strategyRules();
    void derive();
    std::string suggestName(std::string_view w);
    std::string suggestFunction(std::string_view w, bool withString);
    void markParamsInText(uint32_t start, uint32_t end);
    void paramRefs(int e, std::vector<std::string>& out);
    double hiOf(int e) { return e >= 0 ? in(e).iv.hi : 0; }
    double defOf(int e) { return e >= 0 ? in(e).iv.def : 0; }
};

// ---- names ----------------------------------------------------------------------------------

void Checker::collectNames() {
    for (size_t i = 0; i < s_.stmts.size(); ++i) {
        Stmt& st = s_.stmts[i];
        int si = static_cast<int>(i);
        if (st.kind == SK::Binding && !st.name.text.empty()) {
            const std::string& w = st.name.text;
            if (isReservedName(w)) continue;  // reported by the parser
            auto it = a_.bindings.find(w);
            if (it != a_.bindings.end()) {
                problem("DUPLICATE_NAME",
                        "`" + w + "` is already a name in this script (line " +
                            std::to_string(s_.stmts[static_cast<size_t>(it->second)].line) + ")",
                        st.name.start, st.name.end);
                continue;
            }
            a_.bindings.emplace(w, si);
        }
    }
    for (size_t i = 0; i < s_.stmts.size(); ++i) {
        Stmt& st = s_.stmts[i];
        if (st.kind != SK::Param || st.name.text.empty()) continue;
        const std::string& w = st.name.text;
        if (isReservedName(w)) continue;
        ParamDecl d;
        d.name = w;
        d.stmt = static_cast<int>(i);
        auto pit = a_.paramIndex.find(w);
        if (pit != a_.paramIndex.end()) {
            problem("DUPLICATE_PARAM",
                    "param `" + w + "` is already declared on line " +
                        std::to_string(s_.stmts[static_cast<size_t>(a_.params[static_cast<size_t>(pit->second)].stmt)].line),
                    st.name.start, st.name.end);
        }
        auto bit = a_.bindings.find(w);
        if (bit != a_.bindings.end() && pit == a_.paramIndex.end()) {
            // The later of the two is reported.
            const Stmt& b = s_.stmts[static_cast<size_t>(bit->second)];
            if (b.start > st.start)
                problem("DUPLICATE_NAME", "`" + w + "` is already a name in this script (line " + std::to_string(st.line) + ")",
                        b.name.start, b.name.end);
            else
                problem("DUPLICATE_NAME", "`" + w + "` is already a name in this script (line " + std::to_string(b.line) + ")",
                        st.name.start, st.name.end);
        }
        if (st.failed || !st.def.present) {
            d.valid = false;
        } else {
            d.kind = st.def.kind;
            d.def = st.def.value;
            bool kindsOk = true;
            for (const Literal* l : {&st.lo, &st.hi, &st.step})
                if (l->present && l->kind != st.def.kind) kindsOk = false;
            if (!kindsOk) {
                problem("PARAM_UNITS", "a param's default and range use one kind of number: plain, percent, money or time",
                        st.start, st.end);
                d.valid = false;
            }
            if (st.lo.present) {
                d.lo = st.lo.value;
                d.hi = st.hi.value;
                if (kindsOk) {
                    if (d.lo > d.hi) {
                        problem("PARAM_RANGE", "the range " + st.lo.text + ".." + st.hi.text + " runs downwards", st.lo.start,
                                st.hi.end);
                    } else if (d.def < d.lo || d.def > d.hi) {
                        problem("PARAM_RANGE", "the default " + st.def.text + " lies outside " + st.lo.text + ".." + st.hi.text,
                                st.def.start, st.def.end);
                    }
                }
                bool integral = d.kind != Tok::Percent && isWholeValue(d.def) && isWholeValue(d.lo) && isWholeValue(d.hi);
                if (st.step.present) {
                    d.step = st.step.value;
                    if (kindsOk && d.step <= 0) problem("PARAM_RANGE", "`step` must be above 0", st.step.start, st.step.end);
                } else {
                    d.step = integral ? 1 : (d.hi - d.lo) / 10;
                }
                d.whole = integral && isWholeValue(d.step);
            } else {
                d.lo = d.hi = d.def;
                d.step = 0;
                d.whole = d.kind != Tok::Percent && isWholeValue(d.def);
            }
        }
        if (pit == a_.paramIndex.end()) a_.paramIndex.emplace(w, static_cast<int>(a_.params.size()));
        paramStmts_[w].push_back(d.stmt);
        a_.params.push_back(d);
    }
}

// Every binding name a binding's expression reads, in order.
static void bindingRefs(const Script& s, int e, const std::map<std::string, int>& bindings, std::vector<int>& out) {
    if (e < 0) return;
    const Expr& x = s.exprs[static_cast<size_t>(e)];
    if (x.kind == EK::Name) {
        auto it = bindings.find(x.name);
        if (it != bindings.end()) out.push_back(it->second);
    }
    for (int a : x.args) bindingRefs(s, a, bindings, out);
}

void Checker::findCycles() {
    const size_t n = s_.stmts.size();
    std::vector<std::vector<int>> deps(n);
    for (auto& [name, si] : a_.bindings) bindingRefs(s_, s_.stmts[static_cast<size_t>(si)].expr, a_.bindings, deps[static_cast<size_t>(si)]);
    std::vector<int> color(n, 0);
    std::vector<int> stack;
    std::set<int> reported;
    // Depth first with a stack of its own: a chain of names each using the next may be as long as
    // the script.
    std::vector<std::pair<int, size_t>> work;  // (binding, next dependency to follow)
    auto enter = [&](int v) {
        color[static_cast<size_t>(v)] = 1;
        stack.push_back(v);
        work.push_back({v, 0});
    };
    for (auto& [name, si] : a_.bindings) {
        if (color[static_cast<size_t>(si)] != 0) continue;
        enter(si);
        while (!work.empty()) {
            const int v = work.back().first;
            const auto& out = deps[static_cast<size_t>(v)];
            if (work.back().second == out.size()) {
                stack.pop_back();
                color[static_cast<size_t>(v)] = 2;
                work.pop_back();
                continue;
            }
            const int w = out[work.back().second++];
            if (color[static_cast<size_t>(w)] == 1) {
                // The cycle is the stack from w.
                auto it = std::find(stack.begin(), stack.end(), w);
                std::vector<int> cyc(it, stack.end());
                int first = *std::min_element(cyc.begin(), cyc.end());
                if (!reported.count(first)) {
                    // Start the path at the earliest binding.
                    auto fi = std::find(cyc.begin(), cyc.end(), first);
                    std::rotate(cyc.begin(), fi, cyc.end());
                    std::string path;
                    for (int c : cyc) path += s_.stmts[static_cast<size_t>(c)].name.text + " → ";
                    path += s_.stmts[static_cast<size_t>(first)].name.text;
                    const Stmt& st = s_.stmts[static_cast<size_t>(first)];
                    problem("CYCLE", "`" + st.name.text + "` depends on itself: " + path, st.name.start, st.name.end);
                    for (int c : cyc) reported.insert(c);
                }
                for (int c : cyc) bindingState_[static_cast<size_t>(c)] = 3;  // in a cycle
            } else if (color[static_cast<size_t>(w)] == 0) {
                enter(w);
            }
        }
    }
}

std::string Checker::suggestName(std::string_view w) {
    if (++suggestions_ > 500) return {};
    struct Cand { std::string word; int cls; };
    std::vector<Cand> cands;
    for (auto& [n, si] : a_.bindings) cands.push_back({n, 0});
    for (auto& [n, pi] : a_.paramIndex) cands.push_back({n, 0});
    for (const auto& sp : seriesWords()) cands.push_back({std::string(sp.name), 1});
    std::string best;
    int bestD = 1000, bestCls = 9;
    bool bestFirst = false;
    for (const auto& c : cands) {
        if (!qualifies(w, c.word)) continue;
        int d = editDistance(w, c.word);
        bool first = !w.empty() && !c.word.empty() && std::tolower(static_cast<unsigned char>(w[0])) == std::tolower(static_cast<unsigned char>(c.word[0]));
        auto key = std::make_tuple(d, !first, c.cls, c.word);
        auto bkey = std::make_tuple(bestD, !bestFirst, bestCls, best);
        if (best.empty() || key < bkey) {
            best = c.word;
            bestD = d;
            bestCls = c.cls;
            bestFirst = first;
        }
    }
    return best;
}

std::string Checker::suggestFunction(std::string_view w, bool withString) {
    if (++suggestions_ > 500) return {};
    std::vector<std::string> cands;
    for (const auto& f : functions()) cands.emplace_back(f.name);
    if (withString)
        for (auto p : {"open", "high", "low", "close", "volume"}) cands.emplace_back(p);
    std::string best;
    int bestD = 1000;
    bool bestFirst = false;
    for (const auto& c : cands) {
        if (!qualifies(w, c)) continue;
        int d = editDistance(w, c);
        bool first = !w.empty() && std::tolower(static_cast<unsigned char>(w[0])) == std::tolower(static_cast<unsigned char>(c[0]));
        if (best.empty() || std::make_tuple(d, !first, c) < std::make_tuple(bestD, !bestFirst, best)) {
            best = c;
            bestD = d;
            bestFirst = first;
        }
    }
    return best;
}

// ---- typing -----------------------------------------------------------------------------------

ExprInfo Checker::typeBinding(int si) {
    auto& state = bindingState_[static_cast<size_t>(si)];
    if (state == 2) return bindingInfo_[static_cast<size_t>(si)];
    ExprInfo r;
    if (state == 3 || state == 1) {
        r.bad = true;
        return r;
    }
    Stmt& st = s_.stmts[static_cast<size_t>(si)];
    if (st.failed || st.expr < 0) {
        r.bad = true;
        state = 2;
        bindingInfo_[static_cast<size_t>(si)] = r;
        return r;
    }
    state = 1;
    SK saveKind = ctxKind_;
    const char* saveTf = timeframe_;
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

void Checker::needCondition(int e, std::string_view context) {
    ExprInfo& i = in(e);
    if (i.bad || i.unit == Unit::Bool) return;
    problem("TYPE_MISMATCH",
            "`" + std::string(context) + "` needs a condition (true or false), but `" + src(e) + "` is a " +
                std::string(unitName(i.unit)),
            ex(e).start, ex(e).end);
    i.bad = true;
}

void Checker::needNumber(int e, std::string_view op) {
    ExprInfo& i = in(e);
    if (i.bad || i.unit != Unit::Bool) return;
    problem("TYPE_MISMATCH", "`" + std::string(op) + "` needs numbers, but `" + src(e) + "` is a condition", ex(e).start,
            ex(e).end);
    i.bad = true;
}

void Checker::wholeWindow(int arg, std::string_view what, int minWindow, std::string_view fname) {
    ExprInfo& i = in(arg);
    if (i.bad) return;
    if (!i.constant) {
        problem("NOT_CONSTANT", std::string(what) + " must be a number or a param, not a value per bar", ex(arg).start,
                ex(arg).end);
        i.bad = true;
        return;
    }
    // A param with fractional values can't set a number of bars.
    std::vector<std::string> ps;
    paramRefs(arg, ps);
    for (const auto& p : ps) {
        auto it = a_.paramIndex.find(p);
        if (it != a_.paramIndex.end() && a_.params[static_cast<size_t>(it->second)].valid &&
            !a_.params[static_cast<size_t>(it->second)].whole) {
            problem("WINDOW_NOT_WHOLE",
                    "param `" + p + "` takes fractional values, so it can't set a number of bars: declare it with whole numbers",
                    ex(arg).start, ex(arg).end);
            i.bad = true;
            return;
        }
    }
    if (ps.empty() && !isWholeValue(i.iv.def)) {
        problem("WINDOW_NOT_WHOLE", std::string(what) + " is a whole number of bars, not " + formatNumber(i.iv.def),
                ex(arg).start, ex(arg).end);
        i.bad = true;
        return;
    }
    if (std::llround(i.iv.lo) < minWindow) {
        problem("WINDOW_TOO_SMALL", "`" + std::string(fname) + "` needs at least " + bars(minWindow), ex(arg).start,
                ex(arg).end);
        i.bad = true;
    }
}

void Checker::paramRefs(int e, std::vector<std::string>& out) {
    if (e < 0) return;
    const Expr& x = ex(e);
    if (x.kind == EK::Name && a_.paramIndex.count(x.name) && !a_.bindings.count(x.name)) {
        if (std::find(out.begin(), out.end(), x.name) == out.end()) out.push_back(x.name);
    }
    for (int a : x.args) paramRefs(a, out);
}

void Checker::type(int e) {
    Expr& x = ex(e);
    ExprInfo& r = in(e);
    r = ExprInfo{};
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(++d) {}
        ~DepthGuard() { --depth; }
    } guard(typeDepth_);
    if (typeDepth_ > kMaxCheckDepth) {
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
        r = ai;
        r.ref = Ref::None;
        r.literal = ai.literal;
        if (x.kind == EK::Neg) r.iv = {-ai.iv.hi, -ai.iv.lo, -ai.iv.def};
        return;
    }
    case EK::Add: case EK::Sub: case EK::Mul: case EK::Div: arith(e); return;
    case EK::Cmp: {
        type(x.args[0]);
        type(x.args[1]);
        std::string op(text_.substr(x.wordStart, x.wordEnd - x.wordStart));
        compare(e, x.args[0], x.args[1], op);
        r = ExprInfo{};
        ExprInfo& ai = in(x.args[0]);
        ExprInfo& bi = in(x.args[1]);
        r.unit = Unit::Bool;
        r.bad = ai.bad || bi.bad;
        r.own = ai.own || bi.own; r.ticker = ai.ticker || bi.ticker; r.barsHeld = ai.barsHeld || bi.barsHeld;
        r.timeframe = ai.timeframe || bi.timeframe; r.cross = ai.cross || bi.cross;
        r.lb = {std::max(ai.lb.daily, bi.lb.daily), std::max(ai.lb.bars, bi.lb.bars), std::max(ai.lb.days, bi.lb.days)};
        return;
    }
    case EK::In: {
        for (int a : x.args) type(a);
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
        r = in(a);
        r.ref = Ref::None;
        r.literal = false;
        ExprInfo& ki = in(k);
        if (!ki.bad) {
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

void Checker::typeName(int e) {
    Expr& x = ex(e);
    ExprInfo& r = in(e);
    const std::string& w = x.name;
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
        r.bad = !d.valid;
        r.iv = {d.lo, d.hi, d.def};
        switch (d.kind) {
        case Tok::Percent: r.unit = Unit::Percent; break;
        case Tok::Money: r.unit = Unit::Price; r.money = true; break;
        case Tok::Time: r.unit = Unit::Time; break;
        default: r.unit = Unit::Number; r.numConst = true; break;
        }
        pctOf(r);
        return;
    }
    if (const SeriesSpec* sp = findSeries(w)) {
        r.ref = Ref::Series;
        r.unit = sp->unit;
        r.own = true;
        r.lb = {1, 1, 0};
        if (sp->word == SeriesWord::bars_held) {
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

void Checker::compare(int e, int a, int b, std::string_view op) {
    ExprInfo& ai = in(a);
    ExprInfo& bi = in(b);
    if (ai.bad || bi.bad) return;
    if (ai.unit == Unit::Bool || bi.unit == Unit::Bool) {
        int bad = ai.unit == Unit::Bool ? a : b;
        needNumber(bad, op);
        return;
    }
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
        ai.bad = true;
    }
}

void Checker::arith(int e) {
    Expr& x = ex(e);
    int a = x.args[0], b = x.args[1];
    type(a);
    type(b);
    std::string op(text_.substr(x.wordStart, x.wordEnd - x.wordStart));
    needNumber(a, op);
    needNumber(b, op);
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
        if (r.bad) { r.unit = ua; break; }
        if (ai.numConst && bi.numConst) { r.unit = Unit::Number; r.numConst = true; break; }
        if (ai.numConst) { r.unit = ub; r.money = bi.money; r.numConst = false; break; }
        if (bi.numConst) { r.unit = ua; r.money = ai.money; break; }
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
            r.unit = (ua == Unit::Time && x.kind == EK::Sub) ? Unit::Number : ua;
            break;
        }
        std::string hint;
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
        corners([](double p, double q) { return q == 0 ? 0.0 : p / q; });
        if (ai.money) ua = Unit::Price;
        if (bi.money) ub = Unit::Price;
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

void Checker::typeSeriesCall(int e, const SeriesSpec& sp) {
    Expr& x = ex(e);
    ExprInfo& r = in(e);
    std::string w(sp.name);
    if (!sp.tickerArg) {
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
    r.ticker = true;
    r.lb = {1, 1, 0};
    const Expr& s = ex(x.args[0]);
    if (data_ && data_->hasTicker && !data_->hasTicker(s.name))
        warning("UNKNOWN_TICKER", "no security has the ticker `" + s.name + "` in the open data", s.start, s.end);
}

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
            anySeries = true;
            seriesB = {std::max(seriesB.daily, ai.lb.daily), std::max(seriesB.bars, ai.lb.bars), std::max(seriesB.days, ai.lb.days)};
            break;
        case ArgKind::Window:
            if (f->fn == Fn::bucket) wholeWindow(a, what, 1, w);
            else wholeWindow(a, what, f->minWindow, w);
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
        r.bad |= ai.bad;
    }
    timeframe_ = saveTf;
    // Defaults of omitted window arguments count in the span.
    for (size_t i = static_cast<size_t>(m); i < f->args.size(); ++i) {
        const ArgSpec& spec = f->args[i];
        if (spec.kind == ArgKind::Window || spec.kind == ArgKind::Const) {
            double v = 0;
            std::from_chars(spec.def.data(), spec.def.data() + spec.def.size(), v);
            constsHi.push_back(v);
        }
        if (spec.kind == ArgKind::Series) r.own = true;  // x = close
    }
    if (f->fn == Fn::min || f->fn == Fn::max) {
        for (size_t i = 1; i < seriesArgs.size(); ++i) compare(e, seriesArgs[0], seriesArgs[i], w);
        in(e).bad = false;
    }
    // Unit
    switch (f->unitRule) {
    case UnitRule::Fixed: r.unit = f->unit; break;
    case UnitRule::AsFirst:
    case UnitRule::Common:
        if (m == 0 || (!f->args.empty() && f->args[0].kind == ArgKind::Series && m == 0)) r.unit = Unit::Price;
        else r.unit = firstUnit;
        r.money = firstMoney && !anySeries;
        break;
    }
    // Constness: abs, min and max of constants are constants.
    if ((f->fn == Fn::abs || f->fn == Fn::min || f->fn == Fn::max) && !anySeries) {
        r.constant = true;
        std::vector<ExprInfo*> as;
        for (int a : x.args) as.push_back(&in(a));
        if (!as.empty()) {
            r.numConst = as[0]->numConst;
            if (f->fn == Fn::abs) {
                const Interval& v = as[0]->iv;
                double lo = (v.lo <= 0 && v.hi >= 0) ? 0 : std::min(std::fabs(v.lo), std::fabs(v.hi));
                r.iv = {lo, std::max(std::fabs(v.lo), std::fabs(v.hi)), std::fabs(v.def)};
            } else {
                r.iv = as[0]->iv;
                for (size_t i = 1; i < as.size(); ++i) {
                    const Interval& v = as[i]->iv;
                    if (f->fn == Fn::min) r.iv = {std::min(r.iv.lo, v.lo), std::min(r.iv.hi, v.hi), std::min(r.iv.def, v.def)};
                    else r.iv = {std::max(r.iv.lo, v.lo), std::max(r.iv.hi, v.hi), std::max(r.iv.def, v.def)};
                }
            }
        }
    }
    // Look-back
    if (f->fn == Fn::series) {
        r.lb = {1, 1, 0};
        if (m < 2) r.own = true;
    } else if (f->fn == Fn::daily) {
        r.lb = {seriesB.daily, 1, seriesB.daily};
    } else if (f->fn == Fn::weekly) {
        r.lb = {5 * seriesB.daily, 1, 5 * seriesB.daily};
    } else if (f->fn == Fn::monthly) {
        r.lb = {21 * seriesB.daily, 1, 21 * seriesB.daily};
    } else if (f->fn == Fn::adv) {
        int64_t n = constsHi.empty() ? 20 : lookbackCount(constsHi[0]);
        r.lb = {n, 1, n};
    } else if (!r.constant) {
        int64_t w2 = functionSpan(f->fn, constsHi);
        Lookback b = anySeries ? seriesB : Lookback{1, 1, 0};
        if (!anySeries && !r.own && m > 0) b = Lookback{0, 0, 0};
        r.lb = {b.daily + w2 - 1, b.bars + w2 - 1, b.days};
        if (r.lb.daily < 0) r.lb.daily = 0;
        if (r.lb.bars < 0) r.lb.bars = 0;
    }
    in(e) = r;
}

// ---- statements -------------------------------------------------------------------------------

void Checker::needCount(int e, std::string_view what, int64_t min, bool allowZero) {
    if (e < 0) return;
    type(e);
    ExprInfo& i = in(e);
    if (i.bad) return;
    if (i.unit == Unit::Bool) { needNumber(e, what); return; }
    if (!i.constant) {
        problem("NOT_CONSTANT", "`" + std::string(what) + "` must be a number or a param, not a value per bar", ex(e).start,
                ex(e).end);
        i.bad = true;
        return;
    }
    std::vector<std::string> ps;
    paramRefs(e, ps);
    for (const auto& p : ps) {
        auto it = a_.paramIndex.find(p);
        if (it != a_.paramIndex.end() && a_.params[static_cast<size_t>(it->second)].valid &&
            !a_.params[static_cast<size_t>(it->second)].whole) {
            problem("WINDOW_NOT_WHOLE",
                    "param `" + p + "` takes fractional values, so it can't set a number of bars: declare it with whole numbers",
                    ex(e).start, ex(e).end);
            i.bad = true;
            return;
        }
    }
    if (ps.empty() && !isWholeValue(i.iv.def)) {
        problem("WINDOW_NOT_WHOLE", "`" + std::string(what) + "` is a whole number of bars, not " + formatNumber(i.iv.def),
                ex(e).start, ex(e).end);
        i.bad = true;
        return;
    }
    if (std::llround(i.iv.lo) < min && !(allowZero && i.iv.lo >= 0)) {
        problem("WINDOW_TOO_SMALL", "`" + std::string(what) + "` needs at least " + std::to_string(min), ex(e).start, ex(e).end);
        i.bad = true;
    }
}

void Checker::markParamsInText(uint32_t start, uint32_t end) {
    auto it = std::lower_bound(s_.tokens.begin(), s_.tokens.end(), start,
                               [](const Token& t, uint32_t v) { return t.start < v; });
    for (; it != s_.tokens.end() && it->end <= end; ++it)
        if (it->kind == Tok::Word) useParam(wordText(text_, *it));
}

void Checker::checkStatement(int si) {
    Stmt& st = s_.stmts[static_cast<size_t>(si)];
    ctxKind_ = st.kind;
    timeframe_ = nullptr;
    if (st.failed) {
        markParamsInText(st.start, st.end);
        return;
    }
    auto stopLike = [&](int e, std::string_view word) {
        if (e < 0) return;
        type(e);
        ExprInfo& i = in(e);
        if (i.bad) return;
        needNumber(e, word);
        if (i.bad) return;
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
        if (!(i.unit == Unit::Percent || i.unit == Unit::Number)) {
            problem("PCT_OUT_OF_RANGE", std::string(what) + " is a share above 0% and at most 100%", ex(e).start, ex(e).end);
            i.bad = true;
            return;
        }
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
        if (st.expr >= 0 && a_.bindings.count(st.name.text) && a_.bindings[st.name.text] == si) typeBinding(si);
        else if (st.expr >= 0) type(st.expr);
        break;
    case SK::Param: break;
    case SK::Rank:
        type(st.expr);
        needNumber(st.expr, "rank by");
        break;
    case SK::Size:
        if (st.word == "amount") sizeUnits(st.expr, true);
        if (st.word == "risk") {
            type(st.expr);
            ExprInfo& r = in(st.expr);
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
            if (!i.bad && !(i.unit == Unit::Price || i.money)) {
                problem("UNIT_MISMATCH", "can't compare a " + std::string(unitName(i.unit)) + " with a Price: `" + src(st.expr) + "`",
                        ex(st.expr).start, ex(st.expr).end);
                i.bad = true;
            }
        }
        break;
    case SK::EnterLong: case SK::EnterShort:
        type(st.expr);
        needCondition(st.expr, st.kind == SK::EnterLong ? (st.side == 1 ? "enter long when" : "enter when") : "enter short when");
        break;
    case SK::Exit: case SK::ExitLong: case SK::ExitShort:
        if (st.expr >= 0) {
            type(st.expr);
            needCondition(st.expr, st.kind == SK::Exit ? "exit when" : st.kind == SK::ExitLong ? "exit long when" : "exit short when");
        }
        needCount(st.expr2, "after … bars", 1);
        break;
    case SK::Add:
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
        needCount(st.expr, "every … days", 1);
        if (st.band >= 0) share(st.band, "the band", true);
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
        if (usedParams_.count(p.stmt)) continue;
        const Stmt& st = s_.stmts[static_cast<size_t>(p.stmt)];
        warning("UNUSED_PARAM", "param `" + p.name + "` isn't used", st.name.start, st.name.end);
    }
}

void Checker::strategyRules() {
    if (!s_.kind) return;
    bool scan = *s_.kind == "scan";
    const std::string kind = *s_.kind;
    uint32_t hs = s_.headerStart, he = s_.headerEnd;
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
        if (scan && !(k == SK::Universe || k == SK::Filter || k == SK::Binding || k == SK::Param || k == SK::Rank)) {
            std::string w(text_.substr(st.start, st.firstWordEnd - st.start));
            problem("NOT_IN_SCAN", "`" + w + "` belongs in a strategy: a scan lists the members that pass its filters", st.start,
                    st.firstWordEnd);
            continue;
        }
        std::string key;
        switch (k) {
        case SK::Universe: case SK::Rank: case SK::Size: case SK::Fill: case SK::MaxBars: case SK::MaxPositions:
        case SK::MaxPosition: case SK::FlatAtClose: case SK::SameBar: case SK::MaxAdds: case SK::MaxScaleOuts:
        case SK::Rebalance: case SK::Stop: case SK::Target: case SK::Trail:
            key = std::string(statementKindName(k));
            break;
        case SK::Entry:
            if (!st.failed) key = st.side == 0 ? "entry" : st.side == 1 ? "entry long" : "entry short";
            break;
        default: break;
        }
        if (!key.empty()) {
            std::vector<std::string> keys = {key};
            if (key == "entry") keys = {"entry long", "entry short"};
            for (const auto& kk : keys) {
                auto it = firstOf.find(kk);
                if (it != firstOf.end()) {
                    std::string words(text_.substr(st.start, std::max(st.wordsEnd, st.firstWordEnd) - st.start));
                    problem("DUPLICATE_STATEMENT",
                            "`" + words + "` is already set on line " + std::to_string(s_.stmts[static_cast<size_t>(it->second)].line),
                            st.start, std::max(st.wordsEnd, st.firstWordEnd));
                    break;
                }
                firstOf[kk] = static_cast<int>(i);
            }
        }
        switch (k) {
        case SK::Universe: hasUniverse = true; break;
        case SK::EnterLong: hasEnter = hasEnterLong = true; break;
        case SK::EnterShort: hasEnter = hasEnterShort = true; break;
        case SK::Exit: case SK::ExitLong: case SK::ExitShort: case SK::MaxBars: case SK::Rebalance: case SK::FlatAtClose:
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
    if (scan) return;
    if (!hasEnter) problem("MISSING_ENTRY", "the strategy never enters: add `enter long when …`", hs, he);
    if (!hasExitish) warning("NO_EXIT", "nothing closes a position: add `exit when …`, a stop, a target, a trail, `max bars` or `rebalance`", hs, he);
    if (!hasSize && !hasMaxPositions)
        warning("DEFAULT_SIZE", "no `size`: each position gets a tenth of equity (equal weight, max 10 positions)", hs, he);
    if (sizeStmt >= 0) {
        const Stmt& st = s_.stmts[static_cast<size_t>(sizeStmt)];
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
                total += in(st.expr).iv.def;
                last = &st;
            }
        if (last && total > 1 + 1e-9)
            problem("SCALE_OUT_TOO_MUCH",
                    "the scale-out steps sell " + formatNumber(std::round(total * 1e6) / 1e4) + "% of the position; at most 100%",
                    last->start, last->end);
    }
    std::string fill = fillStmt >= 0 ? s_.stmts[static_cast<size_t>(fillStmt)].word : "next_open";
    for (const auto& st : s_.stmts) {
        if (st.kind != SK::Entry || st.failed) continue;
        if (st.word != "market" && fill == "same_close_approx")
            problem("ENTRY_NEEDS_NEXT_BAR", "a limit or stop entry waits for the next bar, so it can't fill at `same_close_approx`",
                    st.start, st.end);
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
        if (st.kind == SK::MaxScaleOuts && !hasCondScale)
            warning("SETTING_UNUSED", "`" + words + "` has nothing to apply to: the script has no `scale out … when`", st.start,
                    st.wordsEnd);
        if (st.kind == SK::SameBar && !(hasStopType && hasTargetType))
            warning("SETTING_UNUSED", "`" + words + "` has nothing to apply to: the script has no stop and target", st.start,
                    std::max(st.wordsEnd, st.firstWordEnd));
    }
    if (rebalanceStmt >= 0) {
        const Stmt& st = s_.stmts[static_cast<size_t>(rebalanceStmt)];
        if (!hasRank)
            warning("REBALANCE_NEEDS_RANK", "`rebalance` holds the best-ranked candidates: add `rank by …` to say which are best",
                    st.start, st.firstWordEnd);
        if (st.maxPositions >= 0 && !in(st.maxPositions).bad) {
            int64_t k = std::llround(in(st.maxPositions).iv.def);
            int64_t slots = -1;
            for (const auto& o : s_.stmts) {
                if (o.failed) continue;
                int e = o.kind == SK::MaxPositions ? o.expr : (o.kind == SK::Size ? o.maxPositions : -1);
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
        if (st.kind != SK::Universe || st.failed || &st != &*std::find_if(s_.stmts.begin(), s_.stmts.end(), [](const Stmt& x) {
                return x.kind == SK::Universe && !x.failed;
            }))
            continue;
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

// ---- derived fields ---------------------------------------------------------------------------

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
            if (d.whole) p.whole = std::vector<int64_t>{std::llround(d.lo), std::llround(d.hi)};
            p.line = li.line(st.start);
            p.col = li.col(st.start);
            ps.push_back(p);
        }
        c.params = ps;
    }
    if (!s_.lexicalError && !s_.syntaxError && !s_.headerError) {
        // The largest over every statement's expressions (each composes what it reads).
        Lookback lb;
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
        auto tighten = [](std::optional<int64_t>& b, int64_t v) { b = b ? std::min(*b, v) : v; };
        std::string fill = "next_open";
        for (const auto& st : s_.stmts) {
            if (st.kind == SK::EnterLong) longSide = true;
            if (st.kind == SK::EnterShort) shortSide = true;
            if (st.failed) continue;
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
            std::optional<int64_t> b = bothBound;
            if (s) b = b ? std::min(*b, *s) : *s;
            return b;
        };
        if (longSide || shortSide) {
            std::optional<int64_t> lb = sideBound(longBound), sb = sideBound(shortBound);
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
            case SK::Exit: case SK::ExitLong: case SK::ExitShort: addRefs(st.expr2, st.kind); break;
            case SK::Add: addRefs(st.expr2, st.kind); break;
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
                    r.days = in(st.expr).bad ? 0 : std::llround(in(st.expr).iv.hi);
                }
                if (!c.rebalance) c.rebalance = r;
            }
            if (st.kind == SK::Add) anyAdd = true;
            if (st.kind == SK::ScaleOut) anyScale = true;
            if (st.kind == SK::MaxAdds && !st.failed && st.expr >= 0 && !in(st.expr).bad) maxAdds = std::llround(in(st.expr).iv.hi);
            if (st.kind == SK::MaxScaleOuts && !st.failed && st.expr >= 0 && !in(st.expr).bad)
                maxScaleOuts = std::llround(in(st.expr).iv.hi);
        }
        if (anyAdd) c.adds = maxAdds.value_or(1);
        if (anyScale) {
            std::vector<core::ScaleOutInfo> so;
            bool anyAt = false;
            for (const auto& st : s_.stmts)
                if (st.kind == SK::ScaleOut && !st.failed && st.at) anyAt = true;
            for (const auto& st : s_.stmts) {
                if (st.kind != SK::ScaleOut || st.failed || st.expr < 0) continue;
                if (anyAt && st.at) so.push_back({defOf(st.expr), defOf(st.expr2)});
            }
            if (!anyAt) {
                double pct = 0;
                for (const auto& st : s_.stmts)
                    if (st.kind == SK::ScaleOut && !st.failed && st.expr >= 0) { pct = defOf(st.expr); break; }
                int64_t n = maxScaleOuts.value_or(1);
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
                    if (data_ && data_->marketsOf) km = data_->marketsOf(nm.text);
                    m.insert(km.value_or(core::Markets::exchange()));
                }
            } else m.insert(core::Markets::exchange());
        }
        if (m.isEmpty()) m = core::Markets::exchange();
        c.markets = m;
        break;
    }
}

void Checker::run() {
    a_.info.assign(s_.exprs.size(), ExprInfo{});
    bindingState_.assign(s_.stmts.size(), 0);
    bindingInfo_.assign(s_.stmts.size(), ExprInfo{});
    a_.bindingLookback.assign(s_.stmts.size(), Lookback{});
    collectNames();
    findCycles();
    checkStatements();
    strategyRules();
    derive();
}

}  // namespace

Analysis analyse(std::string_view text, const DataNames* data) {
    Analysis a;
    if (text.size() > kMaxScript) {
        a.script.text = text;
        a.check.ok = false;
        a.check.diagnostics.push_back(
            core::Diagnostic{core::Severity::error, "SCRIPT_TOO_LARGE", "the script is larger than 1 MB", core::Span{0, 0, 1, 1}});
        return a;
    }
    a.script = parseScript(text);
    Checker c(a, data);
    c.run();
    // Diagnostics: ordered, deduplicated, limited.
    LineIndex li(text);
    auto& ps = a.script.problems;
    std::stable_sort(ps.begin(), ps.end(), [](const Problem& x, const Problem& y) {
        if (x.start != y.start) return x.start < y.start;
        if (x.end != y.end) return x.end < y.end;
        if (x.severity != y.severity) return x.severity == core::Severity::error;
        return x.code < y.code;
    });
    std::vector<core::Diagnostic> ds;
    for (const auto& p : ps) {
        core::Diagnostic d{p.severity, p.code, p.message, li.span(p.start, p.end)};
        if (!ds.empty() && ds.back() == d) continue;
        ds.push_back(std::move(d));
    }
    bool anyError = std::any_of(ds.begin(), ds.end(), [](const core::Diagnostic& d) { return d.severity == core::Severity::error; });
    if (ds.size() > kMaxProblems) {
        ds.resize(kMaxProblems);
        ds.back() = core::Diagnostic{core::Severity::warning, "TOO_MANY_PROBLEMS", "more problems follow: fix these first",
                                     core::Span{0, 0, 1, 1}};
    }
    a.check.ok = !anyError;
    a.check.diagnostics = std::move(ds);
    return a;
}

core::ScriptCheck checkScript(std::string_view text, const DataNames* data) { return analyse(text, data).check; }

}  // namespace qm::engine::lang
