#pragma once
// The sample project: the example scripts bound to the library's generated sample data, with a
// margin account and the sample data's index fund as benchmark.
#include <QFuture>
#include <filesystem>
#include <string>

#include "kit/Model/DataLibrary.h"
#include "kit/Model/Project.h"

namespace qm::kit {

class EngineClient;

struct SampleProject {
    static constexpr const char* dataName = "Sample";
    static constexpr const char* benchmarkTicker = "SYNSPY";
    static constexpr const char* firstScript = "rsi2_pullback";
    static constexpr const char* scan = "oversold_above_trend.qlm";

    // Makes the project at `folder` (which must not hold one yet) from the ".qlm" files at the top
    // of `examples` and its "scans/oversold_above_trend.qlm", using the library's synthetic sample
    // entry (made as "Sample", or the next free name, when there is none). The future holds the
    // project, or the first failure; what was made before a failure stays.
    static QFuture<Project> create(const std::filesystem::path& folder, const std::filesystem::path& examples,
                                   const DataLibrary& library, EngineClient& engine);
    // parent/name, else "name 2", "name 3", … at which nothing exists; creates nothing.
    static std::filesystem::path availableFolder(const std::filesystem::path& parent, const std::string& name);
};

}  // namespace qm::kit
