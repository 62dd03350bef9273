// The compiler: an analysed script and its params lowered into an evaluation plan (the nodes every
// output is computed from, the position programs, and the strategy's settings).
#include "engine/lang/Plan.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <set>
#include <unordered_map>

#include "engine/lang/Kernels.h"

namespace qm::engine::lang {

namespace K = kernels;
using Col = std::vector<double>;

namespace {

// Stands for "unknown" in constant folding: a constant division by zero yields it, and so does a
// constant expression of a kind constValue doesn't fold.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// The power with which the price adjustment factor enters a series: +1 for prices, -1 for volume,
// 0 for the rest. Products add degrees, so close × volume has 1 + -1 = 0 and needs no conversion
// back to the point-in-time basis.
int seriesDegree(SeriesWord w) {
    switch (w) {
    case SeriesWord::open: case SeriesWord::high: case SeriesWord::low: case SeriesWord::close: case SeriesWord::vwap: return 1;
    case SeriesWord::volume: return -1;
    default: return 0;
    }
}

// The same degree told from a unit, for functions whose result unit is fixed whatever their inputs
// are.
int unitDegree(Unit u) { return u == Unit::Price ? 1 : u == Unit::Volume ? -1 : 0; }

// Seventeen significant digits are enough to tell any two different doubles apart, so node keys
// built from this text never merge two different constants; 20 becomes "20", 0.1 becomes
// "0.10000000000000001".
std::string num(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

}  // namespace

// Lowers one analysed script into one plan. run() fixes the param values, then walks the
// statements; output() turns a per-bar operand into a column through lower() or into a position
// program through program(), while constValue() folds operands that become settings. Each node
// goes through make(), which is what lets equal subexpressions share one node. The analysis and
// the plan are held by reference and must outlive the compiler.
class Compiler {
public:
    Compiler(const Analysis& a, Plan& p) : a_(a), p_(p), s_(a.script) {}

    void run(const std::map<std::string, double>& given);

private:
    const Analysis& a_;
    Plan& p_;
    const Script& s_;
    std::unordered_map<std::string, int> byKey_;
    // Expressions are memoised per clock, because one expression lowered on daily bars and on own
    // bars gives two different nodes.
    std::map<std::pair<int, int>, int> lowered_;  // (expr, clock) → node
    int lowerDepth_ = 0;  // how deep lower() recurses now, through named values too
    // Per expression, the tickers whose bars it reads, with the empty string standing for the
    // evaluated security. References into this map are held across recursive calls, which a
    // std::map allows since inserting doesn't move its elements.
    std::map<int, std::set<std::string>> bases_;

    const Expr& ex(int e) const { return s_.exprs[static_cast<size_t>(e)]; }
    const ExprInfo& info(int e) const { return a_.info[static_cast<size_t>(e)]; }

    // Finds or adds a clock. Ids are positions in the plan's list and entries are never removed,
    // so an id stays valid; adding may move the list, so a reference from clock() must not be held
    // across this call.
    int clockId(const Clock& c) {
        for (size_t i = 0; i < p_.clocks_.size(); ++i)
            if (p_.clocks_[i] == c) return static_cast<int>(i);
        p_.clocks_.push_back(c);
        return static_cast<int>(p_.clocks_.size() - 1);
    }
    const Clock& clock(int c) const { return p_.clocks_[static_cast<size_t>(c)]; }

    // A clock by what it is, so that keys compare across plans.
    std::string clockKey(int c) const {
        if (c < 0) return "-";
        const Clock& ck = clock(c);
        return ck.ticker + "#" + std::to_string(ck.timeframe);
    }
    // The one place where nodes are added. The key spells out the operation, the clocks, the
    // concrete constants and the full keys of the inputs instead of their numbers, so it doesn't
    // depend on the order in which a plan was built. Inputs must already be nodes, which keeps
    // every input at a lower index than its reader.
    int make(Node n) {
        std::string key = std::to_string(static_cast<int>(n.op)) + "@" + clockKey(n.clock) + ":" +
                          std::to_string(static_cast<int>(n.fn)) + "/" + std::to_string(static_cast<int>(n.series)) + "/" +
                          n.name + "/" + clockKey(n.fromClock) + "[";
        for (double k : n.k) key += num(k) + ",";
        key += "](";
        for (int i : n.in) key += p_.nodes_[static_cast<size_t>(i)].key + ";";
        key += ")";
        auto it = byKey_.find(key);
        // The first node with the key wins, flags included. usesParam isn't part of the key: a
        // window of 20 from a param and a literal 20 give the same column, so either flag is
        // correct for the values.
        if (it != byKey_.end()) return it->second;
        n.key = key;
        // The caller sets the flag only for constants held in the node itself; what comes through
        // inputs is added here.
        for (int i : n.in) n.usesParam |= node(i).usesParam;
        p_.nodes_.push_back(std::move(n));
        int id = static_cast<int>(p_.nodes_.size() - 1);
        byKey_.emplace(p_.nodes_.back().key, id);
        return id;
    }
    const Node& node(int i) const { return p_.nodes_[static_cast<size_t>(i)]; }

    // Degree stays 0: a bare number has no price basis until align() wraps it in a Basis node.
    int constant(double v, int c, bool usesParam = false) {
        Node n;
        n.op = Op::Const;
        n.clock = c;
        n.k = {v};
        n.usesParam = usesParam;
        return make(n);
    }
    // The constant expression e as a node.
    int constNode(int e, int c) { return constant(constValue(e), c, readsParam(e)); }
    // Whether the constant expression e reads a param.
    bool readsParam(int e) const {
        const Expr& x = ex(e);
        // A name counts as a param unless it is a series or a function. Erring towards true costs
        // only reuse, since a flagged node is kept out of the shared columns.
        if (x.kind == EK::Name) return info(e).ref != Ref::Series && info(e).ref != Ref::Function;
        for (int a : x.args)
            if (readsParam(a)) return true;
        return false;
    }
    int series(SeriesWord w, int c) {
        Node n;
        n.op = Op::Series;
        n.clock = c;
        n.series = w;
        n.degree = seriesDegree(w);
        n.unit = findSeries(std::string_view(seriesWords()[static_cast<size_t>(w)].name))->unit;
        return make(n);
    }
    // Returns the node itself when no factor applies. The new node has degree 0, so converting
    // twice adds nothing; the degree removed is kept in k for the evaluation.
    int pointInTime(int x) {
        if (node(x).degree == 0) return x;
        Node n;
        n.op = Op::PointInTime;
        n.clock = node(x).clock;
        n.in = {x};
        n.k = {static_cast<double>(node(x).degree)};
        n.unit = node(x).unit;
        return make(n);
    }
    int op(Op o, std::vector<int> in, int c, int degree, Unit u) {
        Node n;
        n.op = o;
        n.clock = c;
        n.in = std::move(in);
        n.degree = degree;
        n.unit = u;
        return make(n);
    }

    double constValue(int e);
    const std::set<std::string>& bases(int e);
    int lower(int e, int c);
    int lowerCall(int e, int c);
    // Inputs that meet in a sum, comparison, range test, min or max: constants take the others'
    // basis; inputs of different degrees are all brought to the point-in-time basis.
    std::vector<int> align(const std::vector<int>& exprs, int c, int& degree);
    int program(int e, std::vector<PosNode>& prog);
    int output(Role role, int stmt, int e);
    std::map<std::string, double> params_;
};

// Folds a constant expression with this run's params, so params_ must be filled first. Call it
// only where the checker marked the expression constant, since a series has no single value.
double Compiler::constValue(int e) {
    const Expr& x = ex(e);
    switch (x.kind) {
    case EK::Number: case EK::Percent: case EK::Money: case EK::Time: return x.value;
    case EK::Name: {
        auto it = params_.find(x.name);
        double v = it == params_.end() ? 0 : it->second;
        // A param written as a percentage is given in percent and used as a fraction: 5 becomes
        // 0.05.
        return x.pct ? v / 100 : v;
    }
    case EK::Neg: return -constValue(x.args[0]);
    case EK::Pos: return constValue(x.args[0]);
    case EK::Add: return constValue(x.args[0]) + constValue(x.args[1]);
    case EK::Sub: return constValue(x.args[0]) - constValue(x.args[1]);
    case EK::Mul: return constValue(x.args[0]) * constValue(x.args[1]);
    case EK::Div: {
        double d = constValue(x.args[1]);
        return d == 0 ? NaN : constValue(x.args[0]) / d;
    }
    case EK::Call: {
        // Three calls fold here: abs takes one argument, min and max run over all of theirs from
        // the first on.
        if (x.name == "abs") return std::fabs(constValue(x.args[0]));
        double v = constValue(x.args[0]);
        for (size_t i = 1; i < x.args.size(); ++i)
            v = x.name == "min" ? std::min(v, constValue(x.args[i])) : std::max(v, constValue(x.args[i]));
        return v;
    }
    default: return NaN;
    }
}

// Collects the tickers an expression reads, through named values and call arguments. lower() uses
// the result to decide whether a whole formula can run on one ticker's bars: a set of exactly one
// non-empty name means it can.
const std::set<std::string>& Compiler::bases(int e) {
    auto it = bases_.find(e);
    if (it != bases_.end()) return it->second;
    std::set<std::string> b;
    const Expr& x = ex(e);
    const ExprInfo& i = info(e);
    if (x.kind == EK::Name) {
        if (i.ref == Ref::Binding) b = bases(s_.stmts[static_cast<size_t>(i.target)].expr);
        else if (i.ref == Ref::Series) b.insert("");
    } else if (x.kind == EK::Call) {
        const SeriesSpec* sp = findSeries(x.name);
        const FunctionSpec* f = findFunction(x.name);
        if (sp) {
            // A series called like a function takes a ticker as its argument, and that ticker is
            // the only thing it reads.
            b.insert(ex(x.args[0]).name);
        } else if (f && f->fn == Fn::series) {
            b.insert(x.args.size() > 1 ? ex(x.args[1]).name : "");
        } else if (f) {
            // Functions that read bars beyond their arguments, or compare securities, depend on
            // the evaluated security even when each argument names another ticker.
            if (f->ownBars || f->crossSection) b.insert("");
            int m = static_cast<int>(x.args.size());
            for (size_t k = static_cast<size_t>(m); k < f->args.size(); ++k)
                if (f->args[k].kind == ArgKind::Series) b.insert("");
            for (int a : x.args) {
                if (ex(a).kind == EK::String) continue;
                const auto& ab = bases(a);
                b.insert(ab.begin(), ab.end());
            }
        }
    } else {
        for (int a : x.args) {
            const auto& ab = bases(a);
            b.insert(ab.begin(), ab.end());
        }
    }
    return bases_[e] = std::move(b);
}

std::vector<int> Compiler::align(const std::vector<int>& exprs, int c, int& degree) {
    std::vector<int> nodes(exprs.size(), -1);
    std::set<int> degrees;
    for (size_t i = 0; i < exprs.size(); ++i) {
        // Constants wait for the second loop: the basis they must take is known only once every
        // other input has been lowered.
        if (info(exprs[i]).constant) continue;
        nodes[i] = lower(exprs[i], c);
        degrees.insert(node(nodes[i]).degree);
    }
    // For example, a price (degree 1) compared with a value joined from another ticker (degree 0)
    // can't be compared in the adjusted basis, so the price is converted and the common degree
    // becomes 0. Constants then need no Basis node.
    if (degrees.size() > 1) {
        for (auto& n : nodes)
            if (n >= 0) n = pointInTime(n);
        degree = 0;
    } else {
        degree = degrees.empty() ? 0 : *degrees.begin();
    }
    for (size_t i = 0; i < exprs.size(); ++i) {
        if (nodes[i] >= 0) continue;
        int k = constNode(exprs[i], c);
        // In `close > 50` the common degree is 1, so 50 gets a Basis node with k = 1 and becomes
        // one value per bar. Left as a plain number, it would be compared with prices that later
        // splits have rescaled.
        if (degree != 0) {
            Node n;
            n.op = Op::Basis;
            n.clock = c;
            n.in = {k};
            n.k = {static_cast<double>(degree)};
            n.degree = degree;
            k = make(n);
        }
        nodes[i] = k;
    }
    return nodes;
}

// Turns expression e into a node whose column runs on clock c and returns its index. The result is
// in the adjusted basis as told by the node's degree, and callers that combine nodes must respect
// that degree.
int Compiler::lower(int e, int c) {
    auto memo = lowered_.find({e, c});
    if (memo != lowered_.end()) return memo->second;
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(++d) {}
        ~DepthGuard() { --depth; }
    } guard(lowerDepth_);
    // Recursion follows named values as well as nesting in one formula, so a long chain of names
    // each built on the one before could exhaust the stack; this stops it with an error instead.
    if (lowerDepth_ > 2000) throw PlanError("the script's formulas nest more than 2000 deep through its named values");
    const Expr& x = ex(e);
    const ExprInfo& i = info(e);
    int result = -1;
    if (i.barsHeld) throw PlanError("`bars_held` can only be combined with arithmetic, comparisons and logic");
    if (i.constant) {
        result = constNode(e, c);
        return lowered_[{e, c}] = result;
    }
    // A part that reads only one named ticker runs on that ticker's bars and is joined as of.
    const auto& b = bases(e);
    // `sma(close(SPY), 200)` reads only SPY, so the average itself runs over SPY's bars and only
    // its result is joined. A formula that also reads the evaluated security stays on c, and its
    // one-ticker parts are joined separately as they are reached. The last test ends the recursion
    // once e is lowered on the ticker's own clock.
    if (b.size() == 1 && !b.begin()->empty() && clock(c).ticker != *b.begin()) {
        int tc = clockId(Clock{*b.begin(), clock(c).timeframe});
        int inner = lower(e, tc);
        Node n;
        n.op = Op::AsOf;
        n.clock = c;
        n.in = {inner};
        n.fromClock = tc;
        // The input's degree goes into k and the join itself has degree 0: the two securities have
        // different factors, so an adjusted price of one has no meaning in the other's basis.
        n.k = {static_cast<double>(node(inner).degree)};
        n.degree = 0;
        n.unit = node(inner).unit;
        result = make(n);
        return lowered_[{e, c}] = result;
    }
    switch (x.kind) {
    case EK::Name: {
        if (i.ref == Ref::Binding) {
            result = lower(s_.stmts[static_cast<size_t>(i.target)].expr, c);
        } else if (i.ref == Ref::Series) {
            result = series(findSeries(x.name)->word, c);
        } else {
            throw PlanError("`" + x.name + "` can't be evaluated");
        }
        // A named value or series read as a percentage is scaled by 0.01, as constValue does for
        // params; scaling by a number leaves the degree unchanged.
        if (x.pct) result = op(Op::Mul, {result, constant(0.01, c)}, c, node(result).degree, Unit::Percent);
        break;
    }
    case EK::Call: result = lowerCall(e, c); break;
    case EK::Neg: {
        int a = lower(x.args[0], c);
        result = op(Op::Neg, {a}, c, node(a).degree, i.unit);
        break;
    }
    case EK::Pos: result = lower(x.args[0], c); break;
    case EK::Add: case EK::Sub: {
        int d = 0;
        auto in = align({x.args[0], x.args[1]}, c, d);
        result = op(x.kind == EK::Add ? Op::Add : Op::Sub, in, c, d, i.unit);
        break;
    }
    // Constants are not converted here, since multiplying by a number keeps the basis. Degrees add
    // or subtract instead: close × 2 has degree 1, 1 / close has -1, and close / volume has 1 -
    // (-1) = 2.
    case EK::Mul: case EK::Div: {
        int a = info(x.args[0]).constant ? constNode(x.args[0], c) : lower(x.args[0], c);
        int bb = info(x.args[1]).constant ? constNode(x.args[1], c) : lower(x.args[1], c);
        int d = x.kind == EK::Mul ? node(a).degree + node(bb).degree : node(a).degree - node(bb).degree;
        result = op(x.kind == EK::Mul ? Op::Mul : Op::Div, {a, bb}, c, d, i.unit);
        break;
    }
    // The inputs must share a basis, but the result is a truth value, so its degree is 0 whatever
    // theirs was.
    case EK::Cmp: {
        int d = 0;
        auto in = align({x.args[0], x.args[1]}, c, d);
        Op o = x.op == Tok::Lt ? Op::Lt : x.op == Tok::Le ? Op::Le : x.op == Tok::Gt ? Op::Gt
             : x.op == Tok::Ge ? Op::Ge : x.op == Tok::EqEq ? Op::Eq : Op::Ne;
        result = op(o, in, c, 0, Unit::Bool);
        break;
    }
    case EK::In: {
        int d = 0;
        auto in = align({x.args[0], x.args[1], x.args[2]}, c, d);
        result = op(Op::In, in, c, 0, Unit::Bool);
        break;
    }
    case EK::Not: result = op(Op::Not, {lower(x.args[0], c)}, c, 0, Unit::Bool); break;
    case EK::And: case EK::Or:
        result = op(x.kind == EK::And ? Op::And : Op::Or, {lower(x.args[0], c), lower(x.args[1], c)}, c, 0, Unit::Bool);
        break;
    case EK::Index: {
        int a = lower(x.args[0], c);
        Node n;
        n.op = Op::Offset;
        n.clock = c;
        n.in = {a};
        n.k = {static_cast<double>(std::llround(constValue(x.args[1])))};
        // The offset is stored in the node and not as an input node, so make() can't see that it
        // came from a param; the flag must be set here or the column would be marked as the same
        // in every trial.
        n.usesParam = readsParam(x.args[1]);
        n.degree = node(a).degree;
        n.unit = node(a).unit;
        result = make(n);
        break;
    }
    default: throw PlanError("a quoted name can't be evaluated");
    }
    return lowered_[{e, c}] = result;
}

// Lowers a call on clock c. Series, timeframe functions, `series`, min and max, adv and
// cross-sections each have a path of their own; other functions become one Func node, with its
// columns in `in` and its numbers in `k`, both in the order of the function's specification.
int Compiler::lowerCall(int e, int c) {
    const Expr& x = ex(e);
    const ExprInfo& i = info(e);
    if (const SeriesSpec* sp = findSeries(x.name)) return series(sp->word, c);  // on the ticker's clock
    const FunctionSpec* f = findFunction(x.name);
    if (!f) throw PlanError("`" + x.name + "` isn't a function");
    // A copy and not a reference, because clockId() below may grow the list of clocks and move its
    // elements.
    const Clock cur = clock(c);
    // The argument is lowered entirely on the longer bars, so `weekly(sma(close, 10))` averages
    // ten weeks; the Period node then brings the result back to clock c. The ticker is kept, so
    // this also works inside a formula that runs on a named ticker's bars.
    if (f->timeframe) {
        int tf = f->fn == Fn::daily ? 1 : f->fn == Fn::weekly ? 2 : 3;
        int tc = clockId(Clock{cur.ticker, tf});
        int inner = lower(x.args[0], tc);
        Node n;
        n.op = Op::Period;
        n.clock = c;
        n.in = {inner};
        n.fromClock = tc;
        n.degree = node(inner).degree;
        n.unit = node(inner).unit;
        return make(n);
    }
    if (f->fn == Fn::series) {
        Node n;
        n.op = Op::UserSeries;
        n.clock = c;
        n.name = ex(x.args[0]).name;
        return make(n);
    }
    Node n;
    n.op = Op::Func;
    n.fn = f->fn;
    n.clock = c;
    n.unit = i.unit;
    const int m = static_cast<int>(x.args.size());
    int firstDegree = 1;
    bool haveFirst = false;
    // All inputs meet each other as in a sum, so they go through align(), and the aligned degree
    // is the result's degree.
    if (f->fn == Fn::min || f->fn == Fn::max) {
        int d = 0;
        n.in = align(x.args, c, d);
        n.degree = d;
        return make(n);
    }
    for (size_t k = 0; k < f->args.size(); ++k) {
        const ArgSpec& spec = f->args[k];
        bool given = static_cast<int>(k) < m;
        switch (spec.kind) {
        case ArgKind::Series: {
            int in = given ? (info(x.args[k]).constant ? constNode(x.args[k], c) : lower(x.args[k], c))
                           : series(SeriesWord::close, c);
            // Only the first series argument decides the degree of a result that follows its
            // input: `sma(volume, 20)` gets -1, while an omitted argument is the close and gives
            // 1.
            if (!haveFirst) { firstDegree = node(in).degree; haveFirst = true; }
            n.in.push_back(in);
            break;
        }
        case ArgKind::Cond: n.in.push_back(lower(x.args[k], c)); break;
        case ArgKind::Window: {
            double v = given ? constValue(x.args[k]) : std::strtod(std::string(spec.def).c_str(), nullptr);
            // Window lengths are whole bars, rounded to the nearest: a param of 19.6 gives 20. The
            // rounded value enters the key, so 19.6 and 20 share one node. Other constants are
            // kept as they are.
            n.k.push_back(static_cast<double>(std::llround(v)));
            if (given) n.usesParam |= readsParam(x.args[k]);
            break;
        }
        case ArgKind::Const: {
            double v = given ? constValue(x.args[k]) : std::strtod(std::string(spec.def).c_str(), nullptr);
            n.k.push_back(v);
            if (given) n.usesParam |= readsParam(x.args[k]);
            break;
        }
        case ArgKind::Name: break;
        }
    }
    // These inputs are appended after the arguments, and the order is fixed: whoever evaluates the
    // function finds them by position.
    if (f->ownBars) {
        // The bars it reads, after its own arguments: high, low, close, volume.
        for (SeriesWord w : {SeriesWord::high, SeriesWord::low, SeriesWord::close, SeriesWord::volume}) n.in.push_back(series(w, c));
    }
    // On the security's own bars the window would count bars, which on intraday data are not
    // sessions. A copy of the node, with the same window and param flag but daily inputs, does the
    // averaging, and a Period node carries it back to clock c. On longer bars this step is skipped
    // and the function runs directly.
    if (f->fn == Fn::adv && cur.timeframe == 0) {
        // The mean of close × volume over completed sessions: computed on daily bars.
        int dc = clockId(Clock{cur.ticker, 1});
        Node inner = n;
        inner.clock = dc;
        inner.in.clear();
        for (SeriesWord w : {SeriesWord::high, SeriesWord::low, SeriesWord::close, SeriesWord::volume})
            inner.in.push_back(series(w, dc));
        int in = make(inner);
        Node pn;
        pn.op = Op::Period;
        pn.clock = c;
        pn.in = {in};
        pn.fromClock = dc;
        pn.unit = Unit::Dollars;
        return make(pn);
    }
    if (f->crossSection) {
        n.degree = 0;
        // Members are compared in the point-in-time basis.
        n.in[0] = pointInTime(n.in[0]);
        return make(n);
    }
    switch (f->unitRule) {
    case UnitRule::AsFirst: case UnitRule::Common: n.degree = haveFirst ? firstDegree : 1; break;
    case UnitRule::Fixed: n.degree = unitDegree(f->unit); break;
    }
    // The adjustment factor of these results doesn't follow the first argument: they are ratios or
    // statistics without a price basis, so the degree set by the unit rule is replaced by 0.
    if (f->fn == Fn::roc || f->fn == Fn::correl || f->fn == Fn::beta) n.degree = 0;
    return make(n);
}

// Appends the program for e and returns the index of its root. Operands are added before the
// operation that reads them, so the root is the last entry. `bars_held > 10 and close > open`
// becomes BarsHeld, Const 10, Gt, Column, And.
int Compiler::program(int e, std::vector<PosNode>& prog) {
    const Expr& x = ex(e);
    const ExprInfo& i = info(e);
    auto push = [&](PosNode pn) {
        prog.push_back(std::move(pn));
        return static_cast<int>(prog.size() - 1);
    };
    // The largest part that doesn't read bars_held becomes one precomputed column; in the example
    // above, the whole of `close > open`. It is converted to the point-in-time basis here, so
    // plain constants in the program can meet it without a Basis step.
    if (!i.barsHeld) {
        if (i.constant) {
            PosNode pn;
            pn.kind = PosNode::Kind::Const;
            pn.value = constValue(e);
            return push(pn);
        }
        PosNode pn;
        pn.kind = PosNode::Kind::Column;
        pn.node = pointInTime(lower(e, 0));
        return push(pn);
    }
    PosNode pn;
    switch (x.kind) {
    case EK::Name:
        // Of the names, only bars_held itself is accepted here. Any other name marked as reading
        // it is refused, and so is a function over it, which falls to the default case below.
        if (i.ref == Ref::Series) { pn.kind = PosNode::Kind::BarsHeld; return push(pn); }
        throw PlanError("`bars_held` can only be combined with arithmetic, comparisons and logic");
    case EK::Neg: pn.kind = PosNode::Kind::Neg; break;
    case EK::Pos: return program(x.args[0], prog);
    case EK::Add: pn.kind = PosNode::Kind::Add; break;
    case EK::Sub: pn.kind = PosNode::Kind::Sub; break;
    case EK::Mul: pn.kind = PosNode::Kind::Mul; break;
    case EK::Div: pn.kind = PosNode::Kind::Div; break;
    case EK::Cmp:
        pn.kind = x.op == Tok::Lt ? PosNode::Kind::Lt : x.op == Tok::Le ? PosNode::Kind::Le : x.op == Tok::Gt ? PosNode::Kind::Gt
                : x.op == Tok::Ge ? PosNode::Kind::Ge : x.op == Tok::EqEq ? PosNode::Kind::Eq : PosNode::Kind::Ne;
        break;
    case EK::In: pn.kind = PosNode::Kind::In; break;
    case EK::And: pn.kind = PosNode::Kind::And; break;
    case EK::Or: pn.kind = PosNode::Kind::Or; break;
    case EK::Not: pn.kind = PosNode::Kind::Not; break;
    default: throw PlanError("`bars_held` can only be combined with arithmetic, comparisons and logic");
    }
    for (int a : x.args) pn.in.push_back(program(a, prog));
    return push(pn);
}

// Adds an output for expression e of statement stmt and returns its index, which the settings keep
// to find the column later. Exactly one of node and program is set. A missing expression (negative
// e) adds nothing and returns -1, the settings' mark for "no output".
int Compiler::output(Role role, int stmt, int e) {
    if (e < 0) return -1;
    const Stmt& st = s_.stmts[static_cast<size_t>(stmt)];
    PlanOutput o;
    o.role = role;
    o.stmt = stmt;
    o.line = st.line;
    o.lastLine = st.lastLine;
    o.unit = info(e).unit;
    if (st.kind == SK::Binding) o.name = st.name.text;
    if (info(e).barsHeld) {
        std::vector<PosNode> prog;
        program(e, prog);
        p_.programs_.push_back(std::move(prog));
        o.program = static_cast<int>(p_.programs_.size() - 1);
    } else {
        // Clock 0 is the evaluated security on its own bars, so each output has one value per bar
        // of that security.
        o.node = lower(e, 0);
    }
    p_.outputs_.push_back(o);
    return static_cast<int>(p_.outputs_.size() - 1);
}

// Fills the plan in one pass over the statements. Where several statements set the same plain
// setting, the later one replaces the earlier; filters, adds and scale-outs accumulate instead.
void Compiler::run(const std::map<std::string, double>& given) {
    if (!a_.check.ok) throw PlanError("the script has errors");
    for (const auto& d : a_.params) {
        // The first declaration of a name sets its value, and given values that no declaration
        // names are ignored. Whole-number params are rounded before anything reads them, so
        // windows, keys and the params reported by the plan agree.
        if (params_.count(d.name)) continue;
        auto it = given.find(d.name);
        double v = it == given.end() ? d.def : it->second;
        if (d.whole) v = static_cast<double>(std::llround(v));
        params_[d.name] = v;
    }
    p_.params_ = params_;
    // Registers the evaluated security's own bars first, which makes them clock 0; output() and
    // program() rely on that number.
    clockId(Clock{});
    StrategySettings& ss = p_.settings_;
    ss.lookback = a_.check.lookback.value_or(0);
    // Operands that are settings are single numbers, folded once with the params; a missing one
    // counts as 0.
    auto cv = [&](int e) { return e >= 0 ? constValue(e) : 0.0; };
    auto whole = [&](int e) { return static_cast<int64_t>(std::llround(cv(e))); };
    bool equalWeight = false;
    for (size_t si = 0; si < s_.stmts.size(); ++si) {
        const Stmt& st = s_.stmts[si];
        int i = static_cast<int>(si);
        switch (st.kind) {
        case SK::Filter: output(Role::Filter, i, st.expr); break;
        case SK::Binding: output(Role::Binding, i, st.expr); break;
        case SK::EnterLong: ss.longSide = true; output(Role::EnterLong, i, st.expr); break;
        case SK::EnterShort: ss.shortSide = true; output(Role::EnterShort, i, st.expr); break;
        case SK::Exit: case SK::ExitLong: case SK::ExitShort:
            if (st.expr >= 0)
                output(st.kind == SK::Exit ? Role::Exit : st.kind == SK::ExitLong ? Role::ExitLong : Role::ExitShort, i, st.expr);
            if (st.expr2 >= 0) {
                int64_t n = whole(st.expr2);
                auto& slot = st.kind == SK::Exit ? ss.exitAfter : st.kind == SK::ExitLong ? ss.exitAfterLong : ss.exitAfterShort;
                // Several time exits for the same side combine to the earliest: after 10 and after
                // 5 bars gives 5.
                slot = slot ? std::min(*slot, n) : n;
            }
            break;
        case SK::Rank: output(Role::Rank, i, st.expr); break;
        case SK::Fill: ss.fill = st.word; break;
        case SK::SameBar: ss.sameBar = st.word; break;
        case SK::FlatAtClose: ss.flatAtClose = true; break;
        case SK::Entry: {
            // A market entry has no price, so it keeps -1. Without a side, long and short share
            // the one price output; side 1 leaves the short settings alone and side 2 the long
            // ones.
            int out = st.word == "market" ? -1 : output(Role::EntryPrice, i, st.expr);
            if (st.side != 2) { ss.entryLong = st.word; ss.entryLongPrice = out; }
            if (st.side != 1) { ss.entryShort = st.word; ss.entryShortPrice = out; }
            break;
        }
        case SK::Size:
            if (st.word == "equal") {
                ss.size = StrategySettings::Size::EqualWeight;
                equalWeight = true;
            } else if (st.word == "risk") {
                ss.size = st.perStop ? StrategySettings::Size::RiskPerStop : StrategySettings::Size::Risk;
                ss.sizeAmount = cv(st.expr);
                // The risk share is a constant, but the distance it is measured against may change
                // with each bar and so becomes an output. When sizing per stop, no distance output
                // is made.
                if (!st.perStop) ss.riskDistance = output(Role::RiskDistance, i, st.expr2);
            } else {
                const ExprInfo& ai = info(st.expr);
                ss.size = st.shares ? StrategySettings::Size::Shares
                        : ai.money ? StrategySettings::Size::Money : StrategySettings::Size::Percent;
                ss.sizeAmount = cv(st.expr);
            }
            if (st.maxPositions >= 0) {
                ss.maxPositions = whole(st.maxPositions);
                if (!st.group.empty()) { ss.positionsGroup = st.group; ss.maxPositionsPerGroup = ss.maxPositions; }
            }
            break;
        case SK::MaxPositions:
            if (st.group.empty()) ss.maxPositions = whole(st.expr);
            else { ss.positionsGroup = st.group; ss.maxPositionsPerGroup = whole(st.expr); }
            break;
        case SK::MaxPosition:
            if (info(st.expr).money) ss.maxPositionMoney = cv(st.expr);
            else ss.maxPositionPct = cv(st.expr);
            break;
        case SK::MaxBars: ss.maxBars = whole(st.expr); break;
        case SK::MaxAdds: ss.maxAdds = whole(st.expr); break;
        case SK::MaxScaleOuts: ss.maxScaleOuts = whole(st.expr); break;
        case SK::Stop: case SK::Target: case SK::Trail: {
            StrategySettings::Level& lv = st.kind == SK::Stop ? ss.stop : st.kind == SK::Target ? ss.target : ss.trail;
            const ExprInfo& ei = info(st.expr);
            if (st.at) {
                lv.kind = StrategySettings::Level::Kind::At;
                lv.output = output(st.kind == SK::Stop ? Role::StopLevel : Role::TargetLevel, i, st.expr);
            } else if (ei.unit == Unit::Percent && ei.constant) {
                lv.kind = StrategySettings::Level::Kind::Percent;
                lv.pct = cv(st.expr);
            } else {
                lv.kind = StrategySettings::Level::Kind::Distance;
                lv.output = output(st.kind == SK::Stop ? Role::StopDistance : st.kind == SK::Target ? Role::TargetDistance
                                                                                                      : Role::TrailDistance,
                                   i, st.expr);
            }
            if (st.kind == SK::Trail && !st.word.empty()) ss.trailOf = st.word;
            break;
        }
        case SK::Add: {
            StrategySettings::Add ad;
            ad.side = st.side;
            // Without an amount, kind stays empty and the add uses the script's own size.
            if (st.expr2 >= 0) {
                const ExprInfo& ai = info(st.expr2);
                ad.kind = st.shares ? StrategySettings::Size::Shares
                        : ai.money ? StrategySettings::Size::Money : StrategySettings::Size::Percent;
                ad.amount = cv(st.expr2);
            }
            ad.condition = output(Role::AddCondition, i, st.expr);
            ss.adds.push_back(ad);
            break;
        }
        case SK::ScaleOut: {
            StrategySettings::ScaleOut so;
            so.share = cv(st.expr);
            // With `at`, the second operand is a constant profit level; otherwise it is a
            // condition with a value per bar, and `at` stays empty.
            if (st.at) so.at = cv(st.expr2);
            else so.condition = output(Role::ScaleOutCondition, i, st.expr2);
            ss.scaleOuts.push_back(so);
            break;
        }
        case SK::Rebalance: {
            StrategySettings::Rebalance r;
            r.every = st.word;
            // The named periods are also given as a day count: 5 for a week, 21 for a month, 63
            // for a quarter. Otherwise the count comes from the statement.
            r.days = st.word == "week" ? 5 : st.word == "month" ? 21 : st.word == "quarter" ? 63 : whole(st.expr);
            if (st.band >= 0) r.band = cv(st.band);
            if (st.maxPositions >= 0) r.keep = whole(st.maxPositions);
            ss.rebalance = r;
            break;
        }
        default: break;
        }
    }
    if (!ss.longSide && !ss.shortSide) ss.longSide = false;
    bool hasSize = false;
    for (const auto& st : s_.stmts) hasSize |= st.kind == SK::Size;
    // A script without a size statement is sized by equal weight.
    if (!hasSize) {
        ss.size = StrategySettings::Size::EqualWeight;
        equalWeight = true;
    }
    // Must follow the loop, since a position limit may stand anywhere in the script: with equal
    // weight and a limit of 5 the limit stays 5, and without one it becomes 10.
    if (equalWeight && !ss.maxPositions) ss.maxPositions = 10;
}

// Compiles first and marks shareable nodes afterwards, when each node's param flag is final.
Plan Plan::compile(const Analysis& analysis, const std::map<std::string, double>& params) {
    Plan p;
    Compiler c(analysis, p);
    c.run(params);
    // Inputs come before the nodes that read them.
    for (auto& n : p.nodes_) {
        // Both the node's clock and the clock it is joined from must belong to the evaluated
        // security. Daily or weekly bars built from its own bars qualify; a column joined from a
        // named ticker doesn't.
        bool own = p.clocks_[static_cast<size_t>(n.clock)].ticker.empty() &&
                   (n.fromClock < 0 || p.clocks_[static_cast<size_t>(n.fromClock)].ticker.empty());
        bool shared = own && !n.usesParam && !(n.op == Op::Func && function(n.fn).crossSection);
        // One unshareable input makes its readers unshareable. A single forward pass is enough,
        // because the flags of a node's inputs are already final when the node is reached.
        for (int i : n.in) shared = shared && p.nodes_[static_cast<size_t>(i)].shared;
        n.shared = shared;
    }
    return p;
}

Plan Plan::assemble(std::vector<PlanOutput> outputs, StrategySettings settings, std::map<std::string, double> params) {
    Plan p;
    p.outputs_ = std::move(outputs);
    p.settings_ = std::move(settings);
    p.params_ = std::move(params);
    return p;
}

// Several outputs can have the same role, such as one per filter statement; a caller that needs
// them all must walk outputs() instead.
int Plan::output(Role role) const {
    for (size_t i = 0; i < outputs_.size(); ++i)
        if (outputs_[i].role == role) return static_cast<int>(i);
    return -1;
}

}  // namespace qm::engine::lang
