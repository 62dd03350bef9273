#pragma once
// The project's benchmark in the data open now. The run settings hold the benchmark's security id,
// which names another security (or none) in other data; the ticker it was chosen by is looked up
// in each data set opened, and a job benchmarks against that data's security of the ticker, or
// against nothing where the data has none: never against whatever security has the old id.
#include <optional>
#include <string>

#include "core/messages/TickerResolution.h"
#include "core/settings/RunSettings.h"
#include "kit/Run/BenchmarkName.h"

namespace qm::kit {

struct BenchmarkInData {
    std::string fingerprint;  // of the open data the ticker was looked up in
    std::string ticker;       // the ticker the benchmark was chosen by
    std::optional<BenchmarkName> found;  // that data's security of the ticker; none when it has none

    // What the engine answered for the ticker in the data of `fingerprint`.
    static BenchmarkInData of(const std::string& fingerprint, const std::string& ticker,
                              const core::TickerResolution& reply);
    // Whether this look-up answers for the ticker in the data of the fingerprint.
    bool answers(const std::string& openFingerprint, const std::string& chosenTicker) const {
        return fingerprint == openFingerprint && ticker == chosenTicker;
    }
    // The settings a job takes to the engine. Settings whose benchmark was chosen by `chosenTicker`
    // benchmark against the open data's security of that ticker, and against none while the open
    // data has none or has not been looked up (`lookedUp` is not for the open data); settings with
    // no benchmark, or one chosen without a ticker, go as they are.
    static core::RunSettings applied(core::RunSettings settings, const std::optional<std::string>& chosenTicker,
                                     const std::optional<BenchmarkInData>& lookedUp, const std::string& openFingerprint);
    // The run panel's line when the open data lacks the benchmark:
    // "No SYNSPY in My Stocks: runs show no benchmark comparison."
    static std::string missingLine(const std::string& ticker, const std::string& dataName);

    friend bool operator==(const BenchmarkInData&, const BenchmarkInData&) = default;
};

}  // namespace qm::kit
