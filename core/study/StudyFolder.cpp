/*
 * Picks the reader for a study folder by decoding the manifest's kind first, then holds the result
 * in a variant whose shared members are reached through std::visit.
 */
#include "core/study/StudyFolder.h"

#include "core/study/StudyFiles.h"

namespace qm::core {

namespace {

struct StudyKindOnly {
    std::string kind;
    static StudyKindOnly fromJson(const JsonIn& in) { return {in.object().required<std::string>("kind")}; }
};

}  // namespace

StudyFolder StudyFolder::read(const std::filesystem::path& folder) {
    const auto kind = StudyFiles::json<StudyKindOnly>(folder, "manifest.json").kind;
    if (kind == SearchManifest::walkForwardKind) return StudyFolder(WalkForwardFolder::read(folder));
    return StudyFolder(SearchFolder::read(folder));
}

const SearchManifest& StudyFolder::manifest() const {
    // The explicit return type keeps this a reference into the held folder; a deduced one would be
    // a copy, and the caller's reference would dangle.
    return std::visit([](const auto& f) -> const SearchManifest& { return f.manifest; }, value_);
}

const std::filesystem::path& StudyFolder::url() const {
    return std::visit([](const auto& f) -> const std::filesystem::path& { return f.url; }, value_);
}

}  // namespace qm::core
