#pragma once
// A finished search study folder read whole: manifest, the search as asked (search.json), trials,
// luck statistics, run settings, script texts (or a signals study's whole configuration) and the
// engine's warnings.
//
// Reading is all or nothing in a fixed order of files: "manifest.json", "search.json", "luck.json",
// "config.json", the scripts, "trials.csv", then the optional "warnings.json". The first failure is
// a RunFileError naming its file; nothing in the folder is repaired, skipped or defaulted, except a
// missing "warnings.json".
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages/Luck.h"
#include "core/run/RunWarning.h"
#include "core/settings/RunSettings.h"
#include "core/study/SearchManifest.h"
#include "core/study/SearchSpec.h"
#include "core/study/TrialRow.h"
#include "core/values/JSONValue.h"

namespace qm::core {

struct SearchFolder {
    std::filesystem::path url;
    SearchManifest manifest;
    SearchSpec spec;
    std::vector<TrialRow> trials;
    Luck luck;
    std::vector<std::string> scripts;  // one, one per strategy, or none for a signals study
    RunSettings settings;              // "run" of "config.json"
    std::vector<RunWarning> warnings;
    std::optional<JSONValue> signalsConfig;  // the whole "config.json" of a signals study

    // Reads the folder, or throws RunFileError. Blocks.
    static SearchFolder read(const std::filesystem::path& folder);

    const std::vector<SearchSpec::Axis>& axes() const { return spec.space; }
    const std::optional<StudyPortfolio>& portfolio() const { return spec.portfolio; }
    // The row at the luck statistics' best trial, counted from 0; absent when out of range.
    const TrialRow* best() const;
    // The searched script's text: empty for a portfolio or signals study.
    std::string script() const;
    // The signals folder, relative paths resolved against the study folder.
    std::optional<std::filesystem::path> signalsFolder() const;
    // Every parameter the trial ran with: declared defaults (first declaration wins), then the
    // fixed values, then the trial's own axis values.
    std::map<std::string, double> params(const TrialRow& trial) const;
    // An axis's display name ("Trend · lookback" in a portfolio study, unchanged otherwise).
    std::string label(std::string_view axis) const;

    friend bool operator==(const SearchFolder&, const SearchFolder&) = default;
};

// "config.json" of a study as the search reader needs it.
struct SearchConfig {
    RunSettings run;
    static SearchConfig fromJson(const JsonIn& in);
};

}  // namespace qm::core
