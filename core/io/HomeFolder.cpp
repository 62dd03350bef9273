#include "core/io/HomeFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace qm::core {

namespace fs = std::filesystem;

std::optional<fs::path> homeFolder() {
    if (const char* given = std::getenv("QUILLMAR_HOME"); given && *given) {
        std::error_code ec;
        fs::path p = fs::absolute(fs::path(given), ec);
        return ec ? fs::path(given) : p;
    }
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && fs::path(data).is_absolute())
        return fs::path(data) / "Quillmar";
    fs::path user;
    if (const char* home = std::getenv("HOME"); home && fs::path(home).is_absolute()) user = home;
    else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && fs::path(pw->pw_dir).is_absolute())
        user = pw->pw_dir;
    if (user.empty()) return std::nullopt;
    return user / ".local/share/Quillmar";
}

}  // namespace qm::core
