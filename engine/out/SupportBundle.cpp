/*
 * Builds a bundle folder from a finished run folder. bundleContents and writeBundle both check the
 * run and take their list from bundleCopied, so the names announced and the names written follow
 * one rule. writeBundle then reads the listed files, passes JSON through cleanBundleJson, fills a
 * temporary folder and renames it into place. Cleaning parses the text, lets BundleCleaner edit
 * the tree and writes it out again only if something changed.
 */
#include "engine/out/SupportBundle.h"

#include <algorithm>
#include <cstdlib>
#include <random>

#include "core/io/Files.h"
#include "core/json/Json.h"
#include "engine/serve/RequestPath.h"
#include "engine/serve/ServeError.h"
#include "engine/serve/Version.h"

namespace qm::engine::out {

namespace fs = std::filesystem;
using core::EngineErrorCode;
using core::Json;

namespace {

constexpr const char* kBundleNote = "note.txt";
constexpr const char* kBundleVersions = "versions.json";

[[noreturn]] void bundleFail(const EngineErrorCode& code, std::string message) { throw ServeError(code, std::move(message)); }

std::string bundleQuoted(const fs::path& p) { return "“" + p.string() + "”"; }

// A regular file that is not a link.
bool bundlePlainFile(const fs::path& p) {
    // symlink_status describes a link itself rather than its target. An error leaves a type other
    // than regular, so a file that can't be examined counts as absent.
    std::error_code ec;
    return fs::symlink_status(p, ec).type() == fs::file_type::regular;
}

bool bundlePlainFolder(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() == fs::file_type::directory;
}

// The scripts of a portfolio run: "scripts/<name>.qlm", numbered names in numeric order first.
std::vector<std::string> bundleScripts(const fs::path& dir) {
    std::vector<std::string> names;
    if (!bundlePlainFolder(dir / "scripts")) return names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir / "scripts", ec)) {
        if (e.path().extension() != ".qlm" || !bundlePlainFile(e.path())) continue;
        names.push_back(e.path().filename().string());
    }
    // The 4 is the length of ".qlm". At most 18 digits are accepted, which fits uint64_t, so
    // stoull can't overflow; a longer number is sorted as text.
    auto number = [](const std::string& n) -> std::optional<uint64_t> {
        std::string stem = n.substr(0, n.size() - 4);
        if (stem.empty() || stem.size() > 18 || !std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        return std::stoull(stem);
    };
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        auto na = number(a), nb = number(b);
        // Compared as numbers, "2.qlm" comes before "10.qlm"; as text it would come after.
        if (na && nb) return *na < *nb;
        // When just one of the two is numbered it goes first, so "10.qlm" precedes "main.qlm".
        if (na || nb) return bool(na);
        return a < b;
    });
    for (auto& n : names) n = "scripts/" + n;
    return names;
}

// The files copied from the run folder, in bundle order.
std::vector<std::string> bundleCopied(const fs::path& dir, bool trades) {
    std::vector<std::string> names;
    auto add = [&](const char* name) {
        if (bundlePlainFile(dir / name)) names.emplace_back(name);
    };
    for (const char* n : {"manifest.json", "config.json", "params.json", "script.qlm", "portfolio.json"}) add(n);
    for (auto& s : bundleScripts(dir)) names.push_back(std::move(s));
    for (const char* n : {"walkforward.json", "assumptions.json", "summary.json", "warnings.json", "symbols.json",
                          "lines.json", "bootstrap.json", "random.json", "stress.json", "capacity.json",
                          "correlation.json"})
        add(n);
    if (trades) add("trades.csv");
    // live.json decides for all three: without it, an input_fills.csv in the folder is left out.
    if (bundlePlainFile(dir / "live.json"))
        for (const char* n : {"live.json", "input_fills.csv", "input_statement.csv"}) add(n);
    return names;
}

void bundleCheckRun(const fs::path& dir) {
    if (!bundlePlainFolder(dir) || !bundlePlainFile(dir / "manifest.json"))
        bundleFail(EngineErrorCode::notFound, bundleQuoted(dir) + " is not a finished run folder: it has no manifest.json.");
}

// Case, "_", "-" and spaces are dropped before matching, so "API_Key" becomes "apikey". The listed
// words match anywhere in the name, but "auth" must be the whole name, otherwise "author" would
// match too.
bool bundleSecretKey(const std::string& key) {
    std::string k;
    for (char c : key) {
        if (c == '_' || c == '-' || c == ' ') continue;
        k += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    for (const char* word : {"password", "passphrase", "secret", "token", "apikey", "credential"})
        if (k.find(word) != std::string::npos) return true;
    return k == "auth" || k == "authorization";
}

// The search resumes after the inserted text, so a replacement that contains the searched text
// can't loop forever. An empty search text would match everywhere, hence the early return.
std::string bundleReplaceAll(std::string text, const std::string& what, const std::string& with) {
    if (what.empty()) return text;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

class BundleCleaner {
public:
    // Trailing slashes are trimmed so that "/home/u/" also matches "/home/u" at the end of a text.
    // A home of "/" is cleared, because otherwise every slash in a text would become "~".
    BundleCleaner(const fs::path& dir, std::string home) : dir_(dir), home_(std::move(home)) {
        while (home_.size() > 1 && home_.back() == '/') home_.pop_back();
        if (home_ == "/") home_.clear();
    }
    // Set on the first edit and never reset, so one cleaner serves one document.
    bool changed = false;

    void clean(Json& j) {
        if (j.is_object()) {
            for (auto it = j.begin(); it != j.end(); ++it) {
                // An object or array under a secret name is walked instead of replaced, so its
                // members are judged by their own names. A null stays null, while a number or
                // boolean is replaced by the text.
                if (bundleSecretKey(it.key()) && !it.value().is_object() && !it.value().is_array() &&
                    !it.value().is_null()) {
                    it.value() = "[removed]";
                    changed = true;
                } else {
                    clean(it.value());
                }
            }
        } else if (j.is_array()) {
            for (auto& e : j) clean(e);
        } else if (j.is_string()) {
            std::string s = j.get<std::string>();
            std::string t = text(s);
            if (t != s) {
                j = t;
                changed = true;
            }
        }
    }

    // Handles the whole-path case first, then the home folder inside longer text. A string that
    // starts with "/" but holds a line break is treated as text, not as a path.
    std::string text(const std::string& s) const {
        if (!s.empty() && s[0] == '/' && s.find('\n') == std::string::npos) {
            fs::path p(s);
            if (pathWithin(p, dir_)) {
                // With dir_ "/r/a", "/r/a/scripts/0.qlm" becomes "scripts/0.qlm", "/r/a/scripts/"
                // becomes "scripts" and "/r/a" itself becomes ".".
                fs::path rel = p.lexically_normal().lexically_relative(dir_.lexically_normal());
                std::string r = rel.generic_string();
                while (!r.empty() && r.back() == '/') r.pop_back();
                return r.empty() ? "." : r;
            }
            return "[path removed]";
        }
        if (s.rfind("~/", 0) == 0) return "[path removed]";
        if (!home_.empty() && s.find(home_) != std::string::npos) return bundleReplaceAll(s, home_, "~");
        return s;
    }

private:
    fs::path dir_;
    std::string home_;
};

std::string bundleHome() {
    const char* h = std::getenv("HOME");
    return h ? std::string(h) : std::string();
}

// Twelve hex digits use the low 48 of the 64 random bits, four bits per digit, so the length is
// fixed.
std::string bundleRandomSuffix() {
    std::random_device rd;
    uint64_t v = (uint64_t(rd()) << 32) ^ rd();
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 12; ++i, v >>= 4) s += hex[v & 15];
    return s;
}

}  // namespace

std::string cleanBundleJson(const std::string& bytes, const fs::path& dir, const std::string& home) {
    BundleCleaner cleaner(dir, home);
    Json j;
    try {
        j = core::parseJson(bytes);
    } catch (const std::exception&) {
        // A damaged file goes as it is, with the home folder taken out of its text.
        std::string h = home;
        while (h.size() > 1 && h.back() == '/') h.pop_back();
        return h.size() > 1 ? bundleReplaceAll(bytes, h, "~") : bytes;
    }
    cleaner.clean(j);
    // Returning the input keeps its spacing and number formatting, which dump could alter.
    if (!cleaner.changed) return bytes;
    return j.dump(2) + "\n";
}

std::vector<std::string> bundleContents(const BundleRequest& request) {
    bundleCheckRun(request.dir);
    auto names = bundleCopied(request.dir, request.trades);
    names.emplace_back(kBundleNote);
    names.emplace_back(kBundleVersions);
    return names;
}

std::vector<std::string> writeBundle(const BundleRequest& request) {
    if (!request.out) bundleFail(EngineErrorCode::badRequest, "No folder was named to write the bundle into.");
    // "…/bundle/" names the folder "bundle", as it would in a terminal.
    const fs::path out = request.out->filename().empty() ? request.out->parent_path() : *request.out;
    bundleCheckRun(request.dir);
    // Both directions are tested: a bundle inside the run folder would add files to the run, and
    // one around it would have to replace a folder that holds the run.
    if (pathWithin(out, request.dir) || pathWithin(request.dir, out))
        bundleFail(EngineErrorCode::badRequest, "A support bundle can’t be written inside the run folder, or around it.");
    std::error_code ec;
    auto status = fs::symlink_status(out, ec);
    bool outExists = status.type() != fs::file_type::not_found && !ec;
    // A link is refused even if it leads to an empty folder. A regular file passes here and gets
    // the "already exists" message below.
    if (outExists && status.type() != fs::file_type::directory && status.type() != fs::file_type::regular) {
        const char* kind = status.type() == fs::file_type::fifo        ? "a pipe"
                           : status.type() == fs::file_type::symlink   ? "a link"
                           : status.type() == fs::file_type::socket    ? "a socket"
                           : status.type() == fs::file_type::character || status.type() == fs::file_type::block ? "a device"
                                                                                                               : "not a folder";
        bundleFail(EngineErrorCode::badRequest, bundleQuoted(out) + " is " + kind +
                                                    ", not a folder: a support bundle is written to a new folder. Choose another name.");
    }
    // is_empty answers false on an error, so a folder that can't be read is refused as well.
    if (outExists && (status.type() != fs::file_type::directory || !fs::is_empty(out, ec)))
        bundleFail(EngineErrorCode::badRequest, bundleQuoted(out) + " already exists and isn’t empty.");

    auto names = bundleCopied(request.dir, request.trades);
    fs::path parent = out.parent_path();
    // Sitting in the same parent as the target keeps the final rename within one folder, and the
    // random suffix keeps two attempts from sharing a temporary folder.
    fs::path temp = parent / ("." + out.filename().string() + ".partial-" + bundleRandomSuffix());
    std::string home = bundleHome();
    try {
        fs::create_directories(parent);
        fs::create_directory(temp);
        for (const auto& name : names) {
            std::string bytes = core::readRegularFile(request.dir / name);
            if (fs::path(name).extension() == ".json") bytes = cleanBundleJson(bytes, request.dir, home);
            fs::path to = temp / name;
            // Needed for names such as "scripts/0.qlm", whose subfolder doesn't exist in the
            // temporary folder yet.
            if (to.parent_path() != temp) fs::create_directories(to.parent_path());
            core::writeFileAtomically(to, bytes);
        }
        // An absent note gives an empty file, so the returned names match what is on disk.
        core::writeFileAtomically(temp / kBundleNote, request.note.value_or(""));
        Json v = Json::object();
        if (request.app) v["app"] = *request.app;
        if (request.os) v["os"] = *request.os;
        v["engine"] = engineVersion();
        v["protocol"] = kProtocolMax;
        core::writeFileAtomically(temp / kBundleVersions, v.dump(2) + "\n");
        // remove deletes a folder only when it is empty. If files were put there since the check,
        // it throws, they stay, and the temporary folder is cleaned up.
        if (outExists) fs::remove(out);
        fs::rename(temp, out);
    } catch (const std::exception& e) {
        // The error_code overload keeps a failed cleanup from throwing and hiding the original
        // error.
        std::error_code cleanup;
        fs::remove_all(temp, cleanup);
        // A ServeError keeps its own code and message; other exceptions become engineError naming
        // the target.
        if (const auto* se = dynamic_cast<const ServeError*>(&e)) throw *se;
        if (const auto* fe = dynamic_cast<const fs::filesystem_error*>(&e))
            bundleFail(EngineErrorCode::engineError,
                       "The support bundle can’t be written to " + bundleQuoted(out) + ". " + core::fileSystemSentence(*fe));
        bundleFail(EngineErrorCode::engineError, "The support bundle can’t be written to " + bundleQuoted(out) + ": " +
                                                     std::string(e.what()));
    }
    names.emplace_back(kBundleNote);
    names.emplace_back(kBundleVersions);
    return names;
}

}  // namespace qm::engine::out
