#include "engine/study/StudyPortfolio.h"

#include <charconv>
#include <cmath>
#include <set>

#include "core/io/Files.h"
#include "core/records/PortfolioSpec.h"
#include "engine/data/DataTypes.h"

namespace qm::engine::study {

std::optional<std::pair<int64_t, std::string>> portfolioSplitName(const std::string& name) {
    const auto dot = name.find('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    int64_t i = 0;
    const char* first = name.data();
    if (*first == '+') ++first;
    const auto r = std::from_chars(first, name.data() + dot, i);
    if (r.ec != std::errc() || r.ptr != name.data() + dot || first == name.data() + dot) return std::nullopt;
    return std::make_pair(i, name.substr(dot + 1));
}

std::vector<core::ParamInfo> portfolioDeclared(const core::PortfolioRun& portfolio,
                                               const std::vector<std::vector<core::ParamInfo>>& declared) {
    std::vector<core::ParamInfo> out;
    for (size_t i = 0; i < declared.size() && i < portfolio.strategies.size(); ++i)
        for (core::ParamInfo p : declared[i]) {
            if (auto v = portfolio.strategies[i].params.find(p.name); v != portfolio.strategies[i].params.end())
                p.defaultValue = v->second;
            p.name = std::to_string(i) + "." + p.name;
            out.push_back(std::move(p));
        }
    return out;
}

core::PortfolioRun portfolioOfTrial(const core::PortfolioRun& portfolio, const std::map<std::string, double>& values) {
    core::PortfolioRun out = portfolio;
    const auto n = static_cast<int64_t>(out.strategies.size());
    for (const auto& [name, value] : values) {
        const auto split = portfolioSplitName(name);
        if (!split || split->first < 0 || split->first >= n) continue;
        auto& s = out.strategies[static_cast<size_t>(split->first)];
        if (split->second == "weight") s.weight = static_cast<int64_t>(std::llround(value * 10000.0));
        else s.params[split->second] = value;
    }
    return out;
}

std::vector<int64_t> portfolioWeights(const core::PortfolioRun& portfolio, const std::map<std::string, double>& values) {
    std::vector<int64_t> w;
    for (const auto& s : portfolioOfTrial(portfolio, values).strategies) w.push_back(s.weight);
    return w;
}

core::Json portfolioStudySpec(const core::PortfolioRun& portfolio) {
    core::Json j = core::Json::object();
    j["mode"] = core::toJson(portfolio.mode);
    core::Json list = core::Json::array();
    for (const auto& s : portfolio.strategies) {
        core::Json one = core::Json::object();
        if (s.name) one["name"] = *s.name;
        one["weight"] = s.weight;
        list.push_back(std::move(one));
    }
    j["strategies"] = std::move(list);
    if (portfolio.rebalance) j["rebalance"] = portfolio.rebalance->toJson();
    return j;
}

void portfolioWriteScripts(const std::filesystem::path& out, const core::PortfolioRun& portfolio, std::vector<std::string>* files) {
    std::filesystem::create_directories(out / "scripts");
    core::PortfolioSpec spec;
    spec.mode = portfolio.mode;
    spec.rebalance = portfolio.rebalance;
    for (size_t i = 0; i < portfolio.strategies.size(); ++i) {
        const std::string name = "scripts/" + std::to_string(i) + ".qlm";
        core::writeFileAtomically(out / name, portfolio.strategies[i].source);
        if (files) files->push_back(name);
        core::PortfolioSpec::Strategy s;
        s.script = name;
        s.params = portfolio.strategies[i].params;
        s.weight = portfolio.strategies[i].weight;
        s.name = portfolio.strategies[i].name;
        spec.strategies.push_back(std::move(s));
    }
    core::writeFileAtomically(out / "portfolio.json", spec.encoded());
    if (files) files->push_back("portfolio.json");
}

sim::SimResult portfolioWhole(const sim::PortfolioSimResult& sleeves, int64_t initialCash) {
    const auto& res = sleeves.strategies;
    const size_t n = res.size();
    sim::SimResult out;
    std::set<data::DayNumber> all;
    for (const auto& r : res)
        for (const auto& row : r.daily) all.insert(data::dayNumber(row.day));
    std::vector<size_t> cursor(n, 0);
    std::vector<int64_t> last(n, -1);
    for (data::DayNumber d : all) {
        core::DailyRow row;
        row.day = data::dayOf(d);
        row.cash.micros = row.equity.micros = row.buyingPower.micros = sleeves.idle;
        int64_t flow = 0;
        for (size_t i = 0; i < n; ++i) {
            const auto& daily = res[i].daily;
            while (cursor[i] < daily.size() && data::dayNumber(daily[cursor[i]].day) <= d) {
                if (data::dayNumber(daily[cursor[i]].day) == d && cursor[i] < res[i].flows.size()) flow += res[i].flows[cursor[i]].micros;
                last[i] = static_cast<int64_t>(cursor[i]);
                ++cursor[i];
            }
            if (last[i] < 0) {
                const int64_t start = i < sleeves.startCash.size() ? sleeves.startCash[i] : 0;
                row.cash.micros += start;
                row.equity.micros += start;
                row.buyingPower.micros += start;
                continue;
            }
            const auto& s = daily[static_cast<size_t>(last[i])];
            row.cash.micros += s.cash.micros;
            row.shortProceeds.micros += s.shortProceeds.micros;
            row.longValue.micros += s.longValue.micros;
            row.shortValue.micros += s.shortValue.micros;
            row.equity.micros += s.equity.micros;
            row.maintenance.micros += s.maintenance.micros;
            row.buyingPower.micros += s.buyingPower.micros;
            row.longs += s.longs;
            row.shorts += s.shorts;
        }
        out.daily.push_back(row);
        out.flows.push_back(core::Money{flow});
    }
    bool allWiped = n > 0;
    for (size_t i = 0; i < n; ++i) {
        for (core::TradeRow t : res[i].trades) {
            t.strategy = static_cast<int64_t>(i);
            out.trades.push_back(std::move(t));
        }
        out.tradedValue += res[i].tradedValue;
        out.periodsPerYear = std::max(out.periodsPerYear, res[i].periodsPerYear);
        if (res[i].status.type != core::RunStatus::Kind::wipedOut) allWiped = false;
        else if (!out.status.date || (res[i].status.date && *out.status.date < *res[i].status.date)) out.status.date = res[i].status.date;
    }
    std::stable_sort(out.trades.begin(), out.trades.end(),
                     [](const core::TradeRow& a, const core::TradeRow& b) { return a.entry < b.entry; });
    if (allWiped) out.status.type = core::RunStatus::Kind::wipedOut;
    else out.status.date.reset();
    if (n > 0 && res[0].benchmark && !sleeves.startCash.empty() && sleeves.startCash[0] > 0) {
        out.benchmark = res[0].benchmark;
        const int64_t den = sleeves.startCash[0];
        for (auto& p : *out.benchmark) {
            const __int128 num = static_cast<__int128>(p.equity.micros) * initialCash;
            __int128 q = num / den;
            if (num % den != 0 && num < 0) --q;  // toward minus infinity, as the portfolio run scales it
            p.equity.micros = static_cast<int64_t>(q);
        }
    }
    return out;
}

}  // namespace qm::engine::study
