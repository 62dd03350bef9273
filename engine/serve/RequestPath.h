#pragma once
// Paths named in request params, as the engine accepts them.
#include <filesystem>
#include <string>
#include <string_view>

namespace qm::engine {

// The path `text` of the params member `key`: absolute and without "." or ".." parts, so that
// nothing the engine derives from it can step outside the folder it names. Throws ServeError
// BAD_REQUEST naming `key`.
std::filesystem::path checkedRequestPath(const std::string& text, std::string_view key);

// True when `inner` is `outer` or lies inside it, comparing the paths' parts lexically.
bool pathWithin(const std::filesystem::path& inner, const std::filesystem::path& outer);

}  // namespace qm::engine
