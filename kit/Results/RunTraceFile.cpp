/*
 * Reads a trace file's whole text, then decodes that text as JSON into a RunTrace.
 */
#include "kit/Results/RunTraceFile.h"

#include "core/io/Files.h"
#include "core/json/Json.h"
#include "kit/Model/RegularFile.h"

namespace qm::kit {

core::RunTrace RunTraceFile::load(const std::filesystem::path& file) {
    return core::readJson<core::RunTrace>(RegularFile::read(file));
}

}  // namespace qm::kit
