#pragma once
// The sample store and example script the search and walk-forward job tests share.
#include <atomic>
#include <filesystem>
#include <map>
#include <string>

#include "core/io/Files.h"
#include "core/messages/params/SearchParams.h"
#include "engine/data/DataService.h"
#include "engine/data/OpenStore.h"
#include "support/ProgramScratch.h"

namespace studyjobtest {

namespace fs = std::filesystem;
using namespace qm;

inline fs::path jobTempDir(const std::string& name) {
    return qm::test::freshProgramFolder("qm_studyjob_" + name);
}

inline const fs::path& smallStore() {
    static const fs::path folder = [] {
        fs::path p = jobTempDir("synth_small");
        engine::data::synthData((p / "store").string(), core::SynthPreset::small);
        return p / "store";
    }();
    return folder;
}

inline std::shared_ptr<const engine::data::OpenStore> openSmall() {
    return engine::data::OpenStore::open(smallStore().string(), std::nullopt);
}

// The rsi2_pullback example with a stop that takes fractions.
inline std::string exampleScript() {
    std::string s = core::readFile(fs::path(QM_SOURCE_DIR) / "resources/examples/rsi2_pullback.qlm");
    const std::string whole = "stop_pct = 8 in 4..16 step 2";
    const auto at = s.find(whole);
    if (at == std::string::npos) std::abort();
    s.replace(at, whole.size(), "stop_pct = 8.5 in 4.5..16.5 step 0.5");
    return s;
}

// A 3 × 4 grid of the example: entry levels 10, 15, 20 and stops 6, 6.3, 6.6, 6.9 (the step is
// not a binary fraction, so the values test the round trip).
inline core::SearchParams gridSearch(const fs::path& out) {
    core::SearchParams p;
    p.source = exampleScript();
    p.space["entry_level"] = core::SearchRange{10, 20, 5};
    p.space["stop_pct"] = core::SearchRange{6, 6.9, 0.3};
    p.outDir = out.string();
    p.threads = 2;
    return p;
}

inline std::map<std::string, std::string> filesUnder(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = core::readFile(e.path());
    return files;
}

// Splits a CSV text into rows of cells.
inline std::vector<std::vector<std::string>> csvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::vector<std::string> cells;
        std::string line = text.substr(start, end - start);
        size_t c = 0;
        while (true) {
            size_t comma = line.find(',', c);
            cells.push_back(line.substr(c, comma == std::string::npos ? std::string::npos : comma - c));
            if (comma == std::string::npos) break;
            c = comma + 1;
        }
        rows.push_back(std::move(cells));
        start = end + 1;
    }
    return rows;
}

}  // namespace studyjobtest
