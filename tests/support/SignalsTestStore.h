#pragma once
// Tiny hand-made stores for the signals, scan and look-ahead tests: a few securities on
// consecutive weekdays from Monday 2024-01-01, with high = close + 1, low = close − 1 and
// open = close, so indicator values can be worked out by hand.
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/values/Day.h"
#include "engine/data/DataTypes.h"
#include "engine/data/MarketData.h"
#include "engine/data/OpenStore.h"
#include "engine/data/StoreWriter.h"
#include "support/ScratchDir.h"

namespace qm::test {

class SignalsTempDir : public ScratchDir {
public:
    SignalsTempDir() : ScratchDir("signals-test") {}
    SignalsTempDir(const SignalsTempDir&) = delete;
    SignalsTempDir& operator=(const SignalsTempDir&) = delete;
};

// The n-th weekday from Monday 2024-01-01 (0-based).
inline engine::data::DayNumber signalsWeekday(int n) {
    engine::data::DayNumber monday = engine::data::dayNumber(core::Day{2024, 1, 1});
    return monday + (n / 5) * 7 + n % 5;
}

struct SignalsTestSecurity {
    int64_t id = 0;
    std::string ticker;
    engine::data::SecurityKind kind = engine::data::SecurityKind::stock;
    std::vector<double> closes;  // traded closes on weekdays 0, 1, 2, …
    int firstWeekday = 0;
    std::vector<engine::data::Action> actions;
    std::string sector;
};

inline engine::data::MarketData signalsMarketData(const std::vector<SignalsTestSecurity>& list) {
    engine::data::MarketData md;
    for (const auto& s : list) {
        engine::data::SecurityData d;
        d.id = s.id;
        d.name = s.ticker + " Inc";
        d.kind = s.kind;
        d.exchange = "NYSE";
        d.sector = s.sector;
        d.tickers.push_back({s.ticker, signalsWeekday(s.firstWeekday), std::nullopt});
        d.actions = s.actions;
        for (size_t i = 0; i < s.closes.size(); ++i) {
            auto c = static_cast<int64_t>(s.closes[i] * 1e6 + 0.5);
            d.addBar(signalsWeekday(s.firstWeekday + int(i)), c, c + 1'000'000, c - 1'000'000, c, 1000 + 10 * int64_t(i));
        }
        md.securities.push_back(std::move(d));
    }
    return md;
}

// Writes the securities as a store under `folder` and opens it.
inline std::shared_ptr<const engine::data::OpenStore> signalsStore(const std::filesystem::path& folder,
                                                                  const std::vector<SignalsTestSecurity>& list) {
    engine::data::MarketData md = signalsMarketData(list);
    engine::data::writeStore(md, folder);
    return engine::data::OpenStore::open(folder.string(), std::nullopt);
}

}  // namespace qm::test
