#include "kit/Model/QuillmarHome.h"

namespace qm::kit {

// The rules are the core's; where no home folder can be found at all the root folder stands in,
// so that a path is always absolute.

QuillmarHome::Environment QuillmarHome::processEnvironment() { return core::processEnvironment(); }

std::filesystem::path QuillmarHome::userHome(const Environment& environment) {
    return core::userHomeFolder(environment).value_or("/");
}

std::filesystem::path QuillmarHome::baseFolder(const Environment& environment, const std::string& variable,
                                               const std::filesystem::path& fallback) {
    return core::baseFolder(environment, variable, fallback).value_or(std::filesystem::path("/") / fallback);
}

std::filesystem::path QuillmarHome::url(const Environment& environment) {
    return core::homeFolder(environment).value_or("/.local/share/Quillmar");
}

bool QuillmarHome::isOverridden(const Environment& environment) {
    auto it = environment.find(environmentKey);
    return it != environment.end() && !it->second.empty();
}

}  // namespace qm::kit
