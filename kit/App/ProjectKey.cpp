#include "kit/App/ProjectKey.h"

namespace qm::kit {

std::string projectKey(const std::filesystem::path& folder) {
    std::string path = folder.lexically_normal().generic_string();
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace qm::kit
