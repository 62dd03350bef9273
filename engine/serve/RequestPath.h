#pragma once
// Paths named in request params, as the engine accepts them.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/json/Json.h"

namespace qm::engine {

// The path `text` of the params member `key`: absolute, without "." or ".." parts and without a
// NUL, so that nothing the engine derives from it can step outside the folder it names or name
// another file, and no part longer than a file name may be. Throws ServeError BAD_REQUEST naming `key`.
std::filesystem::path checkedRequestPath(const std::string& text, std::string_view key);

// Throws ServeError BAD_REQUEST naming `key` when `text` holds a NUL character.
void refuseNul(const std::string& text, std::string_view key);

// Checks every path among the params of `method` as checkedRequestPath does, before the method
// runs: the first that is not absolute, holds "." or ".." parts, a NUL or a part too long fails
// with BAD_REQUEST naming its key ("out", "tries.log", "folders.2"); a template that may be a
// path or a word is refused only for a NUL. Paths of methods not listed, and members that are
// not text, are left to the method's own reading.
void checkRequestPaths(std::string_view method, const core::Json& params);

// True when `inner` is `outer` or lies inside it, comparing the paths' parts lexically.
bool pathWithin(const std::filesystem::path& inner, const std::filesystem::path& outer);

}  // namespace qm::engine
