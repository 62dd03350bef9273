#pragma once
// A test that edits a finished run or study folder by hand stamps the folder again, as if the
// engine had written the edited files: the folder readers refuse files that no longer match their
// stamps.
#include <filesystem>

#include "core/io/Files.h"
#include "core/run/RunFolder.h"
#include "core/run/RunManifest.h"
#include "core/study/SearchManifest.h"

namespace qm::test {

inline void restampRunFolder(const std::filesystem::path& folder) {
    const core::Json json = core::Json::parse(core::readFile(folder / "manifest.json"));
    auto manifest = core::RunManifest::fromJson(core::JsonIn(json));
    manifest.files = core::RunManifest::stampFolder(folder);
    core::RunFolder::writeManifest(folder, manifest);
}

inline void restampStudyFolder(const std::filesystem::path& folder) {
    const core::Json json = core::Json::parse(core::readFile(folder / "manifest.json"));
    auto manifest = core::SearchManifest::fromJson(core::JsonIn(json));
    manifest.files = core::SearchManifest::stampFolder(folder);
    core::writeFileAtomically(folder / "manifest.json", core::dumpCompact(manifest.toJson()) + "\n");
}

}  // namespace qm::test
