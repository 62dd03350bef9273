#pragma once
// The checker: resolves names, types every expression with its unit, reports every problem of the
// diagnostics catalogue, and derives what a script says (kind, params, look-back, holding bound,
// fill, setting params, rebalance, adds, scale-outs, markets). The compiler and the editor services
// work on the same analysis.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages/ScriptCheck.h"
#include "engine/lang/Ast.h"
#include "engine/lang/Words.h"

namespace qm::engine::lang {

// Bars an expression needs before its first known value, in the three views of the check.
struct Lookback {
    int64_t daily = 0;  // "lookback": as if the data were daily
    int64_t bars = 0;   // "lookback_bars": bars of the script's own size
    int64_t days = 0;   // "lookback_days": days inside daily, weekly, monthly and adv
};

// A constant's value at the params' defaults and its range over the params' declared ranges.
struct Interval {
    double lo = 0;
    double hi = 0;
    double def = 0;
};

enum class Ref : uint8_t { None, Binding, Param, Series, Function, Unknown };

// What the checker learnt about one expression.
struct ExprInfo {
    Unit unit = Unit::Number;
    bool constant = false;   // literals, params and arithmetic of those
    bool numConst = false;   // a constant of unit Number (takes the dimension it meets)
    bool money = false;      // a money constant
    bool literal = false;    // a plain number literal (optionally negated)
    bool bad = false;        // a problem was reported: no further unit checks
    bool own = false;        // reads the evaluated security's own bars
    bool ticker = false;     // reads a named ticker
    bool barsHeld = false;   // reads bars_held
    bool timeframe = false;  // holds daily, weekly or monthly
    bool cross = false;      // holds a cross-section
    Ref ref = Ref::None;     // Name: what it names
    int target = -1;         // Binding: the statement; Param: the first declaration's statement
    Lookback lb;
    Interval iv;             // constants
};

// Names of the open data, for the warnings that name data. With no data open, none is given.
struct DataNames {
    std::function<bool(std::string_view)> hasTicker;
    std::function<bool(std::string_view)> hasIndex;
    std::function<bool(std::string_view)> hasSeries;
    std::function<bool(std::string_view kind, std::string_view name)> hasGroup;  // sector, industry, exchange
    std::function<std::optional<core::Markets>(std::string_view ticker)> marketsOf;
    bool intraday = false;
};

struct ParamDecl {
    std::string name;
    int stmt = -1;
    Tok kind = Tok::Number;
    double def = 0, lo = 0, hi = 0, step = 0;
    bool whole = false;
    bool valid = true;
};

struct Analysis {
    Script script;
    std::vector<ExprInfo> info;              // one per expression of script.exprs
    std::map<std::string, int> bindings;     // name → statement
    std::vector<ParamDecl> params;           // declaration order, duplicates included
    std::map<std::string, int> paramIndex;   // name → first declaration in `params`
    std::vector<Lookback> bindingLookback;   // per statement (bindings only)
    core::ScriptCheck check;
};

// The whole front end: parse, analyse, derive. Never throws on any text.
Analysis analyse(std::string_view text, const DataNames* data = nullptr);

// The reply to "script.check".
core::ScriptCheck checkScript(std::string_view text, const DataNames* data = nullptr);

}  // namespace qm::engine::lang
