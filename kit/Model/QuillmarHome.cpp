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

std::filesystem::path QuillmarHome::userHome(const Environment& environment) {
    const std::filesystem::path home = lookup(environment, "HOME");
    if (home.is_absolute()) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        const std::filesystem::path account = pw->pw_dir;
        if (account.is_absolute()) return account;
    }
    return "/";
}

std::filesystem::path QuillmarHome::baseFolder(const Environment& environment, const std::string& variable,
                                               const std::filesystem::path& fallback) {
    const std::filesystem::path given = lookup(environment, variable);
    if (given.is_absolute()) return given;
    return userHome(environment) / fallback;
}

std::filesystem::path QuillmarHome::url(const Environment& environment) {
    std::string override = lookup(environment, environmentKey);
    if (!override.empty()) return absolute(override);
    return baseFolder(environment, "XDG_DATA_HOME", ".local/share") / "Quillmar";
}

bool QuillmarHome::isOverridden(const Environment& environment) {
    return !lookup(environment, environmentKey).empty();
}

}  // namespace qm::kit
