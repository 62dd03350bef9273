/*
 * Loads a run folder from its path, and reads a script's name and the time of making out of a
 * folder's name. Loading tests the path step by step, so that each kind of failure gets a message
 * of its own before the folder is read; the name is parsed as text alone, without touching the
 * disk.
 */
#include "engine/study/RunLoad.h"

#include <filesystem>
#include <system_error>

#include "core/csv/RunFileError.h"
#include "engine/serve/ServeError.h"

namespace qm::engine::study {

namespace fs = std::filesystem;

core::RunFolder loadRunFolder(const std::string& dir) {
    using core::EngineErrorCode;
    if (dir.empty()) throw ServeError(EngineErrorCode::badRequest, "No run folder was given.");
    // With an error code these tests answer false instead of throwing, so a path that can't be
    // examined is reported as missing.
    std::error_code ec;
    const fs::path folder(dir);
    if (!fs::is_directory(folder, ec))
        throw ServeError(EngineErrorCode::notFound, "There is no run folder at " + dir + ".");
    if (!fs::exists(folder / "manifest.json", ec))
        throw ServeError(EngineErrorCode::badRequest,
                         "The folder " + dir + " holds no finished run: it has no manifest.json.");
    try {
        return core::RunFolder::read(folder);
    } catch (const core::RunFileError& e) {
        throw ServeError(EngineErrorCode::badRequest, "The run folder " + dir + " can’t be read: " + e.description());
    } catch (const std::system_error& e) {
        throw ServeError(EngineErrorCode::badRequest, "The run folder " + dir + " can’t be read: " + e.what());
    }
}

std::optional<RunMade> runMadeOf(const core::RunFolder& run) { return madeOfFolderName(run.name()); }

std::optional<RunMade> madeOfFolderName(const std::string& name) {
    // YYYYMMDD-HHMMSS-NAME-XXXX, with a name of at least one character.
    const size_t n = name.size();
    // The shortest form has 8+1+6+1+1+1+4 = 22 characters. The length is tested first because the
    // fixed positions after it rely on it. NAME may hold dashes itself, since it is found by
    // counting from both ends.
    if (n < 22 || name[8] != '-' || name[15] != '-' || name[n - 5] != '-') return std::nullopt;
    auto digits = [&](size_t from, size_t count) {
        for (size_t i = from; i < from + count; ++i)
            if (name[i] < '0' || name[i] > '9') return false;
        return true;
    };
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    if (!digits(0, 8) || !digits(9, 6)) return std::nullopt;
    for (size_t i = n - 4; i < n; ++i)
        if (!hex(name[i])) return std::nullopt;
    const std::string iso = name.substr(0, 4) + "-" + name.substr(4, 2) + "-" + name.substr(6, 2) + " " +
                            name.substr(9, 2) + ":" + name.substr(11, 2);
    auto made = core::Moment::fromIso(iso);
    // `iso` stops at the minute, so the seconds are checked here. Both characters are known to be
    // digits, so comparing them as text orders them as numbers.
    if (!made || name.substr(13, 2) > "59") return std::nullopt;
    // 16 characters precede the name and 5 follow it: "20261216-180605-momentum-0bba" has 29,
    // which leaves 8 for "momentum".
    return RunMade{name.substr(16, n - 21), *made};
}

}  // namespace qm::engine::study
