#pragma once
// A finished study folder of either kind: a parameter search or a walk-forward, told apart by the
// "kind" of its "manifest.json" ("walkforward" exactly, or anything else for a search).
#include <filesystem>
#include <variant>

#include "core/study/SearchFolder.h"
#include "core/study/WalkForwardFolder.h"

namespace qm::core {

class StudyFolder {
public:
    StudyFolder() = default;
    StudyFolder(SearchFolder search) : value_(std::move(search)) {}
    StudyFolder(WalkForwardFolder walkForward) : value_(std::move(walkForward)) {}

    // Reads the manifest's "kind", then the folder with the reader of that kind. A manifest that is
    // missing, not JSON, or without a string "kind" fails naming "manifest.json"; every other
    // failure is the chosen reader's. Blocks.
    static StudyFolder read(const std::filesystem::path& folder);

    bool isSearch() const { return value_.index() == 0; }
    bool isWalkForward() const { return value_.index() == 1; }
    const SearchFolder* search() const { return std::get_if<SearchFolder>(&value_); }
    const WalkForwardFolder* walkForward() const { return std::get_if<WalkForwardFolder>(&value_); }
    const SearchManifest& manifest() const;
    const std::filesystem::path& url() const;

    friend bool operator==(const StudyFolder&, const StudyFolder&) = default;

private:
    std::variant<SearchFolder, WalkForwardFolder> value_;
};

}  // namespace qm::core
