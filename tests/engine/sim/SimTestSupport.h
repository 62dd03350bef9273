/*
 * Builds small stores of daily bars from prices written in dollars, runs a strategy script on them
 * and hands back the results for checking. Bars become a security, securities go into a
 * MarketData, and makeStore writes that to disk and opens it. runScript then runs a script on the
 * open store and reads the finished run folder back. Stores and runs get their folders by name
 * through tempDir, so names should differ within a test program.
 */
#pragma once
// Tiny hand-made stores and a run helper for the simulation tests.
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/io/Files.h"
#include "core/messages/params/RunParams.h"
#include "core/run/RunFolder.h"
#include "engine/data/MarketData.h"
#include "engine/data/OpenStore.h"
#include "engine/data/StoreWriter.h"
#include "engine/sim/RunJob.h"
#include "support/ProgramScratch.h"

namespace simtest {

namespace fs = std::filesystem;
using qm::engine::data::DayNumber;

inline fs::path tempDir(const std::string& name) {
    return qm::test::freshProgramFolder("qm_sim_" + name);
}

// Dollars to whole millionths: 12.34 becomes 12340000. The product can fall a hair below the whole
// number, and a plain cast would then lose a unit, hence the rounding.
inline int64_t px(double v) { return static_cast<int64_t>(std::llround(v * 1e6)); }

// First day: Monday 2024-01-01 (day 19723); bars on consecutive days.
inline constexpr DayNumber kDay0 = 19723;

// Prices are in dollars until security() converts them. Tests that don't care about volume leave v
// out.
struct Bar {
    double o, h, l, c;
    int64_t v = 1'000'000;
};

// Days run on through weekends: from the default Monday, the sixth bar falls on Saturday
// 2024-01-06.
inline qm::engine::data::SecurityData security(int64_t id, const std::string& ticker, const std::vector<Bar>& bars,
                                               DayNumber first = kDay0) {
    qm::engine::data::SecurityData s;
    s.id = id;
    s.name = ticker + " Inc";
    s.exchange = "NYSE";
    s.tickers.push_back({ticker, first, std::nullopt});
    for (size_t i = 0; i < bars.size(); ++i)
        s.addBar(first + static_cast<DayNumber>(i), px(bars[i].o), px(bars[i].h), px(bars[i].l), px(bars[i].c), bars[i].v);
    return s;
}

// Flat bars at `price`.
inline std::vector<Bar> flat(size_t n, double price) { return std::vector<Bar>(n, Bar{price, price, price, price}); }

// Goes through the disk, so tests read data the way a run does. No lockbox is given, so no days
// are held back.
inline std::shared_ptr<const qm::engine::data::OpenStore> makeStore(qm::engine::data::MarketData data, const std::string& name) {
    fs::path folder = tempDir("store_" + name);
    qm::engine::data::writeStore(data, folder);
    return qm::engine::data::OpenStore::open(folder.string(), std::nullopt);
}

struct Run {
    qm::core::RunSummary summary;
    qm::core::RunFolder folder;
};

inline Run runScript(const std::shared_ptr<const qm::engine::data::OpenStore>& store, const std::string& script,
                     const qm::core::RunSettings& settings, const std::string& name,
                     std::map<std::string, double> params = {}) {
    qm::core::RunParams p;
    p.strategy.source = script;
    p.strategy.params = std::move(params);
    p.config = qm::core::RunParams::Config::ofRun(settings);
    // The prefix keeps a run apart from a store of the same name.
    p.outDir = tempDir("run_" + name).string();
    Run r;
    r.summary = qm::engine::sim::runJob(p, store);
    r.folder = qm::core::RunFolder::read(p.outDir);
    return r;
}

// A strategy around the given statements.
inline std::string strategy(const std::string& body) {
    return "language 1\nstrategy \"T\" {\n  universe all\n" + body + "\n}\n";
}

// The files directly in `folder`, by name, with their contents.
inline std::map<std::string, std::string> filesOf(const fs::path& folder) {
    // Directory order is unspecified; the map sorts by name, so two folders can be compared
    // directly.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder)) files[e.path().filename().string()] = qm::core::readFile(e.path());
    return files;
}

template <class Row, class Pred>
std::vector<Row> rowsWhere(const std::vector<Row>& rows, Pred p) {
    std::vector<Row> out;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(out), p);
    return out;
}

}  // namespace simtest
