/*
 * Loads a walk-forward study folder into one value, checking the manifest's file stamps before it
 * decodes the other files. The manifest comes first because it holds those stamps. The spec comes
 * before the scripts and folds because it says which scripts to read and which axis columns the
 * fold table has.
 */
#include "core/study/WalkForwardFolder.h"

#include "core/study/StudyFiles.h"

namespace qm::core {

WalkForwardFolder WalkForwardFolder::read(const std::filesystem::path& folder) {
    WalkForwardFolder f;
    f.url = folder;
    f.manifest = StudyFiles::json<SearchManifest>(folder, "manifest.json");
    // A folder whose manifest stamps its files is read only when it stamps each file read here
    // and each is still what the study wrote.
    if (f.manifest.files)
        if (auto bad = firstUnstamped(*f.manifest.files, {"search.json", "luck.json", "folds.csv"}))
            throw RunFileError(bad->first, 0, bad->second);
    // warnings.json is passed here but is not in the list above, as the file is optional.
    if (auto bad = f.manifest.firstMismatch(folder, {"search.json", "luck.json", "script.qlm", "folds.csv", "warnings.json"}))
        throw RunFileError(bad->first, 0, bad->second);
    f.spec = StudyFiles::json<WalkForwardSpec>(folder, "search.json");
    // The script names depend on the portfolio, so this check has to wait for the spec. A study
    // with signals reads no scripts and needs no stamps for them.
    if (f.manifest.files && !f.spec.signals)
        if (auto bad = firstUnstamped(*f.manifest.files, StudyPortfolio::scriptNames(f.spec.portfolio)))
            throw RunFileError(bad->first, 0, bad->second);
    f.luck = StudyFiles::json<WalkForwardLuck>(folder, "luck.json");
    if (!f.spec.signals) f.scripts = StudyPortfolio::scripts(folder, f.spec.portfolio);
    std::vector<std::string> axes;
    axes.reserve(f.spec.space.size());
    for (const auto& a : f.spec.space) axes.push_back(a.name);
    f.folds = FoldRow::read(folder / "folds.csv", axes);
    if (StudyFiles::exists(folder, "warnings.json")) f.warnings = StudyFiles::json<std::vector<RunWarning>>(folder, "warnings.json");
    return f;
}

std::optional<std::string> WalkForwardFolder::script() const {
    // Without a portfolio scriptNames() gives a single file, so the front is the whole list.
    if (spec.portfolio || scripts.empty()) return std::nullopt;
    return scripts.front();
}

std::string WalkForwardFolder::label(std::string_view axis) const {
    return spec.portfolio ? spec.portfolio->label(axis) : std::string(axis);
}

}  // namespace qm::core
