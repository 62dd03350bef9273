#pragma once
// Saved run folders for the reproduce tests: the synthetic "small" store, runs of the example
// script made by the run job, folder copies to edit, and a `qlm serve` session.
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/io/Files.h"
#include "core/json/Json.h"
#include "core/messages/params/RunParams.h"
#include "core/results/ReproAllResult.h"
#include "engine/data/DataService.h"
#include "engine/data/OpenStore.h"
#include "engine/sim/RunJob.h"
#include "support/ServeProcess.h"
#include "support/ProgramScratch.h"

// Verdicts and statuses print as their words in failure messages.
namespace qm::core {
inline void PrintTo(ReproVerdict v, std::ostream* os) { *os << enumText(v); }
inline void PrintTo(ReproFileStatus v, std::ostream* os) { *os << enumText(v); }
inline void PrintTo(ReproAllVerdict v, std::ostream* os) { *os << enumText(v); }
}  // namespace qm::core

namespace reprotest {

namespace fs = std::filesystem;
using namespace qm;

inline fs::path tempDir(const std::string& name) {
    return qm::test::freshProgramFolder("qm_repro_" + name);
}

inline const fs::path& smallStore() {
    static const fs::path folder = [] {
        fs::path p = tempDir("synth_small");
        engine::data::synthData((p / "store").string(), core::SynthPreset::small);
        return p / "store";
    }();
    return folder;
}

inline std::string exampleScript() {
    return core::readFile(fs::path(QM_SOURCE_DIR) / "resources/examples/rsi2_pullback.qlm");
}

// A run of the example script made by the run job into `out`.
inline void makeRun(const std::shared_ptr<const engine::data::OpenStore>& open, const fs::path& out,
                    double entryLevel = 20, const std::string& script = exampleScript()) {
    core::RunParams p;
    p.strategy.source = script;
    p.strategy.params = std::map<std::string, double>{{"entry_level", entryLevel}};
    core::RunSettings settings;
    settings.slippage = core::Ppm{500};
    p.config = core::RunParams::Config::ofRun(settings);
    p.outDir = out.string();
    engine::sim::runJob(p, open);
}

// Every file below `folder` with its bytes, by relative path.
inline std::map<std::string, std::string> filesOf(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out[fs::relative(e.path(), folder).generic_string()] = core::readFile(e.path());
    return out;
}

inline fs::path copyOf(const fs::path& folder, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy(folder, to, fs::copy_options::recursive);
    return to;
}

inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') {
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

// Writes `lines` back as a file, each ended by a newline.
inline void writeLines(const fs::path& file, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    core::writeFileAtomically(file, text);
}

inline std::vector<std::string> cells(const std::string& line) {
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == ',') out.emplace_back();
        else out.back() += c;
    }
    return out;
}

// A `qlm serve` session: lines in, lines out.
using Serve = qm::test::ServeProcess;

// The small store, opened; with a lockbox request when given one.
inline std::shared_ptr<const qm::engine::data::OpenStore> openSmall(std::optional<qm::core::LockboxRequest> lockbox = std::nullopt) {
    return qm::engine::data::OpenStore::open(smallStore().string(), lockbox);
}

}  // namespace reprotest
