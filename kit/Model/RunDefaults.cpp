/*
 * Keeps one JSON file of run settings in the home folder. Saving drops the per-project fields
 * first; reading returns whatever the file holds.
 */
#include "kit/Model/RunDefaults.h"

#include "core/io/Files.h"
#include "kit/Model/RegularFile.h"

namespace qm::kit {

core::RunSettings RunDefaults::kept(const core::RunSettings& settings) {
    core::RunSettings out = settings;
    out.start.reset();
    out.end.reset();
    out.benchmark.reset();
    out.transfers.reset();
    return out;
}

std::optional<core::RunSettings> RunDefaults::read(const std::filesystem::path& home) {
    try {
        return core::readJson<core::RunSettings>(RegularFile::read(home / fileName));
    } catch (const std::exception&) {
        // A missing file, a refused pipe and invalid JSON all end here, so a caller sees only "no
        // defaults".
        return std::nullopt;
    }
}

void RunDefaults::save(const core::RunSettings& settings, const std::filesystem::path& home) {
    std::filesystem::create_directories(home);
    std::string bytes = core::dumpSortedPretty(kept(settings).toJson(), /*escapeSlashes=*/true);
    core::writeFileAtomically(home / fileName, bytes);
}

void RunDefaults::clear(const std::filesystem::path& home) {
    std::filesystem::path file = home / fileName;
    std::error_code ec;
    // Looks at the link itself, not its target, so a dangling link still counts as present and is
    // removed.
    auto status = std::filesystem::symlink_status(file, ec);
    if (ec || !std::filesystem::exists(status)) return;
    std::filesystem::remove(file);
}

}  // namespace qm::kit
