#pragma once
// A portfolio file of a project: a ".qlmp" file anywhere in the project folder except under the
// top-level "runs", "searches" and "live".
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/records/PortfolioSpec.h"
#include "kit/Model/ScriptFile.h"

namespace qm::kit {

struct PortfolioFile {
    // The path from the project folder, components joined by "/" ("mixes/Growth.qlmp").
    std::string relativePath;
    std::filesystem::path url;

    const std::string& id() const { return relativePath; }
    // The last component without its last five characters (".qlmp"); empty when that short.
    std::string name() const;

    // The portfolio in the file. ProjectError "<name>.qlmp can’t be read: <reason>".
    core::PortfolioSpec read() const;
    // Replaces the file atomically; the encoder's or the file system's error is passed on.
    void write(const core::PortfolioSpec& spec) const;

    // The project script a strategy runs: its path resolved against this file's folder (as text,
    // "." and ".." removed, links not followed) compared with each script's path. A strategy whose
    // path is absolute matches no script.
    std::optional<ScriptFile> script(const core::PortfolioSpec::Strategy& strategy,
                                     const std::vector<ScriptFile>& scripts) const;
    // The text a strategy stores to run `script`: relative to this file's folder, ".." per level up.
    std::string path(const ScriptFile& script) const;

    friend bool operator==(const PortfolioFile&, const PortfolioFile&) = default;
};

}  // namespace qm::kit
