#include "engine/serve/RequestPath.h"

#include <algorithm>

#include "engine/serve/ServeError.h"

namespace qm::engine {

namespace fs = std::filesystem;

fs::path checkedRequestPath(const std::string& text, std::string_view key) {
    fs::path p(text);
    if (text.empty() || !p.is_absolute())
        throw ServeError(core::EngineErrorCode::badRequest, "`" + std::string(key) + "` must be an absolute path.");
    for (const auto& part : p)
        if (part == "." || part == "..")
            throw ServeError(core::EngineErrorCode::badRequest,
                             "`" + std::string(key) + "` must not hold “.” or “..” parts.");
    return p;
}

bool pathWithin(const fs::path& inner, const fs::path& outer) {
    std::vector<fs::path> i, o;
    for (const auto& part : inner.lexically_normal())
        if (!part.empty()) i.push_back(part);
    for (const auto& part : outer.lexically_normal())
        if (!part.empty()) o.push_back(part);
    if (o.size() > i.size()) return false;
    return std::equal(o.begin(), o.end(), i.begin());
}

}  // namespace qm::engine
