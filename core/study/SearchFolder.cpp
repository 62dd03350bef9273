/*
 * Loads a finished search study into one value and answers questions about it. The manifest comes
 * first, since its stamps decide whether the other files are accepted. The search spec follows,
 * because it settles whether scripts or a signals configuration are loaded and which axes the
 * trials table is read with. The accessors work from the loaded fields.
 */
#include "core/study/SearchFolder.h"

#include "core/study/StudyFiles.h"

namespace qm::core {

namespace fs = std::filesystem;

SearchConfig SearchConfig::fromJson(const JsonIn& in) {
    return {in.object().required<RunSettings>("run")};
}

SearchFolder SearchFolder::read(const fs::path& folder) {
    SearchFolder f;
    f.url = folder;
    f.manifest = StudyFiles::json<SearchManifest>(folder, "manifest.json");
    // A folder whose manifest stamps its files is read only when it stamps each file read here
    // and each is still what the study wrote.
    if (f.manifest.files)
        if (auto bad = firstUnstamped(*f.manifest.files, {"search.json", "luck.json", "config.json", "trials.csv"}))
            throw RunFileError(bad->first, 0, bad->second);
    // Comparing before parsing reports a changed file as changed, not as malformed JSON or a bad
    // table.
    if (auto bad = f.manifest.firstMismatch(folder, {"search.json", "luck.json", "config.json", "script.qlm", "trials.csv", "warnings.json"}))
        throw RunFileError(bad->first, 0, bad->second);
    f.spec = StudyFiles::json<SearchSpec>(folder, "search.json");
    // The script names come from the spec, so this check must wait until it is read. A signals
    // study loads no scripts and skips it.
    if (f.manifest.files && !f.spec.signals)
        if (auto bad = firstUnstamped(*f.manifest.files, StudyPortfolio::scriptNames(f.spec.portfolio)))
            throw RunFileError(bad->first, 0, bad->second);
    f.luck = StudyFiles::json<Luck>(folder, "luck.json");
    f.settings = StudyFiles::json<SearchConfig>(folder, "config.json").run;
    if (f.spec.signals) {
        f.signalsConfig = StudyFiles::json<JSONValue>(folder, "config.json");
    } else {
        f.scripts = StudyPortfolio::scripts(folder, f.spec.portfolio);
    }
    std::vector<std::string> axes;
    axes.reserve(f.spec.space.size());
    for (const auto& a : f.spec.space) axes.push_back(a.name);
    f.trials = TrialRow::read(folder / "trials.csv", axes);
    if (StudyFiles::exists(folder, "warnings.json")) f.warnings = StudyFiles::json<std::vector<RunWarning>>(folder, "warnings.json");
    return f;
}

const TrialRow* SearchFolder::best() const {
    // With 5 trials, index 4 gives the last row and 5 gives null. The pointer leads into the
    // trials vector and is valid only while that is unchanged.
    if (!luck.bestTrial || *luck.bestTrial < 0 || *luck.bestTrial >= int64_t(trials.size())) return nullptr;
    return &trials[size_t(*luck.bestTrial)];
}

std::string SearchFolder::script() const {
    if (spec.portfolio || scripts.empty()) return {};
    return scripts.front();
}

std::optional<fs::path> SearchFolder::signalsFolder() const {
    if (!spec.signals) return std::nullopt;
    const fs::path dir(spec.signals->dir);
    // A study in "/a/study" with the folder "../sig" gives "/a/sig"; this works on the path text
    // alone and does not resolve symbolic links.
    return (dir.is_absolute() ? dir : url / dir).lexically_normal();
}

std::map<std::string, double> SearchFolder::params(const TrialRow& trial) const {
    std::map<std::string, double> out;
    // Emplacing keeps the first entry, while the assignments below replace it: default 10, fixed
    // 20 and trial value 30 give 30, or 20 without the trial value.
    for (const auto& d : spec.declared) out.emplace(d.name, d.defaultValue);
    for (const auto& [k, v] : spec.fixed) out[k] = v;
    for (const auto& [k, v] : trial.params) out[k] = v;
    return out;
}

std::string SearchFolder::label(std::string_view axis) const {
    return spec.portfolio ? spec.portfolio->label(axis) : std::string(axis);
}

}  // namespace qm::core
