#pragma once
// Little stores and requests the portfolio tests share.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/io/Files.h"
#include "core/messages/PortfolioRun.h"
#include "core/settings/RunSettings.h"
#include "tests/engine/sim/SimTestSupport.h"

namespace pfsim {

inline constexpr int64_t kUnit = 1'000'000;

// A script trading `ticker` alone.
inline std::string onlyIn(const std::string& ticker, const std::string& body) {
    return "language 1\nstrategy \"" + ticker + "\" {\n  universe symbols(\"" + ticker + "\")\n" + body + "\n}\n";
}

// AAA: 10 for three days, then `later` from day 3 on; BBB: flat at 5. 20 days each.
inline std::shared_ptr<const qm::engine::data::OpenStore> twoStocks(double later, const std::string& name) {
    std::vector<simtest::Bar> a = simtest::flat(3, 10);
    for (int i = 3; i < 20; ++i) a.push_back({later, later, later, later});
    qm::engine::data::MarketData d;
    d.securities.push_back(simtest::security(1, "AAA", a));
    d.securities.push_back(simtest::security(2, "BBB", simtest::flat(20, 5)));
    return simtest::makeStore(d, name);
}

inline qm::core::PortfolioRun::Strategy member(const std::string& source, int64_t weight, const std::string& name = {}) {
    qm::core::PortfolioRun::Strategy s;
    s.source = source;
    s.weight = weight;
    s.name = name;
    return s;
}

inline qm::core::RunSettings cashOf(int64_t units) {
    qm::core::RunSettings s;
    s.initialCash = qm::core::Money{units * kUnit};
    return s;
}

// Every file under `folder` by its path within it, with its bytes.
inline std::map<std::string, std::string> filesUnder(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files[std::filesystem::relative(e.path(), folder).string()] = qm::core::readFile(e.path());
    return files;
}

}  // namespace pfsim
