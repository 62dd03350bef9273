/*
 * Turns a security id into a ticker and name, either from an engine reply already at hand or from
 * the symbols files of run folders. The file search can be slow, so recorded runs the same
 * recordedNow on a pool thread and hands back a future.
 */
#include "kit/Run/BenchmarkLookup.h"

#include <QtConcurrent>

#include "core/io/Files.h"
#include "core/json/Json.h"
#include "core/run/SecurityInfo.h"
#include "kit/Model/RegularFile.h"

namespace qm::kit {

const std::vector<std::string>& BenchmarkLookup::commonTickers() {
    static const std::vector<std::string> tickers{"SYNSPY", "SPY", "IVV", "VOO", "VTI", "QQQ", "IWM", "DIA"};
    return tickers;
}

std::optional<BenchmarkName> BenchmarkLookup::name(core::SecurityID id, const core::TickerResolution& resolution) {
    for (const auto& m : resolution.results)
        if (m.id && *m.id == id) return BenchmarkName{id, m.ticker, m.name.value_or("")};
    return std::nullopt;
}

std::optional<BenchmarkName> BenchmarkLookup::recordedNow(core::SecurityID id,
                                                          const std::vector<std::filesystem::path>& runs,
                                                          std::optional<core::Day> on) {
    for (const auto& folder : runs) {
        std::vector<core::SecurityInfo> symbols;
        try {
            symbols = core::readJson<std::vector<core::SecurityInfo>>(RegularFile::read(folder / "symbols.json"));
        } catch (...) {
            // A missing or malformed file only rules out this folder; the next may still know the
            // id.
            continue;
        }
        auto entry = std::find_if(symbols.begin(), symbols.end(), [&](const auto& s) { return s.id == id; });
        if (entry == symbols.end() || entry->tickers.empty()) continue;
        const core::SecurityInfo::TickerSpan* span = &entry->tickers.back();
        if (on) {
            // A span includes its from day and excludes its to day: one from Jan 1 to Mar 1 covers
            // Feb 28 but not Mar 1. Without a to day it is open-ended. When no span covers the
            // day, the last one stands.
            for (auto it = entry->tickers.rbegin(); it != entry->tickers.rend(); ++it)
                if (!(*on < it->from) && (!it->to || *on < *it->to)) {
                    span = &*it;
                    break;
                }
        }
        return BenchmarkName{id, span->ticker, entry->name};
    }
    return std::nullopt;
}

QFuture<std::optional<BenchmarkName>> BenchmarkLookup::recorded(core::SecurityID id, std::vector<std::filesystem::path> runs,
                                                                std::optional<core::Day> on) {
    // Everything is captured by value because the task may outlive the caller's arguments.
    return QtConcurrent::run([id, runs = std::move(runs), on] { return recordedNow(id, runs, on); });
}

}  // namespace qm::kit
