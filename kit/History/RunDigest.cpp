/*
 * Gathers what a run folder says about its run into one digest, and words parts of it for display.
 * Reading starts with the manifest and the size check, then takes the metrics, parameters,
 * configuration and finally the benchmark's ticker, which depends on the earlier steps. An absent
 * optional file leaves its fields unset, while one that is present but fails to read, match or
 * decode makes the whole read throw. The text methods work on the filled digest alone and touch no
 * files.
 */
#include "kit/Design/Format.h"
#include "kit/History/RunDigest.h"

#include <QPromise>
#include <QtConcurrent/QtConcurrent>
#include <cmath>
#include <cstdio>

#include "core/csv/RunFileError.h"
#include "core/io/Files.h"
#include "core/json/JsonError.h"
#include "core/run/SecurityInfo.h"
#include "kit/Design/IcuText.h"
#include "kit/History/RunFolderCheck.h"
#include "kit/Model/RegularFile.h"

namespace qm::kit {

namespace fs = std::filesystem;

namespace {

// The link itself is looked at, not its target, so a dangling link counts as present and goes on
// to the read instead of passing for an absent file.
bool digestFileExists(const fs::path& folder, const char* name) {
    std::error_code ec;
    return fs::symlink_status(folder / name, ec).type() != fs::file_type::not_found && !ec;
}

// The file read whole, its bytes held to their stamp in the manifest, then decoded.
template <class T>
T digestReadJson(const fs::path& folder, const char* name, const core::RunManifest& manifest) {
    std::string bytes;
    try {
        bytes = RegularFile::read(folder / name);
    } catch (const std::system_error& e) {
        throw core::RunFileError(name, 0, e.code().message());
    }
    // Checked before decoding, so altered bytes are reported as such and not as a JSON error. It
    // stands outside both try blocks, so its own exception passes through unchanged.
    RunFolderCheck::checkBytes(folder, name, manifest, bytes);
    try {
        return core::readJson<T>(bytes);
    } catch (const std::exception& e) {
        throw core::RunFileError(name, 0, core::describe(e));
    }
}

// One entry of "symbols.json" as far as the digest needs it.
struct DigestSymbolTickers {
    int64_t id = 0;
    std::vector<core::SecurityInfo::TickerSpan> tickers;
    static DigestSymbolTickers fromJson(const core::JsonIn& in) {
        auto o = in.object();
        return {o.required<int64_t>("id"), o.required<std::vector<core::SecurityInfo::TickerSpan>>("tickers")};
    }
};

}  // namespace

// Each early return hands back the digest as filled so far; a missing configuration, for instance,
// still leaves metrics and parameters usable.
RunDigest RunDigest::read(const fs::path& folder) {
    RunDigest d;
    d.url = folder;
    d.manifest = RunFolderCheck::readManifest(folder);
    // A file cut short, grown or gone since the run marks the whole run as damaged, before any
    // figure of it is taken.
    RunFolderCheck::checkSizes(folder, d.manifest);
    const core::RunManifest& m = d.manifest;
    if (digestFileExists(folder, "summary.json")) d.metrics = digestReadJson<core::Metrics>(folder, "summary.json", m);
    if (digestFileExists(folder, "params.json")) d.params = digestReadJson<std::map<std::string, double>>(folder, "params.json", m);
    if (!digestFileExists(folder, "config.json")) return d;
    const core::Json config = digestReadJson<core::Json>(folder, "config.json", m);
    if (!config.is_object()) return d;
    if (auto run = config.find("run"); run != config.end() && run->is_object()) {
        std::map<std::string, core::JSONValue> settings;
        for (const auto& [k, v] : run->items()) settings.emplace(k, core::JSONValue(v));
        d.settings = std::move(settings);
    }
    if (auto p = config.find("portfolio"); p != config.end() && p->is_object()) {
        auto mode = p->find("mode");
        auto strategies = p->find("strategies");
        if (mode != p->end() && mode->is_string() && strategies != p->end() && strategies->is_array()) {
            // An unknown mode leaves the portfolio unset. This m hides the manifest of the same
            // name only within the if.
            if (auto m = core::enumFromText<core::PortfolioMode>(mode->get<std::string>()))
                d.portfolio = Shape{*m, int64_t(strategies->size())};
        }
    }
    if (!d.settings) return d;
    auto b = d.settings->find("benchmark");
    if (b == d.settings->end() || !b->second.json().is_number()) return d;
    // Truncated toward zero; a number no id can hold leaves the run without a benchmark.
    const core::Json& number = b->second.json();
    // Unsigned is tested first because is_number_integer() also holds for unsigned values, and one
    // above INT64_MAX would then turn into a wrong id.
    if (number.is_number_unsigned()) {
        if (number.get<uint64_t>() <= uint64_t(INT64_MAX)) d.benchmark = core::SecurityID{int64_t(number.get<uint64_t>())};
    } else if (number.is_number_integer()) {
        d.benchmark = core::SecurityID{number.get<int64_t>()};
    } else {
        const double raw = number.get<double>();
        // The bound lies just under 2^63, about 9.223e18, so the cast stays within int64_t. 12.9
        // gives id 12, and -3.7 gives -3.
        if (std::isfinite(raw) && std::fabs(raw) < 9.2e18) d.benchmark = core::SecurityID{int64_t(std::trunc(raw))};
    }
    if (!d.benchmark || !digestFileExists(folder, "symbols.json")) return d;
    const auto symbols = digestReadJson<std::vector<DigestSymbolTickers>>(folder, "symbols.json", m);
    for (const auto& s : symbols) {
        if (s.id != d.benchmark->rawValue) continue;
        // An entry without tickers ends the search with the ticker unset, so benchmarkLabel()
        // falls back to the id.
        if (s.tickers.empty()) break;
        if (d.metrics) {
            // Searched from the back, so when several spans hold the run's last day the one listed
            // last wins.
            for (auto it = s.tickers.rbegin(); it != s.tickers.rend(); ++it)
                if (it->contains(d.metrics->lastDate)) {
                    d.benchmarkTicker = it->ticker;
                    return d;
                }
        }
        // Reached without metrics, or when no span holds the last day: the last listed ticker
        // stands in.
        d.benchmarkTicker = s.tickers.back().ticker;
        break;
    }
    return d;
}

QFuture<RunDigest> RunDigest::load(const fs::path& folder) {
    // The folder is captured by value, since the task may outlive the caller's reference. An
    // exception from read() is stored in the promise and surfaces when the future's result is
    // taken.
    return QtConcurrent::run([folder](QPromise<RunDigest>& promise) {
        try {
            promise.addResult(read(folder));
        } catch (...) {
            promise.setException(std::current_exception());
        }
    });
}

// US dollars stand in when the settings are missing, hold no currency text, or hold one that
// fromRaw() doesn't know.
core::Currency RunDigest::currency() const {
    if (settings) {
        auto it = settings->find("currency");
        if (it != settings->end() && it->second.json().is_string())
            if (auto c = core::Currency::fromRaw(it->second.json().get<std::string>())) return *c;
    }
    return core::Currency::usd();
}

// Without metrics the count is unknown, which is kept apart from zero trades.
std::optional<int64_t> RunDigest::trades() const {
    if (!metrics) return std::nullopt;
    return metrics->closedTrades + metrics->openTrades;
}

// A portfolio is described by its shape, such as "shared cash, 3 strategies", even when parameters
// were read too; absent parameters give an empty text.
std::string RunDigest::paramsText() const {
    if (portfolio)
        return std::string(portfolio->mode == core::PortfolioMode::shared ? "shared cash" : "fixed sleeves") + ", " +
               IcuText::counted(portfolio->strategies, "strategy", "strategies", QLocale());
    return paramsText(params.value_or(std::map<std::string, double>{}));
}

// The ticker when one was found, else the id, as in "#42".
std::optional<std::string> RunDigest::benchmarkLabel() const {
    if (benchmarkTicker) return benchmarkTicker;
    if (benchmark) return '#' + std::to_string(benchmark->rawValue);
    return std::nullopt;
}

std::string RunDigest::paramsText(const std::map<std::string, double>& params, const QLocale& locale) {
    std::string out;
    for (const auto& [name, v] : params) {  // std::map orders names by code point
        if (!out.empty()) out += ", ";
        out += name + " " + paramValue(v, locale);
    }
    return out;
}

// The threshold is half a unit of the sixth decimal: -0.0000004 becomes 0, while 0.000001 is
// passed on as it is.
std::string RunDigest::paramValue(double value, const QLocale& locale) {
    // What rounds to zero at six digits reads 0, never -0.
    if (std::fabs(value) < 5e-7) value = 0;
    return Format::paramValue(value, locale);
}

}  // namespace qm::kit
