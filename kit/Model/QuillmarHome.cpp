#include "kit/Model/QuillmarHome.h"

#include <pwd.h>
#include <unistd.h>

extern char** environ;

namespace qm::kit {

namespace {
std::string lookup(const QuillmarHome::Environment& env, const std::string& key) {
    auto it = env.find(key);
    return it == env.end() ? std::string() : it->second;
}

std::filesystem::path absolute(const std::string& path) {
    std::error_code ec;
    auto p = std::filesystem::absolute(std::filesystem::path(path), ec);
    return ec ? std::filesystem::path(path) : p;
}
}  // namespace

QuillmarHome::Environment QuillmarHome::processEnvironment() {
    Environment env;
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        auto eq = entry.find('=');
        if (eq == std::string::npos) continue;
        env.emplace(entry.substr(0, eq), entry.substr(eq + 1));
    }
    return env;
}

std::filesystem::path QuillmarHome::url(const Environment& environment) {
    std::string override = lookup(environment, environmentKey);
    if (!override.empty()) return absolute(override);
    // The XDG base directory rules: a relative XDG_DATA_HOME is invalid and ignored.
    std::string dataHome = lookup(environment, "XDG_DATA_HOME");
    if (!dataHome.empty() && dataHome.front() == '/') return std::filesystem::path(dataHome) / "Quillmar";
    std::string home = lookup(environment, "HOME");
    if (home.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    }
    return std::filesystem::path(home) / ".local" / "share" / "Quillmar";
}

bool QuillmarHome::isOverridden(const Environment& environment) {
    return !lookup(environment, environmentKey).empty();
}

}  // namespace qm::kit
