#pragma once
// Helpers the model tests share: days from text, files put on disk, and what a project step refuses.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/values/Day.h"
#include "kit/Model/ProjectError.h"

namespace modeltest {

inline qm::core::Day day(const char* iso) { return *qm::core::Day::fromIso(iso); }

// Writes `text` to `p`, creating its folder.
inline void write(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// The message of the project error `f` throws, or "(no error)".
inline std::string projectError(const std::function<void()>& f) {
    try {
        f();
    } catch (const qm::kit::ProjectError& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace modeltest
