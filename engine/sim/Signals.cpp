#include "engine/sim/Signals.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "core/messages/ScriptKind.h"

namespace qm::engine::sim {

namespace {

using lang::Role;

bool signalsTrue(double v) { return v == 1.0; }

int64_t signalsPpm(double fraction) { return int64_t(std::llround(fraction * 1e6)); }

core::Json signalsNumber(double v) {
    if (!std::isfinite(v)) return nullptr;
    if (v == std::trunc(v) && std::fabs(v) < 9007199254740992.0) return int64_t(v);
    return v;
}

// Orders moments as numbers: day × 2000 + (1 + minute, or 0 on daily data).
int64_t signalsKey(data::DayNumber day, int minute) { return int64_t(day) * 2000 + (minute >= 0 ? 1 + minute : 0); }

core::Moment signalsMoment(int64_t key) {
    int64_t rest = key % 2000;
    return core::Moment{data::dayOf(data::DayNumber(key / 2000)), rest ? std::optional<int>(int(rest - 1)) : std::nullopt};
}

std::string signalsStatementText(const lang::PlanOutput& o) { return "line " + std::to_string(o.line); }

// The statement operand's param, when the operand is exactly one param's name.
const lang::ParamDecl* signalsBoundParam(const lang::Analysis& a, int expr, bool* pct) {
    if (expr < 0 || size_t(expr) >= a.script.exprs.size()) return nullptr;
    const lang::Expr& e = a.script.exprs[size_t(expr)];
    if (e.kind != lang::EK::Name || a.info[size_t(expr)].ref != lang::Ref::Param) return nullptr;
    auto it = a.paramIndex.find(e.name);
    if (it == a.paramIndex.end()) return nullptr;
    const lang::ParamDecl& d = a.params[size_t(it->second)];
    if (pct) *pct = e.pct || d.kind == lang::Tok::Percent;
    return &d;
}

core::Json signalsLevel(const lang::StrategySettings::Level& l) {
    using K = lang::StrategySettings::Level::Kind;
    switch (l.kind) {
    case K::None: return nullptr;
    case K::Percent: return core::Json{{"pct", signalsPpm(l.pct)}};
    case K::Distance: return core::Json{{"distance", true}};
    case K::At: return core::Json{{"at", true}};
    }
    return nullptr;
}

std::string signalsSizeRule(lang::StrategySettings::Size s) {
    using S = lang::StrategySettings::Size;
    switch (s) {
    case S::EqualWeight: return "equal_weight";
    case S::Percent: return "percent";
    case S::Money: return "money";
    case S::Shares: return "shares";
    case S::Risk: return "risk";
    case S::RiskPerStop: return "risk_per_stop";
    }
    return "equal_weight";
}

core::Json signalsSizeAmount(lang::StrategySettings::Size s, double amount) {
    using S = lang::StrategySettings::Size;
    switch (s) {
    case S::Percent:
    case S::Risk:
    case S::RiskPerStop: return signalsPpm(amount);
    case S::Money: return int64_t(std::llround(amount * 1e6));
    case S::Shares: return signalsNumber(amount);
    default: return nullptr;
    }
}

core::Json* signalsAt(core::Json& root, const std::string& path) {
    core::Json* at = &root;
    size_t s = 0;
    while (true) {
        size_t dot = path.find('.', s);
        std::string key = path.substr(s, dot == std::string::npos ? std::string::npos : dot - s);
        if (!at->is_object() || !at->contains(key)) return nullptr;
        at = &(*at)[key];
        if (dot == std::string::npos) return at;
        s = dot + 1;
    }
}

}  // namespace

lang::Analysis analyseStrategy(std::string_view source) {
    lang::Analysis a = lang::analyse(source);
    if (!a.check.ok) {
        auto errors = a.check.errors();
        std::string message = errors.empty() ? "The script has errors." : errors.front().message;
        throw SignalsError("SCRIPT_ERROR", message, scriptErrorDetails(a));
    }
    if (a.check.kind && *a.check.kind == core::ScriptKind::scan)
        throw SignalsError("SCRIPT_ERROR", "A scan makes no signals: signals are worked out for a strategy.");
    return a;
}

core::Json scriptErrorDetails(const lang::Analysis& analysis) {
    core::Json list = core::Json::array();
    for (const auto& d : analysis.check.errors()) list.push_back(d.toJson());
    return core::Json{{"diagnostics", list}};
}

core::Json describeStrategy(const lang::Analysis& a, const lang::Plan& plan, const std::vector<std::string>& exchanges) {
    const lang::StrategySettings& st = plan.settings();
    core::Json j = core::Json::object();
    j["name"] = a.check.strategy ? core::Json(*a.check.strategy) : core::Json(nullptr);
    j["kind"] = "strategy";
    j["language"] = 1;
    core::Markets m = a.check.markets ? *a.check.markets : core::Markets::exchange();
    core::Json markets = core::Json::array();
    if (m.contains(core::Markets::exchange())) markets.push_back("exchange");
    if (m.contains(core::Markets::crypto())) markets.push_back("crypto");
    if (m.contains(core::Markets::futures())) markets.push_back("futures");
    if (m.contains(core::Markets::forex())) markets.push_back("forex");
    j["markets"] = markets;
    j["exchanges"] = exchanges;
    j["sides"] = {{"long", st.longSide}, {"short", st.shortSide}};
    j["fill"] = st.fill;
    j["same_bar"] = st.sameBar;
    j["entry"] = {{"long", st.entryLong}, {"short", st.entryShort}};
    core::Json size = core::Json::object();
    size["rule"] = signalsSizeRule(st.size);
    size["amount"] = signalsSizeAmount(st.size, st.sizeAmount);
    int64_t maxPositions = st.maxPositions ? *st.maxPositions : 0;
    if (!st.maxPositions && st.size == lang::StrategySettings::Size::EqualWeight) maxPositions = 10;
    size["max_positions"] = maxPositions > 0 ? core::Json(maxPositions) : core::Json(nullptr);
    size["group"] = st.positionsGroup.empty() ? core::Json(nullptr) : core::Json(st.positionsGroup);
    size["max_per_group"] = st.maxPositionsPerGroup ? core::Json(*st.maxPositionsPerGroup) : core::Json(nullptr);
    j["size"] = size;
    if (st.maxPositionPct || st.maxPositionMoney) {
        core::Json mp = core::Json::object();
        mp["pct"] = st.maxPositionPct ? core::Json(signalsPpm(*st.maxPositionPct)) : core::Json(nullptr);
        mp["money"] = st.maxPositionMoney ? core::Json(int64_t(std::llround(*st.maxPositionMoney * 1e6))) : core::Json(nullptr);
        j["max_position"] = mp;
    } else {
        j["max_position"] = nullptr;
    }
    core::Json exits = core::Json::object();
    exits["flat_at_close"] = st.flatAtClose;
    exits["max_bars"] = st.maxBars ? core::Json(*st.maxBars) : core::Json(nullptr);
    exits["after"] = {{"both", st.exitAfter ? core::Json(*st.exitAfter) : core::Json(nullptr)},
                      {"long", st.exitAfterLong ? core::Json(*st.exitAfterLong) : core::Json(nullptr)},
                      {"short", st.exitAfterShort ? core::Json(*st.exitAfterShort) : core::Json(nullptr)}};
    exits["stop"] = signalsLevel(st.stop);
    exits["target"] = signalsLevel(st.target);
    core::Json trail = signalsLevel(st.trail);
    if (trail.is_object()) trail["of"] = st.trailOf;
    exits["trail"] = trail;
    j["exits"] = exits;
    if (st.rebalance) {
        core::Json r = core::Json::object();
        if (st.rebalance->every == "days") r["every"] = {{"days", st.rebalance->days}};
        else r["every"] = st.rebalance->every;
        r["band"] = st.rebalance->band ? core::Json(signalsPpm(*st.rebalance->band)) : core::Json(nullptr);
        r["keep"] = st.rebalance->keep ? core::Json(*st.rebalance->keep) : core::Json(nullptr);
        j["rebalance"] = r;
    } else {
        j["rebalance"] = nullptr;
    }
    j["adds"] = st.adds.empty() ? core::Json(nullptr) : core::Json{{"max", st.maxAdds}};
    core::Json scale = core::Json::array();
    for (const auto& so : st.scaleOuts) {
        core::Json s = {{"pct", signalsPpm(so.share)}};
        if (so.at) s["at"] = signalsPpm(*so.at);
        scale.push_back(s);
    }
    j["scale_out"] = scale;
    j["lookback"] = a.check.lookback ? core::Json(*a.check.lookback) : core::Json(st.lookback);
    core::Json params = core::Json::object();
    for (const auto& [name, value] : plan.params()) params[name] = signalsNumber(value);
    j["params"] = params;

    // Settings set by exactly one param, so that new param values can be written into them.
    core::Json bound = core::Json::object();
    auto bind = [&](const std::string& path, int expr, bool percent) {
        bool pct = false;
        const lang::ParamDecl* d = signalsBoundParam(a, expr, &pct);
        if (!d || pct != percent || !signalsAt(j, path)) return;
        bound[path] = {{"param", d->name}, {"scale", percent ? 10000 : 1}};
    };
    using K = lang::StrategySettings::Level::Kind;
    for (const auto& s : a.script.stmts) {
        switch (s.kind) {
        case lang::SK::MaxBars: bind("exits.max_bars", s.expr, false); break;
        case lang::SK::Stop:
            if (st.stop.kind == K::Percent) bind("exits.stop.pct", s.expr, true);
            break;
        case lang::SK::Target:
            if (st.target.kind == K::Percent) bind("exits.target.pct", s.expr, true);
            break;
        case lang::SK::Trail:
            if (st.trail.kind == K::Percent) bind("exits.trail.pct", s.expr, true);
            break;
        case lang::SK::MaxPositions: bind("size.max_positions", s.expr, false); break;
        case lang::SK::Size:
            if (s.maxPositions >= 0) bind("size.max_positions", s.maxPositions, false);
            break;
        case lang::SK::MaxAdds:
            if (!st.adds.empty()) bind("adds.max", s.expr, false);
            break;
        default: break;
        }
    }
    j["bound"] = bound;
    std::set<std::string> whole;
    for (const auto& d : a.params)
        if (d.whole) whole.insert(d.name);
    j["whole_params"] = std::vector<std::string>(whole.begin(), whole.end());
    // The params as the script declares them, so that a study of the folder knows their ranges.
    core::Json declared = core::Json::array();
    for (const auto& d : a.check.params.value_or(std::vector<core::ParamInfo>{})) {
        core::Json p = {{"name", d.name}, {"default", d.defaultValue}, {"lo", d.lo}, {"hi", d.hi}, {"step", d.step}};
        if (d.whole) p["whole"] = *d.whole;
        declared.push_back(std::move(p));
    }
    j["declared"] = declared;
    return j;
}

core::Json configWithParams(const core::Json& config, const std::map<std::string, double>& params) {
    if (!config.is_object() || !config.contains("strategy") || !config["strategy"].is_object())
        throw SignalsError("BAD_REQUEST", "The signals configuration must be an object with a \"strategy\" object.");
    core::Json out = config;
    core::Json& strategy = out["strategy"];
    if (!strategy.contains("params") || !strategy["params"].is_object()) strategy["params"] = core::Json::object();
    // Whole params take their values rounded half away from zero, as a run of the script would.
    std::set<std::string> whole;
    if (strategy.contains("whole_params") && strategy["whole_params"].is_array())
        for (const auto& w : strategy["whole_params"])
            if (w.is_string()) whole.insert(w.get<std::string>());
    std::map<std::string, double> values;
    for (const auto& [name, value] : params) {
        if (!std::isfinite(value))
            throw SignalsError("BAD_REQUEST", "The parameter " + name + " has no finite value.");
        values[name] = whole.count(name) ? double(std::llround(value)) : value;
        strategy["params"][name] = signalsNumber(values[name]);
    }
    if (!strategy.contains("bound") || !strategy["bound"].is_object()) return out;
    for (const auto& [path, b] : strategy["bound"].items()) {
        if (!b.is_object() || !b.contains("param") || !b["param"].is_string()) continue;
        auto it = values.find(b["param"].get<std::string>());
        if (it == values.end()) continue;
        double scale = b.contains("scale") && b["scale"].is_number() ? b["scale"].get<double>() : 1.0;
        core::Json* at = signalsAt(strategy, path);
        if (!at) continue;
        *at = int64_t(std::llround(it->second * scale));
    }
    return out;
}

SignalsOutput computeSignals(const data::OpenStore& open, std::string_view source,
                             const std::map<std::string, double>& params, const std::function<bool()>& cancelled) {
    lang::Analysis a = analyseStrategy(source);
    lang::Plan plan = [&] {
        try {
            return lang::Plan::compile(a, params);
        } catch (const lang::PlanError& e) {
            throw SignalsError("SCRIPT_ERROR", e.what());
        }
    }();
    const lang::StrategySettings& st = plan.settings();
    const auto& outs = plan.outputs();

    std::vector<int> filters, enterLong, enterShort, exitLong, exitShort;
    int rank = -1;
    for (size_t o = 0; o < outs.size(); ++o) {
        const lang::PlanOutput& po = outs[o];
        auto needsColumn = [&](const char* what) {
            if (po.program >= 0)
                throw SignalsError("SIGNALS_ERROR", "The " + std::string(what) + " on " + signalsStatementText(po) +
                                                        " reads bars_held, which only a held position has, so it can't "
                                                        "be written as signals.");
        };
        switch (po.role) {
        case Role::Filter: filters.push_back(int(o)); break;
        case Role::EnterLong: needsColumn("entry"); enterLong.push_back(int(o)); break;
        case Role::EnterShort: needsColumn("entry"); enterShort.push_back(int(o)); break;
        case Role::Exit: needsColumn("exit"); exitLong.push_back(int(o)); exitShort.push_back(int(o)); break;
        case Role::ExitLong: needsColumn("exit"); exitLong.push_back(int(o)); break;
        case Role::ExitShort: needsColumn("exit"); exitShort.push_back(int(o)); break;
        case Role::Rank: if (rank < 0) rank = int(o); break;
        case Role::AddCondition:
        case Role::ScaleOutCondition:
            // Their sizes and steps have no place in a signals folder: a run of the folder would
            // silently trade without them.
            throw SignalsError("SIGNALS_ERROR", "The " + std::string(po.role == Role::AddCondition ? "add" : "scale-out") +
                                                    " condition on " + signalsStatementText(po) +
                                                    " can't be written as signals; run the script itself instead.");
        default: break;
        }
    }
    using K = lang::StrategySettings::Level::Kind;
    auto levelOutput = [&](const lang::StrategySettings::Level& l, const char* what) {
        if ((l.kind != K::Distance && l.kind != K::At) || l.output < 0) return -1;
        if (outs[size_t(l.output)].program >= 0)
            throw SignalsError("SIGNALS_ERROR", "The " + std::string(what) + " on " + signalsStatementText(outs[size_t(l.output)]) +
                                                    " reads bars_held, which only a held position has, so it can't be "
                                                    "written as signals.");
        return l.output;
    };
    int stop = levelOutput(st.stop, "stop"), target = levelOutput(st.target, "target"), trail = levelOutput(st.trail, "trail");
    int priceLong = st.entryLong != "market" ? st.entryLongPrice : -1;
    int priceShort = st.entryShort != "market" ? st.entryShortPrice : -1;
    int risk = st.riskDistance;

    if (cancelled && cancelled()) throw SignalsError("CANCELLED", "The request was cancelled.");
    StoreInputs in = StoreInputs::build(open, a);
    lang::Evaluation ev = plan.evaluate(in.plan());
    if (cancelled && cancelled()) throw SignalsError("CANCELLED", "The request was cancelled.");

    auto columnsOf = [&](int price) {
        std::vector<std::string> c;
        if (rank >= 0) c.push_back("score");
        if (price >= 0) c.push_back("price");
        if (risk >= 0) c.push_back("risk");
        return c;
    };
    std::vector<std::string> levelCols;
    if (stop >= 0) levelCols.push_back("stop");
    if (target >= 0) levelCols.push_back("target");
    if (trail >= 0) levelCols.push_back("trail");

    SignalsOutput out;
    SignalsFolder& f = out.folder;
    f.add(SignalKind::entriesLong, columnsOf(priceLong));
    f.add(SignalKind::entriesShort, columnsOf(priceShort));
    f.add(SignalKind::exitsLong, {});
    f.add(SignalKind::exitsShort, {});
    if (!levelCols.empty()) f.add(SignalKind::levels, levelCols);
    f.add(SignalKind::universe, {"passes"});
    auto fileOf = [&](SignalKind k) {
        for (auto& x : f.files)
            if (x.kind == k) return &x.rows;
        return static_cast<std::vector<SignalRow>*>(nullptr);
    };
    std::vector<SignalRow>* rowsEL = fileOf(SignalKind::entriesLong);
    std::vector<SignalRow>* rowsES = fileOf(SignalKind::entriesShort);
    std::vector<SignalRow>* rowsXL = fileOf(SignalKind::exitsLong);
    std::vector<SignalRow>* rowsXS = fileOf(SignalKind::exitsShort);
    std::vector<SignalRow>* rowsLv = fileOf(SignalKind::levels);
    std::vector<SignalRow>* rowsU = fileOf(SignalKind::universe);

    const data::Store& store = *open.store();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto keyOf = [&](size_t s, size_t t) { return signalsKey(in.bars(s).day[t], in.intraday() ? in.minute(s, t) : -1); };

    // Rows are made in file order: moment by moment, and within a moment by security id, each
    // security's bars followed with a cursor.
    std::vector<size_t> order(in.size());
    for (size_t s = 0; s < order.size(); ++s) order[s] = s;
    std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return in.id(x) < in.id(y); });
    std::vector<int64_t> keys;
    size_t members = 0;
    for (size_t s = 0; s < in.size(); ++s) {
        for (size_t t = 0; t < in.bars(s).size(); ++t) keys.push_back(keyOf(s, t));
        for (uint8_t m : in.member(s)) members += m;
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    rowsU->reserve(members);
    std::vector<size_t> cursor(in.size(), 0);
    std::vector<uint8_t> everMember(in.size(), 0);

    for (size_t k = 0; k < keys.size(); ++k) {
        if ((k & 255) == 0 && cancelled && cancelled()) throw SignalsError("CANCELLED", "The request was cancelled.");
        const int64_t key = keys[k];
        const core::Moment date = signalsMoment(key);
        for (size_t s : order) {
            const size_t t = cursor[s];
            if (t >= in.bars(s).size() || keyOf(s, t) != key) continue;
            cursor[s] = t + 1;
            const auto& member = in.member(s);
            const int64_t id = in.id(s);
            auto value = [&](int o) {
                if (o < 0) return nan;
                const auto& col = ev.column(o, s);
                return t < col.size() ? col[t] : nan;
            };
            auto anyTrue = [&](const std::vector<int>& list) {
                for (int o : list)
                    if (signalsTrue(value(o))) return true;
                return false;
            };
            bool isMember = !member.empty() && member[t];
            bool passes = true;
            for (int fo : filters) passes = passes && signalsTrue(value(fo));
            if (isMember) {
                everMember[s] = 1;
                rowsU->push_back({date, id, {passes ? 1.0 : 0.0}});
            }
            auto entry = [&](const std::vector<int>& list, int price, double sign, std::vector<SignalRow>* rows) {
                if (!isMember || !passes || !anyTrue(list)) return;
                std::vector<std::optional<double>> vals;
                if (rank >= 0) {
                    double r = value(rank);
                    if (!std::isfinite(r)) return;  // a signal needs a known score to be ranked
                    vals.push_back(sign * r + 0.0);
                }
                if (price >= 0) {
                    double p = value(price);
                    if (!std::isfinite(p)) return;  // no order can be placed without its price
                    vals.push_back(p);
                }
                if (risk >= 0) {
                    double r = value(risk);
                    if (!std::isfinite(r)) return;
                    vals.push_back(r);
                }
                rows->push_back({date, id, std::move(vals)});
            };
            entry(enterLong, priceLong, 1.0, rowsEL);
            entry(enterShort, priceShort, -1.0, rowsES);
            if (anyTrue(exitLong)) rowsXL->push_back({date, id, {}});
            if (anyTrue(exitShort)) rowsXS->push_back({date, id, {}});
            if (rowsLv) {
                std::vector<std::optional<double>> vals;
                bool any = false;
                for (int o : {stop, target, trail}) {
                    if (o < 0) continue;
                    double v = value(o);
                    any = any || std::isfinite(v);
                    vals.push_back(std::isfinite(v) ? std::optional<double>(v) : std::nullopt);
                }
                if (any) rowsLv->push_back({date, id, std::move(vals)});
            }
        }
    }
    std::set<std::string> exchanges;
    for (size_t s = 0; s < in.size(); ++s)
        if (everMember[s]) exchanges.insert(store.security(in.storeIndex(s)).exchange);

    out.strategy = describeStrategy(a, plan, std::vector<std::string>(exchanges.begin(), exchanges.end()));
    f.config = core::Json{{"strategy", out.strategy}, {"run", core::Json::object()}};
    out.counts.entriesLong = int64_t(f.file(SignalKind::entriesLong)->rows.size());
    out.counts.entriesShort = int64_t(f.file(SignalKind::entriesShort)->rows.size());
    out.counts.exitsLong = int64_t(f.file(SignalKind::exitsLong)->rows.size());
    out.counts.exitsShort = int64_t(f.file(SignalKind::exitsShort)->rows.size());
    for (const auto& c : f.file(SignalKind::entriesLong)->columns) out.counts.aux.push_back(c);
    for (const auto& c : f.file(SignalKind::entriesShort)->columns)
        if (std::find(out.counts.aux.begin(), out.counts.aux.end(), c) == out.counts.aux.end()) out.counts.aux.push_back(c);
    for (const auto& d : a.check.diagnostics)
        if (d.severity == core::Severity::warning) out.warnings.push_back(d);
    return out;
}

core::SignalsResult writeSignals(const data::OpenStore& open, const core::SignalsParams& params,
                                 const std::function<bool()>& cancelled,
                                 const std::function<void(core::RunPhase)>& progress) {
    const std::filesystem::path out(params.outDir);
    std::error_code ec;
    if (std::filesystem::exists(out, ec) && (!std::filesystem::is_directory(out, ec) || !std::filesystem::is_empty(out, ec)))
        throw SignalsError("BAD_REQUEST", "The signals folder " + params.outDir + " already exists and isn't empty; choose a new folder.");
    if (progress) progress(core::RunPhase::evaluate);
    SignalsOutput o = computeSignals(open, params.source, params.params, cancelled);
    if (cancelled && cancelled()) throw SignalsError("CANCELLED", "The request was cancelled.");
    if (progress) progress(core::RunPhase::write);
    o.folder.write(out);
    core::SignalsResult r;
    r.outDir = params.outDir;
    r.counts = o.counts;
    r.strategy = core::JSONValue(o.strategy);
    r.scriptWarnings = o.warnings;
    return r;
}

}  // namespace qm::engine::sim
