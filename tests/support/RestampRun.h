#pragma once
// A test that edits a finished run folder by hand stamps the folder again, as if the engine had
// written the edited files: the run folder reader refuses files that no longer match their stamps.
#include <filesystem>

#include "core/io/Files.h"
#include "core/run/RunFolder.h"
#include "core/run/RunManifest.h"

namespace qm::test {

inline void restampRunFolder(const std::filesystem::path& folder) {
    const core::Json json = core::Json::parse(core::readFile(folder / "manifest.json"));
    auto manifest = core::RunManifest::fromJson(core::JsonIn(json));
    manifest.files = core::RunManifest::stampFolder(folder);
    core::RunFolder::writeManifest(folder, manifest);
}

}  // namespace qm::test
