#pragma once
// A finished walk-forward study folder read whole: manifest, the walk-forward as asked, folds, luck
// statistics, script texts and the engine's warnings; the joined out-of-sample run is its "oos"
// subfolder.
//
// Reading is all or nothing in a fixed order: "manifest.json", "search.json", "luck.json", the
// scripts, "folds.csv", then the optional "warnings.json". The first failure is a RunFileError
// naming its file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages/WalkForwardLuck.h"
#include "core/run/RunWarning.h"
#include "core/study/FoldRow.h"
#include "core/study/SearchManifest.h"
#include "core/study/WalkForwardSpec.h"

namespace qm::core {

struct WalkForwardFolder {
    std::filesystem::path url;
    SearchManifest manifest;
    WalkForwardSpec spec;
    std::vector<FoldRow> folds;
    WalkForwardLuck luck;
    std::vector<std::string> scripts;
    std::vector<RunWarning> warnings;

    // Reads the folder, or throws RunFileError. Blocks.
    static WalkForwardFolder read(const std::filesystem::path& folder);

    // The script's text; absent for a portfolio study or one without scripts.
    std::optional<std::string> script() const;
    const std::optional<StudyPortfolio>& portfolio() const { return spec.portfolio; }
    // The joined out-of-sample run folder (not checked for existence).
    std::filesystem::path outOfSampleRun() const { return url / "oos"; }
    std::string label(std::string_view axis) const;

    friend bool operator==(const WalkForwardFolder&, const WalkForwardFolder&) = default;
};

}  // namespace qm::core
