/*
 * Translates between a portfolio and the flat names a search varies, where 1.fast is the param
 * fast of strategy 1. portfolioDeclared builds these names; portfolioOfTrial reads them back
 * through portfolioSplitName and lays the values over a copy of the portfolio, which
 * portfolioWeights reuses. The remaining functions write the portfolio's records and fold its
 * simulated sleeves into one result.
 */
#include "engine/study/StudyPortfolio.h"

#include <charconv>
#include <cmath>
#include <set>

#include "core/io/Files.h"
#include "core/records/PortfolioSpec.h"
#include "engine/sim/PortfolioAssembly.h"
#include "engine/data/DataTypes.h"

namespace qm::engine::study {

std::optional<std::pair<int64_t, std::string>> portfolioSplitName(const std::string& name) {
    const auto dot = name.find('.');
    // The first dot splits the name, so later ones stay with the param: 2.a.b gives 2 and a.b. A
    // name that starts with a dot has no index.
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    int64_t i = 0;
    const char* first = name.data();
    // from_chars doesn't accept a leading plus, so it is skipped by hand and +1.fast reads as
    // strategy 1.
    if (*first == '+') ++first;
    const auto r = std::from_chars(first, name.data() + dot, i);
    // The number has to fill the whole part before the dot: 1x.fast is refused, and so is an index
    // too large for 64 bits.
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
            // Renamed only after the lookup above, since the strategy's own params are keyed by
            // the plain name.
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
        // A negative index such as -1.fast does parse, so both ends are checked before it is used
        // as a subscript.
        if (!split || split->first < 0 || split->first >= n) continue;
        auto& s = out.strategies[static_cast<size_t>(split->first)];
        // One percent is 10,000 parts per million, so a weight of 12.5 is stored as 125000.
        if (split->second == "weight") s.weight = static_cast<int64_t>(std::llround(value * 10000.0));
        else s.params[split->second] = value;
    }
    return out;
}

std::vector<int64_t> portfolioWeights(const core::PortfolioRun& portfolio, const std::map<std::string, double>& values) {
    std::vector<int64_t> w;
    // Binding the loop to the member keeps the temporary portfolio alive until the loop ends.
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

void portfolioWriteScripts(const std::filesystem::path& out, const core::PortfolioRun& portfolio, std::vector<std::string>* files,
                           core::PendingSyncs* later) {
    // The folder has to exist before the first script is written into it.
    std::filesystem::create_directories(out / "scripts");
    core::PortfolioSpec spec;
    spec.mode = portfolio.mode;
    spec.rebalance = portfolio.rebalance;
    for (size_t i = 0; i < portfolio.strategies.size(); ++i) {
        const std::string name = "scripts/" + std::to_string(i) + ".qlm";
        core::writeFileAtomically(out / name, portfolio.strategies[i].source, later);
        if (files) files->push_back(name);
        core::PortfolioSpec::Strategy s;
        // The spec points to the script by its path relative to the study folder, not by its text.
        s.script = name;
        s.params = portfolio.strategies[i].params;
        s.weight = portfolio.strategies[i].weight;
        s.name = portfolio.strategies[i].name;
        spec.strategies.push_back(std::move(s));
    }
    // Written after the loop, when the spec lists all the strategies and their scripts have been
    // handed to the writer.
    core::writeFileAtomically(out / "portfolio.json", spec.encoded(), later);
    if (files) files->push_back("portfolio.json");
}

sim::SimResult portfolioWhole(const sim::PortfolioSimResult& sleeves, int64_t initialCash) {
    const auto& res = sleeves.strategies;
    const size_t n = res.size();
    sim::SimResult out;
    // The account as the run folder keeps it: the sleeves' rows summed, or the shared account's.
    sim::PortfolioAssembly whole = sim::assemblePortfolio(sleeves);
    out.daily = std::move(whole.daily);
    out.flows = std::move(whole.flows);
    out.trades = std::move(whole.trades);
    for (size_t i = 0; i < n; ++i) {
        out.tradedValue += res[i].tradedValue;
        // Traded values add up, while the periods per year are the highest of the sleeves.
        out.periodsPerYear = std::max(out.periodsPerYear, res[i].periodsPerYear);
    }
    out.status = sleeves.status;
    // The starting cash is the divisor below, so an absent or zero one leaves the result without a
    // benchmark.
    if (n > 0 && res[0].benchmark && !sleeves.startCash.empty() && sleeves.startCash[0] > 0) {
        out.benchmark = res[0].benchmark;
        const int64_t den = sleeves.startCash[0];
        // A first sleeve that starts with 25,000 of 100,000 has its benchmark scaled by four, so
        // 26,000 becomes 104,000.
        for (auto& p : *out.benchmark) p.equity.micros = sim::portfolioScale(p.equity.micros, initialCash, den);
    }
    return out;
}

}  // namespace qm::engine::study
