#include "kit/App/ProjectKey.h"

#include <system_error>

namespace qm::kit {

std::string projectKey(const std::filesystem::path& folder) {
    // A folder reached through a symbolic link is the folder itself: two windows on one project
    // would each write its file over the other's.
    std::filesystem::path resolved = folder.lexically_normal();
    if (folder.is_absolute()) {
        std::error_code ec;
        auto real = std::filesystem::weakly_canonical(folder, ec);
        if (!ec && !real.empty()) resolved = real.lexically_normal();
    }
    std::string path = resolved.generic_string();
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace qm::kit
