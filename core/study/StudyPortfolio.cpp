/*
 * Reads and writes a portfolio's JSON and maps the flat axis names of a search back to strategies.
 * The static split() takes one axis name apart; label() and the map-taking split() build on it and
 * deal with the index it leaves unchecked, while weights() looks its keys up directly. Strategies
 * are matched by position, so the order of the list has to stay as read.
 */
#include "core/study/StudyPortfolio.h"

#include <cmath>

#include "core/study/StudyFiles.h"

namespace qm::core {

StudyPortfolio::Strategy StudyPortfolio::Strategy::fromJson(const JsonIn& in) {
    auto o = in.object();
    Strategy s;
    s.name = o.optional<std::string>("name");
    s.weight = o.required<int64_t>("weight");
    return s;
}

Json StudyPortfolio::Strategy::toJson() const {
    Json j = Json::object();
    putOptional(j, "name", name);
    j["weight"] = weight;
    return j;
}

StudyPortfolio StudyPortfolio::fromJson(const JsonIn& in) {
    auto o = in.object();
    StudyPortfolio p;
    p.mode = o.required<PortfolioMode>("mode");
    p.strategies = o.required<std::vector<Strategy>>("strategies");
    p.rebalance = o.optional<PortfolioRebalance>("rebalance");
    return p;
}

Json StudyPortfolio::toJson() const {
    Json j = Json::object();
    j["mode"] = core::toJson(mode);
    j["strategies"] = core::toJson(strategies);
    putOptional(j, "rebalance", rebalance);
    return j;
}

std::string StudyPortfolio::name(int64_t index) const {
    // A valid index may still have no name: index 2 without one gives "strategy 3".
    if (index >= 0 && index < int64_t(strategies.size()) && strategies[size_t(index)].name)
        return *strategies[size_t(index)].name;
    return "strategy " + std::to_string(index + 1);
}

std::string StudyPortfolio::label(std::string_view axis) const {
    auto parts = split(axis);
    if (!parts) return std::string(axis);
    return name(parts->strategy) + " \u00B7 " + parts->param;
}

std::optional<StudyPortfolio::AxisName> StudyPortfolio::split(std::string_view axis) {
    // Only the first full stop splits, so "1.fast.x" gives strategy 1 and param "fast.x".
    const size_t dot = axis.find('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    auto index = StudyFiles::integer(axis.substr(0, dot));
    if (!index) return std::nullopt;
    return AxisName{*index, std::string(axis.substr(dot + 1))};
}

std::vector<std::map<std::string, double>> StudyPortfolio::split(const std::map<std::string, double>& values) const {
    // Sized up front so that a strategy without searched parameters still gets its own empty map.
    std::vector<std::map<std::string, double>> out(strategies.size());
    for (const auto& [key, value] : values) {
        auto parts = split(key);
        // The range has to be checked before the index is cast to size_t below; weights are left
        // to weights().
        if (!parts || parts->strategy < 0 || parts->strategy >= int64_t(strategies.size()) || parts->param == "weight") continue;
        out[size_t(parts->strategy)][parts->param] = value;
    }
    return out;
}

std::vector<int64_t> StudyPortfolio::weights(const std::map<std::string, double>& values) const {
    std::vector<int64_t> out;
    out.reserve(strategies.size());
    for (size_t i = 0; i < strategies.size(); ++i) {
        auto it = values.find(std::to_string(i) + ".weight");
        if (it == values.end()) {
            out.push_back(strategies[i].weight);
            continue;
        }
        // A weight that can't be held in parts per million keeps the strategy's own.
        out.push_back(partsPerMillion(it->second).value_or(strategies[i].weight));
    }
    return out;
}

std::optional<int64_t> StudyPortfolio::partsPerMillion(double percent) {
    // One percent is 10,000 parts per million, so 12.5 becomes 125000.
    const double ppm = std::round(percent * 10000.0);
    // The bound lies just under 2^63, about 9.223e18, so the cast below can't overflow. Negative
    // values within it pass.
    if (!std::isfinite(ppm) || !(std::fabs(ppm) < 9.2e18)) return std::nullopt;
    return int64_t(ppm);
}

std::vector<std::string> StudyPortfolio::scriptNames(const std::optional<StudyPortfolio>& portfolio) {
    std::vector<std::string> names;
    if (!portfolio) {
        names.push_back("script.qlm");
    } else {
        // Files are numbered from 0, so two strategies give scripts/0.qlm and scripts/1.qlm,
        // unlike the fallback in name(), which counts from 1.
        for (size_t i = 0; i < portfolio->strategies.size(); ++i) names.push_back("scripts/" + std::to_string(i) + ".qlm");
    }
    return names;
}

std::vector<std::string> StudyPortfolio::scripts(const std::filesystem::path& folder, const std::optional<StudyPortfolio>& portfolio) {
    const std::vector<std::string> names = scriptNames(portfolio);
    std::vector<std::string> texts;
    texts.reserve(names.size());
    for (const auto& n : names) texts.push_back(StudyFiles::text(folder, n));
    return texts;
}

}  // namespace qm::core
