#pragma once
// The project file "quillmar-project.json" (format "qlm-project", version 1): the project's data
// entry, run settings, each script's saved settings, the lockbox and the project's switches.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/Json.h"
#include "core/messages/ProjectLockbox.h"
#include "core/settings/RunSettings.h"
#include "kit/Model/ScriptSettings.h"

namespace qm::kit {

// The ticker the run settings' benchmark was chosen by, with the id it had in the data of then
// ("benchmark_ticker": {"id", "ticker"}). Ids differ between data sets; the ticker names the
// security in any of them.
struct BenchmarkTicker {
    core::SecurityID id;
    std::string ticker;

    static BenchmarkTicker fromJson(const core::JsonIn& in);
    core::Json toJson() const;
    friend bool operator==(const BenchmarkTicker&, const BenchmarkTicker&) = default;
};

struct ProjectFile {
    static constexpr const char* fileName = "quillmar-project.json";
    static constexpr const char* format = "qlm-project";
    static constexpr int64_t version = 1;

    std::optional<std::string> data;
    core::RunSettings run;
    // Keyed by the script's path relative to the project folder ("scans/oversold.qlm").
    std::map<std::string, ScriptSettings> scripts;
    std::optional<core::ProjectLockbox> lockbox;
    std::optional<bool> runAutomatically;  // "run_automatically"; unset counts as on
    std::optional<std::string> triesHead;  // "tries_head"
    // "run_owners": run and study folder name → the name of the script that owns it now, for the
    // folders made before their script was renamed. The folders keep the name they were written
    // under; a folder not listed here belongs to the name in its folder name. Written only when
    // it holds something.
    std::map<std::string, std::string> runOwners;
    std::optional<BenchmarkTicker> benchmarkTicker;  // "benchmark_ticker"

    // The ticker of the benchmark the run settings hold: none without a benchmark, or when the
    // ticker was recorded for another id than the settings hold now.
    std::optional<std::string> benchmarkTickerNow() const {
        if (!run.benchmark || !benchmarkTicker || benchmarkTicker->id != *run.benchmark) return std::nullopt;
        return benchmarkTicker->ticker;
    }

    // Strict at every level; absent keys that have defaults take them.
    static ProjectFile fromJson(const core::JsonIn& in);
    core::Json toJson() const;

    // The file's bytes: pretty-printed, keys sorted at every level, slashes unescaped, one final
    // line feed. Throws JsonEncodeError for a value that is not a finite number.
    std::string encoded() const;
    // Reads the file's bytes; throws JsonError.
    static ProjectFile decoded(std::string_view bytes);

    friend bool operator==(const ProjectFile&, const ProjectFile&) = default;
};

}  // namespace qm::kit
