/*
 * Resolves folders from an environment map through a chain of fallbacks: a variable's own value,
 * then a folder inside the user's home, which comes from HOME or the account database. The chain
 * gives nothing when no home is found; the OrRoot forms then build the same path under the root.
 */
#include "core/io/HomeFolder.h"

#include <pwd.h>
#include <unistd.h>

extern char** environ;

namespace qm::core {

namespace fs = std::filesystem;

namespace {
const char* const kOverride = "QUILLMAR_HOME";

// Unset and empty both give an empty string, which as a path is not absolute, so callers fall
// through alike.
std::string lookup(const Environment& env, const std::string& key) {
    auto it = env.find(key);
    return it == env.end() ? std::string() : it->second;
}
}  // namespace

Environment processEnvironment() {
    Environment env;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        const auto eq = entry.find('=');
        if (eq == std::string_view::npos) continue;
        // Splitting at the first '=' keeps later ones in the value: "A=b=c" gives A the value
        // "b=c". For a repeated name, emplace keeps the first entry.
        env.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
    return env;
}

std::optional<fs::path> userHomeFolder(const Environment& environment) {
    if (fs::path home = lookup(environment, "HOME"); home.is_absolute()) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        fs::path account = pw->pw_dir;
        if (account.is_absolute()) return account;
    }
    return std::nullopt;
}

std::optional<fs::path> baseFolder(const Environment& environment, const std::string& variable,
                                   const fs::path& fallback) {
    if (fs::path given = lookup(environment, variable); given.is_absolute()) return given;
    // The fallback must be relative: joining an absolute path would drop the home folder and give
    // the fallback alone.
    if (auto home = userHomeFolder(environment)) return *home / fallback;
    return std::nullopt;
}

std::optional<fs::path> homeFolder(const Environment& environment) {
    if (const std::string given = lookup(environment, kOverride); !given.empty()) {
        std::error_code ec;
        fs::path p = fs::absolute(fs::path(given), ec);
        return ec ? fs::path(given) : p;
    }
    if (auto data = baseFolder(environment, "XDG_DATA_HOME", ".local/share")) return *data / "Quillmar";
    return std::nullopt;
}

std::optional<fs::path> homeFolder() { return homeFolder(processEnvironment()); }

bool homeFolderOverridden(const Environment& environment) { return !lookup(environment, kOverride).empty(); }

fs::path homeFolderOrRoot(const Environment& environment) {
    return homeFolder(environment).value_or("/.local/share/Quillmar");
}

fs::path homeFolderOrRoot() { return homeFolderOrRoot(processEnvironment()); }

fs::path baseFolderOrRoot(const Environment& environment, const std::string& variable, const fs::path& fallback) {
    return baseFolder(environment, variable, fallback).value_or(fs::path("/") / fallback);
}

}  // namespace qm::core
