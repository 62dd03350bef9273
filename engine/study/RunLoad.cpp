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
        throw ServeError(EngineErrorCode::badRequest, "The run folder " + dir + " can't be read: " + e.description());
    } catch (const std::system_error& e) {
        throw ServeError(EngineErrorCode::badRequest, "The run folder " + dir + " can't be read: " + e.what());
    }
}

}  // namespace qm::engine::study
