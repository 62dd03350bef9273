#pragma once
// The evaluation plan of a script: a typed expression graph that is evaluated column-wise, one whole
// column per node and security, with common subexpressions shared (two occurrences of
// `sma(close, lookback)` are one node). What depends on held positions is left to the simulation:
// the plan gives it precomputed columns and small position programs that combine those columns with
// `bars_held`.
//
// Using a plan:
//   1. Analysis a = analyse(text);                 // the checker's front end; no errors allowed
//   2. Plan plan = Plan::compile(a, params);       // param values by name; missing ones take defaults
//   3. Evaluation ev = plan.evaluate(inputs);      // every security's bars, named tickers on demand
//   4. ev.column(output, security)[bar]            // one value per bar of that security, NaN = unknown
//      ev.position(program, security, bar, held)   // a position-dependent operand for a held position
//
// Prices: input price columns are adjusted to the basis of each security's last bar (splits and rolls
// divided out), with the factor column F(s, t) giving the product of the factors of all events after
// bar t. Kernels run on adjusted columns; constants that meet prices are converted into that basis
// per bar; every numeric output is given back in the point-in-time basis of its own bar (an output
// value at bar t is what a trader would have computed at close t).
// Booleans are 1 (true), 0 (false) and NaN (unknown).
#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/lang/Checker.h"
#include "engine/lang/KeptCells.h"

namespace qm::engine::lang {

// An exchange's sessions, by which daily, weekly and monthly bars are completed: a week is
// complete at the close of its last trading day, whether or not a security trades that day.
struct ExchangeCalendar {
    std::vector<int32_t> days;       // trading days (days since 1970-01-01), sorted
    std::vector<int64_t> lastClose;  // intraday: per day, the close instant of the session's scheduled last bar
    bool everyDay = false;           // beyond the last day every day trades (coins); else weekdays do
};

// One security's history on its own clock (one entry per bar, in time order).
struct BarColumns {
    std::vector<int64_t> stamp;  // the bar's close instant, comparable across securities (as-of joins, cross-sections)
    std::vector<int32_t> day;    // the bar's session date as days since 1970-01-01
    std::vector<double> open, high, low, close, volume;  // adjusted to the last bar's basis
    // The stored whole millionths `close` was divided from, when every factor is 1 (close[t] is
    // closeStored[t] / 1e6); empty when not given. Window sums and ratios of the close read them.
    std::span<const int64_t> closeStored;
    std::vector<double> factor;  // F(s, t); empty when the security has no split or roll
    std::vector<double> time;    // intraday: minutes after midnight, exchange local time; empty on daily data
    std::map<std::string, std::vector<double>> series;  // the data's extra series, NaN where no value
    bool coin = false;           // 365 trading days a year
    // Its exchange's sessions; null: the security's own bars are its sessions.
    std::shared_ptr<const ExchangeCalendar> calendar;
    size_t size() const { return close.size(); }
};

struct SecurityInput {
    int64_t id = 0;
    const BarColumns* bars = nullptr;
    std::vector<uint8_t> member;  // universe membership per bar (cross-sections); empty: a member on every bar
};

class SharedColumns;

// A security that carried a ticker, and the days (inclusive) it did.
struct TickerHolder {
    const BarColumns* bars = nullptr;
    int32_t from = INT32_MIN, to = INT32_MAX;
};

struct PlanInputs {
    std::vector<SecurityInput> securities;
    // Every security that carried a ticker, with its days: a named ticker is read, on each bar, from
    // the security that carried it on the bar's day (unknown where none did), and what is computed
    // from it runs on that security's own bars. Unset: `ticker` names the one security that
    // carries the ticker on every day.
    std::function<std::vector<TickerHolder>(std::string_view ticker)> holders;
    // The security carrying a ticker; nullptr when the data has none.
    std::function<const BarColumns*(std::string_view ticker)> ticker;
    bool intraday = false;
    int barsPerSession = 1;  // intraday: bars of a full session, for `volatility`
    // Columns kept across evaluations of plans of one script over these same securities (a
    // study's trials); nullptr: every column is computed.
    SharedColumns* shared = nullptr;
    // Per output, 1 where the caller reads no column of it (it has the output's values from
    // elsewhere): only the nodes the other outputs and the position programs read are evaluated,
    // and the output's columns are left empty. Empty: every output is read.
    std::vector<uint8_t> outputsLeftOut;
    // Nodes whose columns the caller reads through Evaluation::nodeColumn besides the outputs.
    std::vector<int> nodesRead;
};

// The columns of nodes that depend on no param and read only the evaluated security's own bars:
// the same in every trial of a study, so each is computed once, by the first evaluation that
// needs it, and then read by all. Keyed by the node's key and the security's id. Safe to use
// from several threads at once. One store may be shared only by evaluations over the same data
// (the same store, securities and series); a study keeps one for its trials. Once the columns kept
// reach `maxBytes`, further columns are computed each time instead (the values are the same).
class SharedColumns {
public:
    using Column = std::shared_ptr<const std::vector<double>>;
    static constexpr size_t defaultMaxBytes = size_t{1} << 30;

    explicit SharedColumns(size_t maxBytes = defaultMaxBytes) : maxBytes_(maxBytes) {}

    // One node's columns, by security; looked up once per evaluation of a node.
    struct Table;
    Table& table(const std::string& key);
    // The column of the table's node for security `id`; `make` computes it when no evaluation has.
    // A column kept lives as long as the store, and what is returned for it owns none of it: its
    // copies, made by every evaluation on every thread, share no count.
    Column get(Table& table, int64_t id, const std::function<std::vector<double>()>& make);
    Column get(const std::string& key, int64_t id, const std::function<std::vector<double>()>& make) {
        return get(table(key), id, make);
    }
    // Columns kept, and their size.
    size_t size() const;
    size_t bytes() const;

    // Byte columns made from a node's columns alike in every evaluation (a condition's flags as a
    // simulation keeps them), by security id, in a table of their own per key. A byte column is
    // kept by the first evaluation to offer it whole; it counts towards `maxBytes`.
    struct ByteTable;
    ByteTable& byteTable(const std::string& key);
    // The byte column kept for security `id`, or null when none is yet.
    const std::vector<uint8_t>* findBytes(const ByteTable& table, int64_t id) const;
    // Keeps `bytes` for security `id` unless one is kept already (the values are the same) or the
    // columns kept reached `maxBytes`; returns the column kept, or null.
    const std::vector<uint8_t>* keepBytes(ByteTable& table, int64_t id, std::vector<uint8_t> bytes);

    struct Cell {
        std::once_flag once;
        Column column;
        std::atomic<const std::vector<double>*> made{nullptr};  // the column, once it is made
    };
    // Looked up by every evaluation on every thread and added to only while the first ones make
    // the columns: the look-ups take no lock, the additions take `mutex`.
    struct Table {
        std::mutex mutex;
        KeptCells<int64_t, Cell> cells;  // never removed
    };
    struct ByteCell {
        std::vector<uint8_t> bytes;
        std::atomic<const std::vector<uint8_t>*> made{nullptr};  // `bytes`, once they are set
    };
    struct ByteTable {
        std::mutex mutex;
        KeptCells<int64_t, ByteCell> cells;  // never removed
    };

private:
    const size_t maxBytes_;
    std::mutex mutex_;  // taken to add to tables_
    KeptCells<std::string, Table> tables_;
    KeptCells<std::string, ByteTable> byteTables_;
    std::atomic<size_t> cells_{0};
    std::atomic<size_t> bytes_{0};  // of the columns made so far
};

// What an output of the plan is for.
enum class Role : uint8_t {
    Filter,          // a filter condition
    Binding,         // a binding's value (trace lines, scan columns, line statistics)
    EnterLong,
    EnterShort,
    Exit,            // either side
    ExitLong,
    ExitShort,
    Rank,            // the rank score (the simulation negates it for shorts)
    AddCondition,
    ScaleOutCondition,
    StopDistance,    // Price distance or Percent, per the statement
    StopLevel,       // `stop at`
    TargetDistance,
    TargetLevel,
    TrailDistance,
    EntryPrice,      // limit or stop entry price (per side, see StrategySettings)
    RiskDistance,    // `size risk R per D`: D
};

struct PlanOutput {
    Role role;
    int stmt = -1;            // the statement in the analysed script
    int64_t line = 0, lastLine = 0;
    std::string name;         // bindings
    Unit unit = Unit::Number;
    int node = -1;            // a column of the plan, or
    int program = -1;         // a position program (the operand reads bars_held)
};

// The strategy's settings, with params substituted. Operands that are values per bar are outputs.
struct StrategySettings {
    std::string fill = "next_open";
    std::string sameBar = "stop_first";
    bool longSide = false, shortSide = false;
    std::string entryLong = "market", entryShort = "market";  // market, limit or stop
    int entryLongPrice = -1, entryShortPrice = -1;              // outputs
    enum class Size { EqualWeight, Percent, Money, Shares, Risk, RiskPerStop } size = Size::EqualWeight;
    double sizeAmount = 0;        // fraction of equity, money amount, shares or the risk fraction
    int riskDistance = -1;        // output
    std::optional<int64_t> maxPositions;  // none: no slot limit (unless equal weight, then 10)
    std::string positionsGroup;   // "", "sector" or "industry"
    std::optional<int64_t> maxPositionsPerGroup;
    std::optional<double> maxPositionPct, maxPositionMoney;
    std::optional<int64_t> maxBars, exitAfter, exitAfterLong, exitAfterShort;
    struct Level {
        enum class Kind { None, Percent, Distance, At } kind = Kind::None;
        double pct = 0;   // Percent
        int output = -1;  // Distance, At
    };
    Level stop, target, trail;
    std::string trailOf = "close";
    bool flatAtClose = false;
    struct Rebalance {
        std::string every;  // week, month, quarter or days
        int64_t days = 0;
        std::optional<double> band;
        std::optional<int64_t> keep;
    };
    std::optional<Rebalance> rebalance;
    struct Add {
        int side = 0;  // 0 both, 1 long, 2 short
        std::optional<Size> kind;  // none: the script's own size
        double amount = 0;
        int condition = -1;  // output
    };
    std::vector<Add> adds;
    int64_t maxAdds = 1;
    struct ScaleOut {
        double share = 0;
        std::optional<double> at;  // a profit level (fraction); else `condition`
        int condition = -1;
    };
    std::vector<ScaleOut> scaleOuts;
    int64_t maxScaleOuts = 1;
    int64_t lookback = 0;
};

class PlanError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Op : uint8_t {
    Const, Series, UserSeries, Basis, PointInTime, AsOf, Period,
    Neg, Add, Sub, Mul, Div, Lt, Le, Gt, Ge, Eq, Ne, In, And, Or, Not, Offset, Func,
};

// Whose bars a node runs on: the evaluated security's or a named ticker's, on its own bars or on
// daily, weekly or monthly bars built from them.
struct Clock {
    std::string ticker;  // empty: the evaluated security
    int timeframe = 0;   // 0 own bars, 1 daily, 2 weekly, 3 monthly
    friend bool operator==(const Clock&, const Clock&) = default;
};

struct Node {
    Op op = Op::Const;
    int clock = 0;               // index into Plan::clocks()
    std::vector<int> in;         // input nodes
    std::vector<double> k;       // concrete constants (window lengths, multipliers, the constant's value)
    Fn fn = Fn::sma;             // Func
    SeriesWord series = SeriesWord::close;  // Series
    std::string name;            // UserSeries
    int fromClock = -1;          // AsOf, Period: the input's clock
    int degree = 0;              // price degree minus volume degree, for point-in-time conversion
    Unit unit = Unit::Number;
    std::string key;             // the concrete key: equal keys are the same column in any trial
    bool usesParam = false;      // a constant of it, or of an input, comes from a param
    bool shared = false;         // no param, no cross-section, only the security's own bars: kept in SharedColumns
};

// A position program: an expression over precomputed columns, constants and `bars_held`.
struct PosNode {
    enum class Kind : uint8_t { Column, BarsHeld, Const, Neg, Add, Sub, Mul, Div, Lt, Le, Gt, Ge, Eq, Ne, In, And, Or, Not };
    Kind kind = Kind::Const;
    int node = -1;       // Column
    double value = 0;    // Const
    std::vector<int> in;
};

class Evaluation;

class Plan {
public:
    // Compiles an analysed script with the given param values. Fails with PlanError when the script
    // has errors or uses what the plan cannot evaluate.
    static Plan compile(const Analysis& analysis, const std::map<std::string, double>& params);
    // A plan with outputs and settings but no nodes, for columns worked out elsewhere (a run of a
    // signals folder supplies them itself; such a plan is never evaluated).
    static Plan assemble(std::vector<PlanOutput> outputs, StrategySettings settings, std::map<std::string, double> params);

    const std::vector<Node>& nodes() const { return nodes_; }
    const std::vector<Clock>& clocks() const { return clocks_; }
    const std::vector<PlanOutput>& outputs() const { return outputs_; }
    const std::vector<std::vector<PosNode>>& programs() const { return programs_; }
    const StrategySettings& settings() const { return settings_; }
    const std::map<std::string, double>& params() const { return params_; }
    // The first output of a role, or -1.
    int output(Role role) const;

    Evaluation evaluate(const PlanInputs& inputs) const;

private:
    friend class Compiler;
    std::vector<Node> nodes_;
    std::vector<Clock> clocks_;
    std::vector<PlanOutput> outputs_;
    std::vector<std::vector<PosNode>> programs_;
    StrategySettings settings_;
    std::map<std::string, double> params_;
};

// The columns of one evaluation: for every node and security, one value per bar of the security.
class Evaluation {
public:
    // An output's column for a security (point-in-time basis). Empty for position programs.
    const std::vector<double>& column(int output, size_t security) const;
    // The same column as held by the evaluation, to keep beyond it without a copy (null: none).
    std::shared_ptr<const std::vector<double>> sharedColumn(int output, size_t security) const {
        return outputs_[static_cast<size_t>(output)][security];
    }
    // A node's raw column (adjusted basis) for a security.
    const std::vector<double>& nodeColumn(int node, size_t security) const;
    // A position program's value for a held position at a bar.
    double position(int program, size_t security, size_t bar, double barsHeld) const;

private:
    friend class Plan;
    friend class Evaluator;
    const Plan* plan_ = nullptr;
    std::vector<std::vector<std::shared_ptr<const std::vector<double>>>> values_;  // [node][security] (ticker clocks: one)
    std::vector<std::vector<std::shared_ptr<const std::vector<double>>>> outputs_;  // [output][security]; null: none
    std::vector<std::vector<double>> pit_;                   // [security] F(s, t) on own bars
};

}  // namespace qm::engine::lang
