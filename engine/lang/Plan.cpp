/*
 * Turns an analysed script into a plan and runs that plan over price bars. The compiler folds
 * params and constants into numbers, fills the strategy settings and lowers the remaining
 * expressions to nodes. A node's inputs are made before it, so the evaluator can compute columns
 * in one pass over the node list. Stored bars may carry split or roll factors, and a node's degree
 * is the power of the factor that turns its stored value into the point-in-time one. Named tickers
 * and longer periods run on clocks of their own and are joined back to the base bars by completed
 * time. Formulas over `bars_held` depend on a position, so they become small programs that are run
 * bar by bar on top of the finished columns.
 */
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

const double NaN = std::numeric_limits<double>::quiet_NaN();

// The degree says how a stored value scales: value × factor^degree is what was quoted on the bar.
// With factor 0.5 a stored close of 100 stands for 50 and a stored volume of 1000 for 1000 ×
// 0.5^-1 = 2000. Their product is 100000 either way, which is why dollar volume falls under degree
// 0.
int seriesDegree(SeriesWord w) {
    switch (w) {
    case SeriesWord::open: case SeriesWord::high: case SeriesWord::low: case SeriesWord::close: case SeriesWord::vwap: return 1;
    case SeriesWord::volume: return -1;
    default: return 0;
    }
}

// Used for functions whose table entry fixes the unit of the result. Units other than price and
// volume don't scale with the factor, so they get 0.
int unitDegree(Unit u) { return u == Unit::Price ? 1 : u == Unit::Volume ? -1 : 0; }

// Seventeen significant digits tell any two different finite doubles apart, so constants that
// differ in the last bit still give different node keys. The longest such text has 24 characters
// and fits the buffer.
std::string num(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

}  // namespace

// ---- compiler ---------------------------------------------------------------------------------

class Compiler {
public:
    // Keeps references only: the analysis, with its script, and the plan must outlive the
    // compiler.
    Compiler(const Analysis& a, Plan& p) : a_(a), p_(p), s_(a.script) {}

    void run(const std::map<std::string, double>& given);

private:
    const Analysis& a_;
    Plan& p_;
    const Script& s_;
    // Node key to index in the plan's node list. It lets equal subformulas, wherever they stand in
    // the script, become one node that is computed once.
    std::unordered_map<std::string, int> byKey_;
    std::map<std::pair<int, int>, int> lowered_;  // (expr, clock) → node
    int lowerDepth_ = 0;  // how deep lower() recurses now, through named values too
    // Memo of bases(). It has to be a container whose elements stay put on insertion, because
    // bases() hands out references into it while recursion adds more entries.
    std::map<int, std::set<std::string>> bases_;

    const Expr& ex(int e) const { return s_.exprs[static_cast<size_t>(e)]; }
    const ExprInfo& info(int e) const { return a_.info[static_cast<size_t>(e)]; }

    // Returns the index of an equal clock or appends a new one. Ids never change once given, but
    // appending may move the clocks in memory, so a reference from clock() must not be held across
    // this call.
    int clockId(const Clock& c) {
        for (size_t i = 0; i < p_.clocks_.size(); ++i)
            if (p_.clocks_[i] == c) return static_cast<int>(i);
        p_.clocks_.push_back(c);
        return static_cast<int>(p_.clocks_.size() - 1);
    }
    const Clock& clock(int c) const { return p_.clocks_[static_cast<size_t>(c)]; }

    // A clock by what it is, so that keys compare across plans.
    std::string clockKey(int c) const {
        // Nodes that don't read from another clock have a negative `fromClock`.
        if (c < 0) return "-";
        const Clock& ck = clock(c);
        // For example `#0` is the security's own base bars and `ABC#2` the weekly bars of ticker
        // ABC. Ids would not do here, since they depend on the order in which a script first needs
        // its clocks.
        return ck.ticker + "#" + std::to_string(ck.timeframe);
    }
    // Returns the existing node with the same key, or appends this one. The key covers operation,
    // clocks, function, series, name, constants and inputs. Degree and unit are not in it, so on a
    // match the node made first keeps its own. A new field that changes a node's values must be
    // added to the key, or different computations would be merged here and in the shared column
    // cache.
    int make(Node n) {
        std::string key = std::to_string(static_cast<int>(n.op)) + "@" + clockKey(n.clock) + ":" +
                          std::to_string(static_cast<int>(n.fn)) + "/" + std::to_string(static_cast<int>(n.series)) + "/" +
                          n.name + "/" + clockKey(n.fromClock) + "[";
        for (double k : n.k) key += num(k) + ",";
        key += "](";
        // Inputs are written out by their full keys and not by index, because indexes mean
        // something only within one plan.
        for (int i : n.in) key += p_.nodes_[static_cast<size_t>(i)].key + ";";
        key += ")";
        auto it = byKey_.find(key);
        if (it != byKey_.end()) return it->second;
        n.key = key;
        // Marks everything built on a param. Inputs are already in the list at this point, which
        // also gives the order the evaluator relies on: an input's index is below that of its
        // reader.
        for (int i : n.in) n.usesParam |= node(i).usesParam;
        p_.nodes_.push_back(std::move(n));
        int id = static_cast<int>(p_.nodes_.size() - 1);
        byKey_.emplace(p_.nodes_.back().key, id);
        return id;
    }
    const Node& node(int i) const { return p_.nodes_[static_cast<size_t>(i)]; }

    // A constant still belongs to a clock, because it is evaluated as a column as long as that
    // clock's bars. `usesParam` has to be passed in, since the number alone no longer shows where
    // it came from.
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
        // In a constant expression a name that is neither a series nor a function gets its value
        // from `params_`, so it counts as a param.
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
        // The word table is indexed by the enum's numeric value, so the two must stay in the same
        // order.
        n.unit = findSeries(std::string_view(seriesWords()[static_cast<size_t>(w)].name))->unit;
        return make(n);
    }
    // Brings a node to the point-in-time basis. A node of degree 0 is there already and comes back
    // unchanged. Otherwise the degree moves into k[0], where the evaluator reads the power to
    // apply.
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
    // Shorthand for nodes that consist of inputs only. An operation that keeps a number in `k` has
    // to build its node itself.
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
    // The param values in force, rounded where declared whole. constValue() reads them, so run()
    // must fill them before it touches an expression.
    std::map<std::string, double> params_;
};

// Computes a constant expression at compile time. It is meant for expressions the analysis marks
// as constant; other kinds give NaN, and a name without a param value gives 0.
double Compiler::constValue(int e) {
    const Expr& x = ex(e);
    switch (x.kind) {
    case EK::Number: case EK::Percent: case EK::Money: case EK::Time: return x.value;
    case EK::Name: {
        auto it = params_.find(x.name);
        double v = it == params_.end() ? 0 : it->second;
        // A param written with a percent sign is a fraction: the value 5 becomes 0.05.
        return x.pct ? v / 100 : v;
    }
    case EK::Neg: return -constValue(x.args[0]);
    case EK::Pos: return constValue(x.args[0]);
    case EK::Add: return constValue(x.args[0]) + constValue(x.args[1]);
    case EK::Sub: return constValue(x.args[0]) - constValue(x.args[1]);
    case EK::Mul: return constValue(x.args[0]) * constValue(x.args[1]);
    case EK::Div: {
        double d = constValue(x.args[1]);
        // Division by zero is unknown here as well, as it is in the evaluator, and not an
        // infinity.
        return d == 0 ? NaN : constValue(x.args[0]) / d;
    }
    case EK::Call: {
        if (x.name == "abs") return std::fabs(constValue(x.args[0]));
        // What remains is `min` or `max` with one or more arguments, folded from left to right.
        double v = constValue(x.args[0]);
        for (size_t i = 1; i < x.args.size(); ++i)
            v = x.name == "min" ? std::min(v, constValue(x.args[i])) : std::max(v, constValue(x.args[i]));
        return v;
    }
    default: return NaN;
    }
}

// The set of tickers an expression reads, with the empty string for the security's own bars.
// `close / close("ABC")` gives the empty string and ABC, an expression over `close("ABC")` alone
// gives just ABC, and plain numbers give the empty set. lower() uses it to decide whether a part
// can move as a whole to one ticker's bars.
const std::set<std::string>& Compiler::bases(int e) {
    auto it = bases_.find(e);
    if (it != bases_.end()) return it->second;
    std::set<std::string> b;
    const Expr& x = ex(e);
    const ExprInfo& i = info(e);
    if (x.kind == EK::Name) {
        // A named value reads whatever its formula reads.
        if (i.ref == Ref::Binding) b = bases(s_.stmts[static_cast<size_t>(i.target)].expr);
        else if (i.ref == Ref::Series) b.insert("");
    } else if (x.kind == EK::Call) {
        const SeriesSpec* sp = findSeries(x.name);
        const FunctionSpec* f = findFunction(x.name);
        if (sp) {
            // A series word called like a function, as in `close("ABC")`, has the ticker as its
            // first argument.
            b.insert(ex(x.args[0]).name);
        } else if (f && f->fn == Fn::series) {
            // For a user series the first argument is the series' name and the ticker, if given,
            // comes second.
            b.insert(x.args.size() > 1 ? ex(x.args[1]).name : "");
        } else if (f) {
            // These functions read the security's own bars, or compare it with the other members,
            // without saying so in their arguments. Leaving this out would let the call move to a
            // named ticker's clock.
            if (f->ownBars || f->crossSection) b.insert("");
            int m = static_cast<int>(x.args.size());
            // A series argument left out defaults to the close of the current clock in
            // lowerCall(), so it counts as a read of the own bars.
            for (size_t k = static_cast<size_t>(m); k < f->args.size(); ++k)
                if (f->args[k].kind == ArgKind::Series) b.insert("");
            for (int a : x.args) {
                // A quoted name is a label and reads no bars by itself.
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

// Lowers operands that are going to be compared or added and puts them in one basis, returned
// through `degree`. Take `close > 50` on a bar with factor 0.5 and a stored close of 90. Close has
// degree 1, so the constant becomes 50 / 0.5 = 100, and 90 > 100 is false just as the quoted 45 >
// 50 is. Scaling the constant leaves the price column in its stored form.
std::vector<int> Compiler::align(const std::vector<int>& exprs, int c, int& degree) {
    std::vector<int> nodes(exprs.size(), -1);
    std::set<int> degrees;
    for (size_t i = 0; i < exprs.size(); ++i) {
        // Constants stay at -1 in this pass, because the basis they need is known only once the
        // other operands are lowered.
        if (info(exprs[i]).constant) continue;
        nodes[i] = lower(exprs[i], c);
        degrees.insert(node(nodes[i]).degree);
    }
    // With mixed degrees, such as a price against a volume, no single power of the factor fits, so
    // each operand is scaled on its own and the result has degree 0.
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
        // At degree 0 a constant can be used as it is. Otherwise a Basis node divides it by the
        // factor to this power, bar by bar.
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

// Lowers expression e on clock c and returns its node. The memo is keyed by both, because the same
// expression on daily and on weekly bars is two different columns. Constants are handled before
// the ticker test and the switch, so the cases below deal with values that vary by bar.
int Compiler::lower(int e, int c) {
    auto memo = lowered_.find({e, c});
    if (memo != lowered_.end()) return memo->second;
    // The destructor takes the level off again on each return and also when a PlanError passes
    // through.
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(++d) {}
        ~DepthGuard() { --depth; }
    } guard(lowerDepth_);
    // Named values can refer to earlier ones in a long chain, so short formulas may still recurse
    // deeply. The limit turns that into an error before the stack runs out.
    if (lowerDepth_ > 2000) throw PlanError("the script's formulas nest more than 2000 deep through its named values");
    const Expr& x = ex(e);
    const ExprInfo& i = info(e);
    int result = -1;
    // The bars held depend on when a position was opened, so they can't be a column shared by the
    // whole run. program() handles them and calls lower() just for the parts without them.
    if (i.barsHeld) throw PlanError("`bars_held` can only be combined with arithmetic, comparisons and logic");
    if (i.constant) {
        result = constNode(e, c);
        return lowered_[{e, c}] = result;
    }
    // A part that reads only one named ticker runs on that ticker's bars and is joined as of.
    const auto& b = bases(e);
    // Applies when exactly one named ticker is read and the clock isn't on it yet. A formula that
    // mixes tickers, or a ticker with the own bars, goes on to the switch and is split there at
    // its operands. So `sma(close("ABC"), 20)` averages ABC's own 20 bars first and is joined
    // afterwards.
    if (b.size() == 1 && !b.begin()->empty() && clock(c).ticker != *b.begin()) {
        int tc = clockId(Clock{*b.begin(), clock(c).timeframe});
        // The same expression again, now on the ticker's clock. This ends, because on that clock
        // the test above fails.
        int inner = lower(e, tc);
        Node n;
        n.op = Op::AsOf;
        n.clock = c;
        n.in = {inner};
        n.fromClock = tc;
        // The join multiplies by the ticker's own factor to this power. The result then has degree
        // 0, because the factor of the security that reads it has nothing to do with another
        // security's prices.
        n.k = {static_cast<double>(node(inner).degree)};
        n.degree = 0;
        n.unit = node(inner).unit;
        result = make(n);
        return lowered_[{e, c}] = result;
    }
    switch (x.kind) {
    case EK::Name: {
        if (i.ref == Ref::Binding) {
            // A named value is lowered in place on the clock of its reader, so the same name used
            // inside a weekly function becomes a weekly computation.
            result = lower(s_.stmts[static_cast<size_t>(i.target)].expr, c);
        } else if (i.ref == Ref::Series) {
            result = series(findSeries(x.name)->word, c);
        } else {
            throw PlanError("`" + x.name + "` can't be evaluated");
        }
        // Handles a percent sign after a name that varies by bar. Constant names were already
        // divided by 100 in constValue().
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
    case EK::Mul: case EK::Div: {
        // Factors need no alignment in a product or quotient, since the degrees simply add or
        // subtract. Close times volume has 1 + (-1) = 0, close divided by close 1 - 1 = 0, and
        // close times a constant stays at 1.
        int a = info(x.args[0]).constant ? constNode(x.args[0], c) : lower(x.args[0], c);
        int bb = info(x.args[1]).constant ? constNode(x.args[1], c) : lower(x.args[1], c);
        int d = x.kind == EK::Mul ? node(a).degree + node(bb).degree : node(a).degree - node(bb).degree;
        result = op(x.kind == EK::Mul ? Op::Mul : Op::Div, {a, bb}, c, d, i.unit);
        break;
    }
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
        // The value and both bounds are aligned together, so that a constant bound takes the basis
        // of the value.
        auto in = align({x.args[0], x.args[1], x.args[2]}, c, d);
        result = op(Op::In, in, c, 0, Unit::Bool);
        break;
    }
    case EK::Not: result = op(Op::Not, {lower(x.args[0], c)}, c, 0, Unit::Bool); break;
    case EK::And: case EK::Or:
        result = op(x.kind == EK::And ? Op::And : Op::Or, {lower(x.args[0], c), lower(x.args[1], c)}, c, 0, Unit::Bool);
        break;
    // An index such as `close[3]`. The node keeps the degree of its input, so the earlier bar's
    // stored value is later scaled by the factor of the bar that reads it. That keeps both on the
    // same footing across a split.
    case EK::Index: {
        int a = lower(x.args[0], c);
        Node n;
        n.op = Op::Offset;
        n.clock = c;
        n.in = {a};
        n.k = {static_cast<double>(std::llround(constValue(x.args[1])))};
        // The offset ends up as a number in `k` and not as an input node, so make() can't pass the
        // mark on by itself.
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

// Lowers a call. Series words, period functions, user series, `min` and `max` have their own
// forms; the other functions are built from their argument table.
int Compiler::lowerCall(int e, int c) {
    const Expr& x = ex(e);
    const ExprInfo& i = info(e);
    // The ticker argument can be dropped, because lower() has already moved the call to that
    // ticker's clock before coming here.
    if (const SeriesSpec* sp = findSeries(x.name)) return series(sp->word, c);  // on the ticker's clock
    const FunctionSpec* f = findFunction(x.name);
    if (!f) throw PlanError("`" + x.name + "` isn't a function");
    // A copy, because clockId() below may grow the list and leave a reference dangling.
    const Clock cur = clock(c);
    if (f->timeframe) {
        // The codes must match those in Evaluator::buildClocks(): 0 is the base bars, 1 days, 2
        // weeks and 3 months.
        int tf = f->fn == Fn::daily ? 1 : f->fn == Fn::weekly ? 2 : 3;
        int tc = clockId(Clock{cur.ticker, tf});
        // The argument as a whole is computed on the period's bars, so a 20-bar average inside the
        // weekly function covers 20 weeks. The Period node then gives each base bar the value of
        // the last completed period.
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
    // These take any number of operands and need them in one basis, so they go through align()
    // like a sum and don't follow the argument table.
    if (f->fn == Fn::min || f->fn == Fn::max) {
        int d = 0;
        n.in = align(x.args, c, d);
        n.degree = d;
        return make(n);
    }
    // Goes over the declared arguments and not the given ones, so that those left out at the end
    // get their defaults.
    for (size_t k = 0; k < f->args.size(); ++k) {
        const ArgSpec& spec = f->args[k];
        bool given = static_cast<int>(k) < m;
        switch (spec.kind) {
        case ArgKind::Series: {
            int in = given ? (info(x.args[k]).constant ? constNode(x.args[k], c) : lower(x.args[k], c))
                           : series(SeriesWord::close, c);
            // The first series argument decides the degree of functions whose result is in the
            // same unit as their input.
            if (!haveFirst) { firstDegree = node(in).degree; haveFirst = true; }
            n.in.push_back(in);
            break;
        }
        case ArgKind::Cond: n.in.push_back(lower(x.args[k], c)); break;
        case ArgKind::Window: {
            // Defaults are kept as text in the function table and parsed here. A window is then
            // rounded to a whole number of bars.
            double v = given ? constValue(x.args[k]) : std::strtod(std::string(spec.def).c_str(), nullptr);
            n.k.push_back(static_cast<double>(std::llround(v)));
            // As with an offset, the number goes into `k`, so the param mark has to be set by
            // hand.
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
    // Evaluator::func() finds these four by counting from the end of the inputs. Their order, and
    // their place after the other arguments, must not change.
    if (f->ownBars) {
        // The bars it reads, after its own arguments: high, low, close, volume.
        for (SeriesWord w : {SeriesWord::high, SeriesWord::low, SeriesWord::close, SeriesWord::volume}) n.in.push_back(series(w, c));
    }
    if (f->fn == Fn::adv && cur.timeframe == 0) {
        // The mean of close × volume over completed sessions: computed on daily bars.
        int dc = clockId(Clock{cur.ticker, 1});
        // The copy keeps the window and its param mark, while the inputs are built anew on the
        // daily clock. Reading the result through a Period node means that a bar sees no volume of
        // a session that is still running.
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
        // A rank, z-score or bucket has no price scale of its own.
        n.degree = 0;
        // Members are compared in the point-in-time basis.
        n.in[0] = pointInTime(n.in[0]);
        return make(n);
    }
    switch (f->unitRule) {
    // A function without a series argument falls back to degree 1, the degree of a price.
    case UnitRule::AsFirst: case UnitRule::Common: n.degree = haveFirst ? firstDegree : 1; break;
    case UnitRule::Fixed: n.degree = unitDegree(f->unit); break;
    }
    // In these three the scale of the input cancels out, so their degree is 0 whatever the unit
    // rule gives.
    if (f->fn == Fn::roc || f->fn == Fn::correl || f->fn == Fn::beta) n.degree = 0;
    return make(n);
}

// Writes an expression over `bars_held` as a flat list in which operands come before their
// operator and the root comes last. `bars_held >= 5 and close < open` becomes BarsHeld, Const 5,
// Ge of 0 and 1, one Column for the whole price comparison, and And of 2 and 3. Returns the index
// of the expression's entry.
int Compiler::program(int e, std::vector<PosNode>& prog) {
    const Expr& x = ex(e);
    const ExprInfo& i = info(e);
    auto push = [&](PosNode pn) {
        prog.push_back(std::move(pn));
        return static_cast<int>(prog.size() - 1);
    };
    if (!i.barsHeld) {
        if (i.constant) {
            PosNode pn;
            pn.kind = PosNode::Kind::Const;
            pn.value = constValue(e);
            return push(pn);
        }
        PosNode pn;
        pn.kind = PosNode::Kind::Column;
        // A part without `bars_held` is a ready column on clock 0, the base bars. It is brought to
        // the point-in-time basis here, because the program works with plain numbers and knows no
        // factors.
        pn.node = pointInTime(lower(e, 0));
        return push(pn);
    }
    PosNode pn;
    switch (x.kind) {
    case EK::Name:
        // The name has to be `bars_held` itself. A named value that contains it is refused and not
        // expanded.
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
    // Operands are appended before the operator itself is pushed. Evaluation::position() depends
    // on this, as it goes through the list once from front to back.
    for (int a : x.args) pn.in.push_back(program(a, prog));
    return push(pn);
}

// Registers one result of the plan and returns its index, or -1 if the statement has no such
// expression. An output has either a program, when it reads `bars_held`, or a node on the base
// clock. The node may have any degree, since the evaluator converts outputs at the end.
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
        o.node = lower(e, 0);
    }
    p_.outputs_.push_back(o);
    return static_cast<int>(p_.outputs_.size() - 1);
}

// Builds the whole plan. Params come first, because constants read them, then the base clock, then
// the statements in script order, then the defaults that depend on what the script left out.
void Compiler::run(const std::map<std::string, double>& given) {
    if (!a_.check.ok) throw PlanError("the script has errors");
    for (const auto& d : a_.params) {
        // When a param is declared more than once, the first declaration counts.
        if (params_.count(d.name)) continue;
        // A given value replaces the declared default. Given names that the script doesn't declare
        // are ignored.
        auto it = given.find(d.name);
        double v = it == given.end() ? d.def : it->second;
        // Halves round away from zero, so 14.5 becomes 15.
        if (d.whole) v = static_cast<double>(std::llround(v));
        params_[d.name] = v;
    }
    p_.params_ = params_;
    // Registered before anything else so that the security's own base bars get id 0, which
    // output() and program() use as a literal.
    clockId(Clock{});
    StrategySettings& ss = p_.settings_;
    ss.lookback = a_.check.lookback.value_or(0);
    // An expression that isn't there has a negative index and counts as 0.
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
        // An exit can hold a condition, a number of bars, or both, and the two are recorded
        // independently.
        case SK::Exit: case SK::ExitLong: case SK::ExitShort:
            if (st.expr >= 0)
                output(st.kind == SK::Exit ? Role::Exit : st.kind == SK::ExitLong ? Role::ExitLong : Role::ExitShort, i, st.expr);
            if (st.expr2 >= 0) {
                int64_t n = whole(st.expr2);
                auto& slot = st.kind == SK::Exit ? ss.exitAfter : st.kind == SK::ExitLong ? ss.exitAfterLong : ss.exitAfterShort;
                // With several time exits for the same side the shortest wins: 10 bars and then 5
                // leave 5.
                slot = slot ? std::min(*slot, n) : n;
            }
            break;
        case SK::Rank: output(Role::Rank, i, st.expr); break;
        case SK::Fill: ss.fill = st.word; break;
        case SK::SameBar: ss.sameBar = st.word; break;
        case SK::FlatAtClose: ss.flatAtClose = true; break;
        case SK::Entry: {
            // A market entry needs no price column, so its output index stays at -1.
            int out = st.word == "market" ? -1 : output(Role::EntryPrice, i, st.expr);
            // Side 1 sets just the long entry and side 2 just the short one; another value sets
            // both.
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
            // A limit with a group bounds positions per group and leaves the overall limit as it
            // was.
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
            // Stop, target and trail share one form: a price level, a constant percentage, or a
            // distance computed for each bar.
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
            // The amount of an add is optional. Without it the kind and amount stay as the
            // settings type initialises them.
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
            // With `at` the second expression is a constant and is folded here. Otherwise it is a
            // condition that gets its own output.
            if (st.at) so.at = cv(st.expr2);
            else so.condition = output(Role::ScaleOutCondition, i, st.expr2);
            ss.scaleOuts.push_back(so);
            break;
        }
        case SK::Rebalance: {
            StrategySettings::Rebalance r;
            r.every = st.word;
            // Named intervals become typical counts of trading days: 5 in a week, 21 in a month
            // and 3 × 21 = 63 in a quarter. Other intervals give the number themselves.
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
    // A script without a size statement is treated as if it asked for equal weights.
    if (!hasSize) {
        ss.size = StrategySettings::Size::EqualWeight;
        equalWeight = true;
    }
    // Equal weights need a number of positions to divide by, so 10 is used when the script sets
    // none. This has to come after the loop, because a limit may follow the size statement.
    if (equalWeight && !ss.maxPositions) ss.maxPositions = 10;
}

// Compiles the analysis with the given param values and then marks the nodes whose columns may be
// reused by other evaluations. Throws PlanError if the script has errors or can't be lowered.
Plan Plan::compile(const Analysis& analysis, const std::map<std::string, double>& params) {
    Plan p;
    Compiler c(analysis, p);
    c.run(params);
    // Inputs come before the nodes that read them.
    for (auto& n : p.nodes_) {
        // The shared cache is addressed by security id, so a node on a named ticker's clock, where
        // slots stand for holders, can't use it. Cross-sections are left out as well, because
        // their values depend on which other securities are in the run.
        bool own = p.clocks_[static_cast<size_t>(n.clock)].ticker.empty() &&
                   (n.fromClock < 0 || p.clocks_[static_cast<size_t>(n.fromClock)].ticker.empty());
        bool shared = own && !n.usesParam && !(n.op == Op::Func && function(n.fn).crossSection);
        // One forward pass is enough, since the inputs were marked before their reader. A single
        // input that can't be shared rules the node out.
        for (int i : n.in) shared = shared && p.nodes_[static_cast<size_t>(i)].shared;
        n.shared = shared;
    }
    return p;
}

// Makes a plan from ready parts, without nodes, clocks or programs. Outputs passed in must not
// point to a node if the plan is to be evaluated, because the node list is empty.
Plan Plan::assemble(std::vector<PlanOutput> outputs, StrategySettings settings, std::map<std::string, double> params) {
    Plan p;
    p.outputs_ = std::move(outputs);
    p.settings_ = std::move(settings);
    p.params_ = std::move(params);
    return p;
}

// Index of the first output with this role, or -1. Roles can occur several times, such as filters,
// and the later ones are found only by going through the outputs.
int Plan::output(Role role) const {
    for (size_t i = 0; i < outputs_.size(); ++i)
        if (outputs_[i].role == role) return static_cast<int>(i);
    return -1;
}

// ---- evaluator --------------------------------------------------------------------------------

namespace {

// Day 0 is 1 January 1970, a Thursday, so adding 3 makes the weeks turn on Mondays. Sunday, day 3,
// gives 6 / 7 = 0 and Monday, day 4, gives 7 / 7 = 1.
int64_t weekOf(int32_t day) { return (static_cast<int64_t>(day) + 3) / 7; }  // weeks from Monday
// The added 7 keeps the result from going negative before 1970: day -1 gives (-1 + 7 + 3) % 7 = 2,
// a Wednesday.
int weekday(int32_t day) { return static_cast<int>(((static_cast<int64_t>(day) % 7) + 7 + 3) % 7); }  // Monday 0

// Converts a day number to a Gregorian date with integers alone. Days are counted from 1 March of
// year 0, so the leap day falls at the end of a year, and split into eras of 400 years or 146097
// days. Day 0 lands in era 4, year 369 of the era and day 306 of the March-based year, which comes
// out as 1 January 1970.
void civil(int32_t z0, int& y, int& m, int& d) {
    int64_t z = static_cast<int64_t>(z0) + 719468;
    // The shift by 146096 makes the division round down for negative numbers too.
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t yy = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year that began the year before, so they need
    // one added.
    y = static_cast<int>(yy + (m <= 2));
}
// Numbers months without a gap over the turn of the year: December 1969 is 23639 and January 1970
// is 23640.
int64_t monthOf(int32_t day) {
    int y, m, d;
    civil(day, y, m, d);
    return static_cast<int64_t>(y) * 12 + m - 1;
}

}  // namespace

namespace {
// Whether every value is finite or the canonical unknown (bit for bit), as K::canonical leaves it.
bool evalIsCanonical(const std::vector<double>& c) {
    // Compares bits because a NaN is unequal to itself, and because NaNs with other bit patterns
    // have to be told apart from the canonical one.
    const uint64_t unknownBits = std::bit_cast<uint64_t>(K::unknown());
    for (double v : c)
        if (!std::isfinite(v) && std::bit_cast<uint64_t>(v) != unknownBits) return false;
    return true;
}
}  // namespace

// Runs one plan over one set of inputs and writes into the given Evaluation. buildClocks() comes
// first, since the node columns get their lengths from the clock bars. It holds references only
// and is meant to live for a single run.
class Evaluator {
public:
    Evaluator(const Plan& p, const PlanInputs& in, Evaluation& ev) : p_(p), in_(in), ev_(ev) {}
    void run();

private:
    // Bars of a clock for one slot, with what maps them to the base bars.
    struct ClockBars {
        // Points to the caller's bars or to `own` in this same object, and is null when there is
        // no data. Once it points to `own`, the object must not be copied or moved.
        const BarColumns* bars = nullptr;
        BarColumns own;               // aggregated bars
        std::vector<int> completed;   // per base bar: the aggregated bar completed as of it, or -1
    };

    const Plan& p_;
    const PlanInputs& in_;
    Evaluation& ev_;
    std::vector<std::vector<ClockBars>> clockBars_;  // [clock][slot]
    // Named-ticker clocks: one slot per security that carried the ticker, with its days.
    std::vector<std::vector<std::pair<int32_t, int32_t>>> tickerDays_;  // [clock][slot]
    // Stands in for slots without data, so that their columns come out with length 0 and need no
    // special case.
    BarColumns empty_;

    // Whether the clock's bars are those of a named ticker and so the same for all securities.
    // This is unrelated to a node's own `shared` mark, which is about the cache.
    bool shared(int clock) const { return !p_.clocks()[static_cast<size_t>(clock)].ticker.empty(); }
    size_t slots(int clock) const {
        // A ticker nobody carried still gets one slot, an empty one, so that slot 0 exists for the
        // readers.
        return shared(clock) ? std::max<size_t>(1, tickerDays_[static_cast<size_t>(clock)].size()) : in_.securities.size();
    }
    const BarColumns& bars(int clock, size_t slot) const {
        const ClockBars& cb = clockBars_[static_cast<size_t>(clock)][slot];
        return cb.bars ? *cb.bars : empty_;
    }
    size_t slotOf(int clock, size_t sec) const { return shared(clock) ? 0 : sec; }
    // Whether the slot's bars carry split or roll factors; without them every factor is 1, and
    // scaling by a power of it changes no value.
    bool hasFactor(int clock, size_t slot) const { return !bars(clock, slot).factor.empty(); }
    void buildClocks();
    Col eval(const Node& n, size_t slot, size_t sec);
    Col func(const Node& n, size_t slot);
    Col factorPow(int clock, size_t slot, double degree);
    // Valid only for a node that run() has already computed, which the order of the node list
    // ensures for inputs.
    const Col& val(int node, size_t slot) const { return *ev_.values_[static_cast<size_t>(node)][slot]; }
};

// Prepares the bars for each clock and slot: the caller's bars where the timeframe already fits,
// aggregated periods otherwise. It also records which period each base bar may see.
void Evaluator::buildClocks() {
    const auto& clocks = p_.clocks();
    clockBars_.resize(clocks.size());
    tickerDays_.resize(clocks.size());
    // Holders are looked up once per ticker, even when several timeframes use it. Pointers into
    // the map stay valid as more tickers are added.
    std::map<std::string, std::vector<TickerHolder>> holders;
    for (size_t c = 0; c < clocks.size(); ++c) {
        const Clock& ck = clocks[c];
        std::vector<TickerHolder>* held = nullptr;
        if (!ck.ticker.empty()) {
            auto it = holders.find(ck.ticker);
            if (it == holders.end()) {
                std::vector<TickerHolder> h;
                if (in_.holders) h = in_.holders(ck.ticker);
                else if (const BarColumns* one = in_.ticker ? in_.ticker(ck.ticker) : nullptr) h.push_back({one});
                // Done before the day spans are recorded, so that a holder's index here, in
                // `tickerDays_` and as a slot is the same.
                std::erase_if(h, [](const TickerHolder& x) { return x.bars == nullptr; });
                it = holders.emplace(ck.ticker, std::move(h)).first;
            }
            held = &it->second;
            for (const auto& h : *held) tickerDays_[c].push_back({h.from, h.to});
        }
        size_t n = slots(static_cast<int>(c));
        clockBars_[c].resize(n);
        for (size_t s = 0; s < n; ++s) {
            const BarColumns* base = ck.ticker.empty() ? in_.securities[s].bars : s < held->size() ? (*held)[s].bars : nullptr;
            ClockBars& cb = clockBars_[c][s];
            if (!base) continue;
            // Base bars, and days when the data is already daily, are used as they are. Each bar
            // is then complete at its own close and maps to itself.
            if (ck.timeframe == 0 || (ck.timeframe == 1 && !in_.intraday)) {
                cb.bars = base;
                cb.completed.resize(base->size());
                for (size_t t = 0; t < base->size(); ++t) cb.completed[t] = static_cast<int>(t);
                continue;
            }
            // Aggregate into periods. A bar on a date that is no session of its exchange (a
            // stray bar on a thin date) counts in the period of the exchange's next session.
            const ExchangeCalendar* cal = base->calendar && !base->calendar->days.empty() ? base->calendar.get() : nullptr;
            const bool intradayBase = in_.intraday && !base->time.empty();
            // Bars without dates use their row number as the day.
            auto dayAt = [&](size_t t) -> int32_t { return base->day.empty() ? static_cast<int32_t>(t) : base->day[t]; };
            auto periodKey = [&](int32_t d) -> int64_t {
                return ck.timeframe == 1 ? d : ck.timeframe == 2 ? weekOf(d) : monthOf(d);
            };
            std::vector<int32_t> sessionDay(base->size());
            for (size_t t = 0; t < base->size(); ++t) {
                int32_t d = dayAt(t);
                if (cal && ck.timeframe != 1) {
                    auto it = std::lower_bound(cal->days.begin(), cal->days.end(), d);
                    if (it != cal->days.end()) d = *it;
                }
                sessionDay[t] = d;
            }
            auto key = [&](size_t t) -> int64_t { return periodKey(sessionDay[t]); };
            BarColumns& a = cb.own;
            std::vector<int> periodOf(base->size());
            for (size_t t = 0; t < base->size(); ++t) {
                // A period ends where the key changes between neighbouring bars, so the bars must
                // be in time order. The last bar then gives close, stamp, day, factor and user
                // series, while the volume adds up.
                bool fresh = t == 0 || key(t) != key(t - 1);
                if (fresh) {
                    a.open.push_back(base->open[t]);
                    a.high.push_back(base->high[t]);
                    a.low.push_back(base->low[t]);
                    a.close.push_back(base->close[t]);
                    a.volume.push_back(base->volume[t]);
                    a.stamp.push_back(base->stamp.empty() ? static_cast<int64_t>(t) : base->stamp[t]);
                    a.day.push_back(dayAt(t));
                    if (!base->factor.empty()) a.factor.push_back(base->factor[t]);
                    for (const auto& [nm, col] : base->series) a.series[nm].push_back(col[t]);
                } else {
                    a.high.back() = std::max(a.high.back(), base->high[t]);
                    a.low.back() = std::min(a.low.back(), base->low[t]);
                    a.close.back() = base->close[t];
                    a.volume.back() += base->volume[t];
                    if (!base->stamp.empty()) a.stamp.back() = base->stamp[t];
                    if (!base->day.empty()) a.day.back() = base->day[t];
                    if (!base->factor.empty()) a.factor.back() = base->factor[t];
                    for (const auto& [nm, col] : base->series) a.series[nm].back() = col[t];
                }
                periodOf[t] = static_cast<int>(a.close.size() - 1);
            }
            a.coin = base->coin;
            cb.bars = &a;
            // Whether no trading day of the period follows day d: the exchange's calendar says,
            // beyond its last day weekdays (every day for coins) count as trading days.
            auto lastTradingDay = [&](int32_t d) {
                // The next session in the calendar decides: if it falls in another period, day d
                // was the last one of its own.
                if (cal) {
                    auto it = std::upper_bound(cal->days.begin(), cal->days.end(), d);
                    if (it != cal->days.end()) return periodKey(*it) != periodKey(d);
                }
                const bool everyDay = cal ? cal->everyDay : base->coin;
                // Looks ahead no further than 31 days, which is enough to leave any week or month.
                // For a weekly period a Friday passes Saturday and Sunday and reaches a new week,
                // so it is the last day; a Thursday finds Friday first and isn't. For coins
                // Saturday counts, so just the Sunday closes a week.
                for (int32_t nd = d + 1; nd <= d + 31; ++nd) {
                    if (periodKey(nd) != periodKey(d)) break;
                    if (everyDay || weekday(nd) < 5) return false;
                }
                return true;
            };
            // Whether bar t closes its session: at the session's scheduled last bar (or a later
            // one); a session the calendar doesn't time closes at the security's last bar of it,
            // seen when its next bar comes.
            auto sessionClosed = [&](size_t t) {
                // On daily data a bar is a whole session by itself.
                if (!intradayBase) return true;
                const int32_t d = dayAt(t);
                if (cal && !cal->lastClose.empty()) {
                    auto it = std::lower_bound(cal->days.begin(), cal->days.end(), d);
                    if (it != cal->days.end() && *it == d) {
                        const size_t i = static_cast<size_t>(it - cal->days.begin());
                        if (i < cal->lastClose.size() && !base->stamp.empty()) return base->stamp[t] >= cal->lastClose[i];
                    }
                }
                return false;
            };
            cb.completed.assign(base->size(), -1);
            for (size_t t = 0; t < base->size(); ++t) {
                bool complete;
                if (cal) {
                    // With a calendar the answer comes from the schedule and needs no later bar,
                    // so the newest bar of the data is judged like the earlier ones.
                    complete = sessionClosed(t) && (ck.timeframe == 1 || lastTradingDay(sessionDay[t]));
                } else if (t + 1 < base->size()) {
                    // Without a calendar the next bar tells: a period is complete when that bar
                    // starts another one.
                    complete = key(t + 1) != key(t);
                } else if (ck.timeframe == 1) {
                    complete = false;  // an intraday session is complete at its last bar, unknown at the data's end
                } else {
                    complete = lastTradingDay(sessionDay[t]);
                }
                // While its period is still running a bar sees the one before. With daily bars and
                // weekly periods, Monday to Thursday of the second week map to period 0 and Friday
                // to period 1. In the first week the result is -1, which is unknown.
                cb.completed[t] = complete ? periodOf[t] : periodOf[t] - 1;
            }
        }
    }
}

// The factor of each bar raised to the degree. Multiplying a stored column by it gives the
// point-in-time basis and dividing leads back.
Col Evaluator::factorPow(int clock, size_t slot, double degree) {
    const BarColumns& b = bars(clock, slot);
    Col f(b.size(), 1.0);
    if (!b.factor.empty())
        for (size_t t = 0; t < b.size(); ++t) f[t] = std::pow(b.factor[t], degree);
    return f;
}

// Calls the kernel for a function that works on one security. Lengths and unknown values are put
// in order by eval() afterwards.
Col Evaluator::func(const Node& n, size_t slot) {
    const BarColumns& b = bars(n.clock, slot);
    auto in = [&](size_t i) -> const Col& { return val(n.in[i], slot); };
    auto k = [&](size_t i) -> int64_t { return i < n.k.size() ? static_cast<int64_t>(n.k[i]) : 1; };
    auto kd = [&](size_t i) -> double { return i < n.k.size() ? n.k[i] : 0; };
    // The first input's price degree, for window sums kept exact in its point-in-time basis.
    auto inDegree = [&]() { return n.in.empty() ? 0 : p_.nodes()[static_cast<size_t>(n.in[0])].degree; };
    // Own-bars functions carry high, low, close and volume after their own arguments.
    size_t base = n.in.size() >= 4 ? n.in.size() - 4 : 0;
    // These four make sense just for functions that read their own bars. They are lambdas so that
    // a function with fewer inputs never touches an index it doesn't have.
    auto H = [&]() -> const Col& { return in(base); };
    auto L = [&]() -> const Col& { return in(base + 1); };
    auto C = [&]() -> const Col& { return in(base + 2); };
    auto V = [&]() -> const Col& { return in(base + 3); };
    switch (n.fn) {
    case Fn::sma: return K::sma(in(0), k(0), b.factor, inDegree());
    case Fn::ema: return K::ema(in(0), k(0));
    case Fn::wma: return K::wma(in(0), k(0));
    case Fn::rsi: return K::rsi(in(0), k(0));
    case Fn::roc: return K::roc(in(0), k(0));
    case Fn::true_range: return K::trueRange(H(), L(), C());
    case Fn::atr: return K::atr(H(), L(), C(), k(0));
    case Fn::stdev: return K::stdev(in(0), k(0));
    case Fn::highest: return K::highest(in(0), k(0));
    case Fn::lowest: return K::lowest(in(0), k(0));
    case Fn::macd_line: return K::macdLine(in(0), k(0), k(1));
    case Fn::macd_signal: return K::macdSignal(in(0), k(0), k(1), k(2));
    case Fn::macd_hist: return K::macdHist(in(0), k(0), k(1), k(2));
    case Fn::zscore: return K::zscore(in(0), k(0), b.factor, inDegree());
    case Fn::bollinger_upper: return K::bollinger(in(0), k(0), kd(1), true, b.factor, inDegree());
    case Fn::bollinger_lower: return K::bollinger(in(0), k(0), kd(1), false, b.factor, inDegree());
    case Fn::donchian_high: return K::highest(H(), k(0));
    case Fn::donchian_low: return K::lowest(L(), k(0));
    case Fn::adv: {
        // The factors of close and volume cancel in the product, so this average needs no factor
        // or degree, unlike a plain moving average of prices.
        Col dv(C().size());
        for (size_t t = 0; t < dv.size(); ++t) dv[t] = C()[t] * V()[t];
        K::canonical(dv);
        return K::sma(dv, k(0));
    }
    case Fn::volatility: {
        // Bars per year, used to annualise: 365 days for coins and 252 sessions otherwise, times
        // the bars of a session on intraday data. With 78 bars a session that is 252 × 78 = 19656.
        // A count below 1 is taken as 1.
        double periods = (b.coin ? 365.0 : 252.0) * (in_.intraday ? std::max(1, in_.barsPerSession) : 1);
        return K::volatility(in(0), k(0), periods);
    }
    case Fn::ibs: return K::ibs(H(), L(), C());
    case Fn::percent_rank: return K::percentRank(in(0), k(0));
    case Fn::rsi_composite: return K::rsiComposite(in(0), k(0), k(1), k(2));
    case Fn::stoch_k: return K::stochK(H(), L(), C(), k(0), k(1));
    case Fn::stoch_d: return K::stochD(H(), L(), C(), k(0), k(1), k(2));
    case Fn::cci: return K::cci(H(), L(), C(), k(0));
    case Fn::mfi: return K::mfi(H(), L(), C(), V(), k(0));
    case Fn::adx: return K::adx(H(), L(), C(), k(0));
    case Fn::plus_di: return K::plusDi(H(), L(), C(), k(0));
    case Fn::minus_di: return K::minusDi(H(), L(), C(), k(0));
    case Fn::aroon_up: return K::aroonUp(H(), k(0));
    case Fn::aroon_down: return K::aroonDown(L(), k(0));
    case Fn::keltner_upper: return K::keltner(H(), L(), C(), k(0), kd(1), k(2), true);
    case Fn::keltner_lower: return K::keltner(H(), L(), C(), k(0), kd(1), k(2), false);
    case Fn::vwma: return K::vwma(in(0), V(), k(0));
    case Fn::dema: return K::dema(in(0), k(0));
    case Fn::slope: return K::slope(in(0), k(0));
    case Fn::r_squared: return K::rSquared(in(0), k(0));
    case Fn::efficiency_ratio: return K::efficiencyRatio(in(0), k(0));
    case Fn::tema: return K::tema(in(0), k(0));
    case Fn::hma: return K::hma(in(0), k(0));
    case Fn::kama: return K::kama(in(0), k(0), k(1), k(2));
    case Fn::williams_r: return K::williamsR(H(), L(), C(), k(0));
    case Fn::ppo: return K::ppo(in(0), k(0), k(1));
    case Fn::trix: return K::trix(in(0), k(0));
    case Fn::cmo: return K::cmo(in(0), k(0));
    case Fn::stoch_rsi: return K::stochRsi(in(0), k(0), k(1));
    case Fn::cmf: return K::cmf(H(), L(), C(), V(), k(0));
    case Fn::force_index: return K::forceIndex(C(), V(), k(0));
    case Fn::supertrend: return K::supertrend(H(), L(), C(), k(0), kd(1));
    case Fn::linreg: return K::linreg(in(0), k(0));
    case Fn::median: return K::median(in(0), k(0));
    case Fn::skew: return K::skew(in(0), k(0));
    case Fn::ulcer: return K::ulcer(in(0), k(0));
    case Fn::max_drawdown: return K::maxDrawdown(in(0), k(0));
    case Fn::correl: return K::correl(in(0), in(1), k(0));
    case Fn::beta: return K::beta(in(0), in(1), k(0));
    case Fn::sum: return K::sum(in(0), k(0), b.factor, inDegree());
    case Fn::count: return K::count(in(0), k(0));
    case Fn::lag: return K::lag(in(0), k(0));
    case Fn::change: return K::change(in(0), k(0));
    case Fn::crosses_above: return K::crossesAbove(in(0), in(1));
    case Fn::crosses_below: return K::crossesBelow(in(0), in(1));
    case Fn::abs: {
        Col r = in(0);
        for (auto& v : r) v = std::fabs(v);
        return r;
    }
    case Fn::min: case Fn::max: {
        Col r = in(0);
        for (size_t i = 1; i < n.in.size(); ++i) {
            const Col& o = in(i);
            for (size_t t = 0; t < r.size(); ++t) {
                // One unknown operand makes the result unknown. Leaving it to std::min would make
                // the result depend on the order of the operands.
                if (!K::known(r[t]) || !K::known(o[t])) r[t] = NaN;
                else r[t] = n.fn == Fn::min ? std::min(r[t], o[t]) : std::max(r[t], o[t]);
            }
        }
        return r;
    }
    default: break;
    }
    // Cross-sections don't get here, since run() computes them across securities.
    throw PlanError("function not evaluable per security");
}

// Computes one node for one slot and returns a column as long as the bars of the node's clock.
// Unknown values are NaN, and most operations end with K::canonical so that later steps see one
// form of unknown.
Col Evaluator::eval(const Node& n, size_t slot, size_t sec) {
    const BarColumns& b = bars(n.clock, slot);
    const size_t N = b.size();
    auto in = [&](size_t i) -> const Col& { return val(n.in[i], slot); };
    auto binary = [&](auto f) {
        Col r(N, NaN);
        const Col& a = in(0);
        const Col& c = in(1);
        for (size_t t = 0; t < N; ++t) r[t] = f(a[t], c[t]);
        K::canonical(r);
        return r;
    };
    // Tests for unknown operands explicitly, because a plain comparison with NaN would yield
    // false, or true for inequality, where the answer has to be unknown.
    auto cmp = [&](auto f) {
        Col r(N, NaN);
        const Col& a = in(0);
        const Col& c = in(1);
        for (size_t t = 0; t < N; ++t)
            if (K::known(a[t]) && K::known(c[t])) r[t] = f(a[t], c[t]) ? 1.0 : 0.0;
        return r;
    };
    switch (n.op) {
    case Op::Const: return Col(N, n.k[0]);
    case Op::Series: {
        switch (n.series) {
        case SeriesWord::open: return b.open;
        case SeriesWord::high: return b.high;
        case SeriesWord::low: return b.low;
        case SeriesWord::close: return b.close;
        case SeriesWord::volume: return b.volume;
        case SeriesWord::dollar_volume: {
            Col r(N);
            for (size_t t = 0; t < N; ++t) r[t] = b.close[t] * b.volume[t];
            K::canonical(r);
            return r;
        }
        case SeriesWord::time: {
            // A time of day exists on intraday bars only.
            if (!in_.intraday || b.time.empty()) return Col(N, NaN);
            return b.time;
        }
        case SeriesWord::bar_of_day: {
            // Counts from 1 and starts over when the date changes. On daily data each bar is the
            // first of its day.
            Col r(N, 1.0);
            if (in_.intraday && !b.day.empty())
                for (size_t t = 1; t < N; ++t) r[t] = b.day[t] == b.day[t - 1] ? r[t - 1] + 1 : 1;
            return r;
        }
        case SeriesWord::vwap: {
            Col r(N, NaN);
            double pv = 0, vs = 0;
            for (size_t t = 0; t < N; ++t) {
                double tp = (b.high[t] + b.low[t] + b.close[t]) / 3;
                if (!in_.intraday || b.day.empty()) { r[t] = tp; continue; }
                // The sums restart with each day. Typical prices of 10 on 100 shares and 12 on 300
                // give (1000 + 3600) / 400 = 11.5. Until a day has volume, the bar's own typical
                // price is used, as it is on daily data.
                if (t == 0 || b.day[t] != b.day[t - 1]) pv = vs = 0;
                pv += tp * b.volume[t];
                vs += b.volume[t];
                r[t] = vs == 0 ? tp : pv / vs;
            }
            K::canonical(r);
            return r;
        }
        case SeriesWord::bars_held: break;
        }
        return Col(N, NaN);
    }
    case Op::UserSeries: {
        auto it = b.series.find(n.name);
        // A series this security doesn't have is unknown throughout and not an error, and one that
        // is too short is unknown at its end.
        if (it == b.series.end()) return Col(N, NaN);
        Col r = it->second;
        r.resize(N, NaN);
        K::canonical(r);
        return r;
    }
    // The inverse of PointInTime: it divides by the factor, so that a constant can be compared
    // with stored prices.
    case Op::Basis: {
        if (!hasFactor(n.clock, slot)) return in(0);  // every factor is 1
        Col f = factorPow(n.clock, slot, n.k[0]);
        Col r(N);
        const Col& c = in(0);
        for (size_t t = 0; t < N; ++t) r[t] = c[t] / f[t];
        return r;
    }
    case Op::PointInTime: {
        Col r = in(0);
        if (!hasFactor(n.clock, slot)) {
            K::canonical(r);
            return r;
        }
        Col f = factorPow(n.clock, slot, n.k[0]);
        for (size_t t = 0; t < N; ++t) r[t] *= f[t];
        K::canonical(r);
        return r;
    }
    case Op::AsOf: {
        // On each bar, the security that carried the ticker on the bar's day (the latest to take
        // it up when spans meet), joined as of the bar's close; unknown where none carried it.
        const auto& days = tickerDays_[static_cast<size_t>(n.fromClock)];
        const size_t holders = days.size();
        std::vector<Col> f(holders);
        // One read position per holder. Stamps rise along the bars, so positions only move forward
        // and the join takes linear time. A holder that was skipped for a while catches up when it
        // is needed again.
        std::vector<size_t> j(holders, 0);
        for (size_t h = 0; h < holders; ++h)
            if (hasFactor(n.fromClock, h)) f[h] = factorPow(n.fromClock, h, n.k[0]);
        Col r(N, NaN);
        for (size_t t = 0; t < N; ++t) {
            // Picks the holder whose span contains the day. When spans overlap, the one that
            // starts later wins.
            const int32_t d = b.day.empty() ? static_cast<int32_t>(t) : b.day[t];
            size_t h = holders;
            for (size_t q = 0; q < holders; ++q)
                if (days[q].first <= d && d <= days[q].second && (h == holders || days[q].first >= days[h].first)) h = q;
            if (h == holders) continue;
            const BarColumns& src = bars(n.fromClock, h);
            const Col& x = val(n.in[0], h);
            int64_t st = b.stamp.empty() ? static_cast<int64_t>(t) : b.stamp[t];
            // Ends as the number of source bars closed by this bar's close, so the value to use is
            // at k - 1. With source closes at 10, 20 and 30, a bar closing at 25 stops at k = 2
            // and reads the one from 20. At k = 0 nothing has closed yet and the result stays
            // unknown.
            size_t& k = j[h];
            while (k < src.size() && (src.stamp.empty() ? static_cast<int64_t>(k) : src.stamp[k]) <= st) ++k;
            if (k > 0) r[t] = f[h].empty() ? x[k - 1] : x[k - 1] * f[h][k - 1];
        }
        (void)sec;
        K::canonical(r);
        return r;
    }
    case Op::Period: {
        // The periods of the same bars: the same security's, or the same holder's of a ticker.
        size_t from = slot;
        const ClockBars& cb = clockBars_[static_cast<size_t>(n.fromClock)][from];
        const Col& x = val(n.in[0], from);
        Col r(N, NaN);
        // The map holds -1 until a first period is complete, and those bars stay unknown.
        for (size_t t = 0; t < N && t < cb.completed.size(); ++t)
            if (cb.completed[t] >= 0) r[t] = x[static_cast<size_t>(cb.completed[t])];
        return r;
    }
    case Op::Neg: {
        Col r = in(0);
        for (auto& v : r) v = -v;
        return r;
    }
    case Op::Add: return binary([](double a, double c) { return a + c; });
    case Op::Sub: return binary([](double a, double c) { return a - c; });
    case Op::Mul: return binary([](double a, double c) { return a * c; });
    case Op::Div: return binary([](double a, double c) { return c == 0 ? NaN : a / c; });
    case Op::Lt: return cmp([](double a, double c) { return a < c; });
    case Op::Le: return cmp([](double a, double c) { return a <= c; });
    case Op::Gt: return cmp([](double a, double c) { return a > c; });
    case Op::Ge: return cmp([](double a, double c) { return a >= c; });
    case Op::Eq: return cmp([](double a, double c) { return a == c; });
    case Op::Ne: return cmp([](double a, double c) { return a != c; });
    case Op::In: {
        Col r(N, NaN);
        const Col& x = in(0);
        const Col& lo = in(1);
        const Col& hi = in(2);
        for (size_t t = 0; t < N; ++t)
            if (K::known(x[t]) && K::known(lo[t]) && K::known(hi[t])) r[t] = (lo[t] <= x[t] && x[t] <= hi[t]) ? 1 : 0;
        return r;
    }
    case Op::And: case Op::Or: {
        Col r(N, NaN);
        const Col& a = in(0);
        const Col& c = in(1);
        bool isAnd = n.op == Op::And;
        for (size_t t = 0; t < N; ++t) {
            // Unknown counts as undecided: false and unknown is false, but true and unknown is
            // unknown. So a condition can be settled by one side while the other still lacks
            // history.
            double x = a[t], y = c[t];
            double win = isAnd ? 0.0 : 1.0;  // false wins for and, true for or
            if (x == win || y == win) r[t] = win;
            else if (K::known(x) && K::known(y)) r[t] = 1 - win;
        }
        return r;
    }
    case Op::Not: {
        Col r = in(0);
        for (auto& v : r)
            if (K::known(v)) v = v == 0 ? 1 : 0;
        return r;
    }
    case Op::Offset: {
        Col r(N, NaN);
        size_t k = static_cast<size_t>(n.k[0]);
        const Col& x = in(0);
        // The first k bars have no bar that far back and stay unknown. If k exceeds the length,
        // the loop doesn't run at all.
        for (size_t t = k; t < N; ++t) r[t] = x[t - k];
        return r;
    }
    case Op::Func: {
        Col r = func(n, slot);
        // A kernel may return fewer values than there are bars, and the rest is then unknown.
        r.resize(N, NaN);
        K::canonical(r);
        return r;
    }
    }
    return Col(N, NaN);
}

// Computes the nodes in list order, then the outputs. The order matters, because eval() reads the
// finished columns of a node's inputs without checking that they exist.
void Evaluator::run() {
    buildClocks();
    const auto& nodes = p_.nodes();
    ev_.values_.resize(nodes.size());
    const size_t S = in_.securities.size();
    for (size_t ni = 0; ni < nodes.size(); ++ni) {
        const Node& n = nodes[ni];
        size_t ns = slots(n.clock);
        ev_.values_[ni].resize(ns);
        bool cross = n.op == Op::Func && function(n.fn).crossSection;
        if (!cross) {
            // Only indicators are kept: arithmetic, comparisons and logic over them cost less to
            // make again than to keep and read back.
            SharedColumns::Table* table = n.shared && in_.shared && n.op == Op::Func ? &in_.shared->table(n.key) : nullptr;
            // A shared node sits on a clock of the own bars, so here the slot is also the index of
            // the security, and its id can address the cache.
            for (size_t s = 0; s < ns; ++s) {
                if (table)
                    ev_.values_[ni][s] = in_.shared->get(*table, in_.securities[s].id, [&] { return eval(n, s, s); });
                else
                    ev_.values_[ni][s] = std::make_shared<const Col>(eval(n, s, s));
            }
            continue;
        }
        // A cross-section: gather the members' values bar by bar of the run, by close instant.
        struct Entry { int64_t stamp; int64_t id; size_t sec; size_t bar; };
        std::vector<Entry> all;
        std::vector<Col> cols(S);
        for (size_t s = 0; s < S; ++s) {
            const BarColumns& b = bars(n.clock, s);
            // Starts out unknown, so bars on which a security wasn't a member keep no value and
            // don't count in the comparison. An empty member list means a member on every bar.
            cols[s].assign(b.size(), NaN);
            const auto& mem = in_.securities[s].member;
            for (size_t t = 0; t < b.size(); ++t)
                if (mem.empty() || (t < mem.size() && mem[t]))
                    all.push_back({b.stamp.empty() ? static_cast<int64_t>(t) : b.stamp[t], in_.securities[s].id, s, t});
        }
        // The id breaks ties, so the result doesn't depend on the order in which the securities
        // were passed in.
        std::sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) {
            return a.stamp != b.stamp ? a.stamp < b.stamp : a.id < b.id;
        });
        // Each round takes one run of equal stamps, from i up to but not including j. Grouping by
        // stamp and not by row lets securities with different histories or missing bars be
        // compared at the same instant.
        for (size_t i = 0; i < all.size();) {
            size_t j = i;
            while (j < all.size() && all[j].stamp == all[i].stamp) ++j;
            Col v;
            std::vector<int64_t> ids;
            for (size_t q = i; q < j; ++q) {
                v.push_back(val(n.in[0], all[q].sec)[all[q].bar]);
                ids.push_back(all[q].id);
            }
            Col r = n.fn == Fn::rank_pct ? K::rankPct(v) : n.fn == Fn::cs_zscore ? K::csZscore(v)
                                                                                 : K::bucket(v, ids, static_cast<int64_t>(n.k[0]));
            for (size_t q = i; q < j; ++q) cols[all[q].sec][all[q].bar] = r[q - i];
            i = j;
        }
        for (size_t s = 0; s < S; ++s) ev_.values_[ni][s] = std::make_shared<const Col>(std::move(cols[s]));
    }
    // Outputs in the point-in-time basis.
    const auto& outs = p_.outputs();
    ev_.outputs_.resize(outs.size());
    for (size_t o = 0; o < outs.size(); ++o) {
        ev_.outputs_[o].resize(S);
        // An output with a program has no column of its own. Its pointers stay empty and
        // position() computes the value.
        if (outs[o].node < 0) continue;
        const Node& n = nodes[static_cast<size_t>(outs[o].node)];
        for (size_t s = 0; s < S; ++s) {
            const size_t slot = slotOf(n.clock, s);
            const auto& node = ev_.values_[static_cast<size_t>(outs[o].node)][slot];
            // A column already in its own basis is read where it is.
            if (n.degree == 0 || (!hasFactor(n.clock, slot) && evalIsCanonical(*node))) {
                // Shares the node's column without a copy.
                ev_.outputs_[o][s] = node;
                continue;
            }
            // The column may be read by other outputs and, through the cache, by other
            // evaluations, so the scaling is done on a copy.
            Col c = *node;
            if (hasFactor(n.clock, slot)) {
                Col f = factorPow(n.clock, slot, n.degree);
                for (size_t t = 0; t < c.size(); ++t) c[t] *= f[t];
            }
            K::canonical(c);
            ev_.outputs_[o][s] = std::make_shared<const Col>(std::move(c));
        }
    }
}

// Tables are held by pointer, so the returned reference stays valid while other keys are added.
// Access to its cells still has to go through get(), which takes the lock.
SharedColumns::Table& SharedColumns::table(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto& t = tables_[key];
    if (!t) t = std::make_unique<Table>();
    return *t;
}

// Returns the column for a security, computing it at most once when it has a cell. The lock covers
// the lookup and the bookkeeping but not the computation, so different columns can be made at the
// same time.
SharedColumns::Column SharedColumns::get(Table& table, int64_t id, const std::function<std::vector<double>()>& make) {
    std::shared_ptr<Cell> cell;
    {
        std::lock_guard lock(mutex_);
        auto it = table.cells.find(id);
        if (it != table.cells.end()) {
            // Holding the cell by shared pointer lets it be used after the lock is released.
            cell = it->second;
        } else if (bytes_ < maxBytes_) {
            cell = std::make_shared<Cell>();
            table.cells.emplace(id, cell);
            ++cells_;
        }
    }
    // With the budget used up, the column is made for this caller alone and not kept. The result
    // is the same, just not reused.
    if (!cell) return std::make_shared<const std::vector<double>>(make());
    // Evaluations that ask at once wait for the first; a failed computation leaves the cell empty
    // for the next one to try.
    std::call_once(cell->once, [&] {
        auto column = std::make_shared<const std::vector<double>>(make());
        std::lock_guard lock(mutex_);
        // The size has to be read before the pointer is moved into the cell.
        bytes_ += column->size() * sizeof(double);
        cell->column = std::move(column);
    });
    // Can be read without the lock: call_once returns only after the column was stored, and it
    // isn't changed afterwards.
    return cell->column;
}

size_t SharedColumns::size() const {
    std::lock_guard lock(mutex_);
    // Counts cells from the moment they are created, including those whose column isn't finished.
    return cells_;
}

size_t SharedColumns::bytes() const {
    // Covers the values alone, without the overhead of cells and keys.
    std::lock_guard lock(mutex_);
    return bytes_;
}

// The result keeps a pointer to this plan for position(), so the plan must outlive it and stay
// where it is.
Evaluation Plan::evaluate(const PlanInputs& inputs) const {
    Evaluation ev;
    ev.plan_ = this;
    Evaluator e(*this, inputs, ev);
    e.run();
    return ev;
}

// Gives an empty column for an output without a node. The reference lives as long as the
// evaluation.
const std::vector<double>& Evaluation::column(int output, size_t security) const {
    static const std::vector<double> none;
    const auto& c = outputs_[static_cast<size_t>(output)][security];
    return c ? *c : none;
}

const std::vector<double>& Evaluation::nodeColumn(int node, size_t security) const {
    const auto& slots = values_[static_cast<size_t>(node)];
    // A node with a single slot has the same column for each security; otherwise the slot is the
    // security's index.
    return *slots[slots.size() == 1 ? 0 : security];
}

// Runs a program for one bar of one position and returns its value, NaN if unknown. `v` holds the
// result of each entry, and one pass is enough because operands come first. The rules for unknown
// values are those of the column operations in Evaluator::eval(), and the two must be changed
// together.
double Evaluation::position(int program, size_t security, size_t bar, double barsHeld) const {
    const auto& prog = plan_->programs()[static_cast<size_t>(program)];
    std::vector<double> v(prog.size(), NaN);
    for (size_t i = 0; i < prog.size(); ++i) {
        const PosNode& p = prog[i];
        auto a = [&](size_t k) { return v[static_cast<size_t>(p.in[k])]; };
        auto cmp = [&](bool r) { return (K::known(a(0)) && K::known(a(1))) ? (r ? 1.0 : 0.0) : NaN; };
        switch (p.kind) {
        case PosNode::Kind::Column: {
            const auto& col = nodeColumn(p.node, security);
            // A bar beyond the end of the column is unknown.
            v[i] = bar < col.size() ? col[bar] : NaN;
            break;
        }
        case PosNode::Kind::BarsHeld: v[i] = barsHeld; break;
        case PosNode::Kind::Const: v[i] = p.value; break;
        case PosNode::Kind::Neg: v[i] = -a(0); break;
        case PosNode::Kind::Add: v[i] = a(0) + a(1); break;
        case PosNode::Kind::Sub: v[i] = a(0) - a(1); break;
        case PosNode::Kind::Mul: v[i] = a(0) * a(1); break;
        case PosNode::Kind::Div: v[i] = a(1) == 0 ? NaN : a(0) / a(1); break;
        case PosNode::Kind::Lt: v[i] = cmp(a(0) < a(1)); break;
        case PosNode::Kind::Le: v[i] = cmp(a(0) <= a(1)); break;
        case PosNode::Kind::Gt: v[i] = cmp(a(0) > a(1)); break;
        case PosNode::Kind::Ge: v[i] = cmp(a(0) >= a(1)); break;
        case PosNode::Kind::Eq: v[i] = cmp(a(0) == a(1)); break;
        case PosNode::Kind::Ne: v[i] = cmp(a(0) != a(1)); break;
        case PosNode::Kind::In:
            v[i] = (K::known(a(0)) && K::known(a(1)) && K::known(a(2))) ? ((a(1) <= a(0) && a(0) <= a(2)) ? 1.0 : 0.0) : NaN;
            break;
        case PosNode::Kind::And: case PosNode::Kind::Or: {
            // The same rule as for columns: with 3 bars held, `bars_held >= 5 and x` is 0 even
            // when x is unknown.
            double win = p.kind == PosNode::Kind::And ? 0.0 : 1.0;
            if (a(0) == win || a(1) == win) v[i] = win;
            else if (K::known(a(0)) && K::known(a(1))) v[i] = 1 - win;
            break;
        }
        case PosNode::Kind::Not: v[i] = K::known(a(0)) ? (a(0) == 0 ? 1.0 : 0.0) : NaN; break;
        }
        // An overflow to infinity becomes unknown at once, so that later entries don't go on
        // calculating with it.
        if (!std::isfinite(v[i])) v[i] = NaN;
    }
    // The root is the last entry. An empty program is unknown.
    return v.empty() ? NaN : v.back();
}

}  // namespace qm::engine::lang
