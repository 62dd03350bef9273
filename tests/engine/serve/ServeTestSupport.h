#pragma once
// Helpers the engine's hostile-input tests share: what a failed reply says, and bytes put on disk.
#include <filesystem>
#include <fstream>
#include <string>

#include "core/json/Json.h"

namespace servetest {

// The message of an error reply, or the whole reply when it is not one.
inline std::string messageOf(const qm::core::Json& reply) {
    return reply.is_object() && reply.contains("error") ? reply["error"]["message"].get<std::string>() : reply.dump();
}

// Writes `bytes` to `path` as they are, creating its folder.
inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace servetest
