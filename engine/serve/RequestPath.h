#pragma once
// Paths named in request params, as the engine accepts them.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/json/Json.h"

namespace qm::engine {

// The path `text` of the params member `key`: absolute and without "." or ".." parts, so that
// nothing the engine derives from it can step outside the folder it names, and no part longer
// than a file name may be. Throws ServeError BAD_REQUEST naming `key`.
std::filesystem::path checkedRequestPath(const std::string& text, std::string_view key);

// Checks every path among the params of `method` as checkedRequestPath does, before the method
// runs: the first that is not absolute, holds "." or ".." parts or a part too long fails with BAD_REQUEST naming
// its key ("out", "tries.log", "folders.2"). Paths of methods not listed, and members that are
// not text, are left to the method's own reading.
void checkRequestPaths(std::string_view method, const core::Json& params);

// True when `inner` is `outer` or lies inside it, comparing the paths' parts lexically.
bool pathWithin(const std::filesystem::path& inner, const std::filesystem::path& outer);

}  // namespace qm::engine
