#include "engine/out/ReproCompare.h"

#include <algorithm>
#include <map>

#include "core/csv/RunFileError.h"
#include "core/io/Files.h"
#include "core/io/Sha256.h"

namespace qm::engine::out {

namespace fs = std::filesystem;
using core::Json;
using core::ReproFile;

namespace {

bool reproEndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The lines of a text without their line feeds; a last line without one counts too.
std::vector<std::string_view> reproLines(std::string_view text) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') {
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

// A line as JSON text: valid UTF-8, cut on a character boundary at the byte limit.
std::string reproLineText(std::string_view line) {
    if (line.size() > kReproLineBytes) {
        size_t cut = kReproLineBytes;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        line = line.substr(0, cut);
    }
    return core::utf8Lossy(line);
}

ReproFile::CSV reproCsvDetail(std::string_view saved, std::string_view rerun) {
    const auto a = reproLines(saved);
    const auto b = reproLines(rerun);
    const size_t n = std::max(a.size(), b.size());
    size_t i = 0;
    while (i < n && i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    // Lines all alike: the files differ only in their last line feed, which belongs to the last line.
    if (i == n && n > 0) i = n - 1;
    ReproFile::CSV c;
    c.rows = {static_cast<int64_t>(a.empty() ? 0 : a.size() - 1), static_cast<int64_t>(b.empty() ? 0 : b.size() - 1)};
    c.line = static_cast<int64_t>(i + 1);
    if (i < a.size()) c.folder = reproLineText(a[i]);
    if (i < b.size()) c.rerun = reproLineText(b[i]);
    return c;
}

struct ReproJsonDiff {
    std::vector<ReproFile::JSON::Value> values;
    int64_t count = 0;

    void add(const std::string& key, const Json* saved, const Json* rerun) {
        ++count;
        if (values.size() >= kReproJsonValues) return;
        ReproFile::JSON::Value v;
        v.key = key.empty() ? "(whole file)" : key;
        if (saved) v.folder = core::JSONValue(*saved);
        if (rerun) v.rerun = core::JSONValue(*rerun);
        values.push_back(std::move(v));
    }

    static std::string member(const std::string& key, const std::string& name) {
        return key.empty() ? name : key + "." + name;
    }
    static std::string element(const std::string& key, size_t i) { return key + "[" + std::to_string(i) + "]"; }

    // Leaves that differ in type or value; a member or element on one side only counts once.
    void walk(const std::string& key, const Json& a, const Json& b) {
        if (a.is_object() && b.is_object()) {
            for (auto it = a.begin(); it != a.end(); ++it) {
                auto other = b.find(it.key());
                if (other == b.end()) add(member(key, it.key()), &it.value(), nullptr);
                else walk(member(key, it.key()), it.value(), *other);
            }
            for (auto it = b.begin(); it != b.end(); ++it)
                if (!a.contains(it.key())) add(member(key, it.key()), nullptr, &it.value());
            return;
        }
        if (a.is_array() && b.is_array()) {
            const size_t common = std::min(a.size(), b.size());
            for (size_t i = 0; i < common; ++i) walk(element(key, i), a[i], b[i]);
            for (size_t i = common; i < a.size(); ++i) add(element(key, i), &a[i], nullptr);
            for (size_t i = common; i < b.size(); ++i) add(element(key, i), nullptr, &b[i]);
            return;
        }
        if (a.type() != b.type() || a != b) add(key, &a, &b);
    }
};

std::optional<ReproFile::JSON> reproJsonDetail(std::string_view saved, std::string_view rerun) {
    Json a, b;
    try {
        a = core::parseJson(saved);
        b = core::parseJson(rerun);
    } catch (const std::exception&) {
        return std::nullopt;  // not JSON on some side: sizes and digests say what can be said
    }
    ReproJsonDiff diff;
    diff.walk("", a, b);
    if (diff.count == 0) return std::nullopt;  // the same values, written differently
    ReproFile::JSON d;
    d.more = diff.count - static_cast<int64_t>(diff.values.size());
    d.values = std::move(diff.values);
    return d;
}

// The relative paths of the regular files below `root`, hidden names and links passed over.
void reproListFiles(const fs::path& root, std::map<std::string, int>& into, int side) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
    if (ec) throw std::system_error(ec, root.string());
    for (; it != end; it.increment(ec)) {
        if (ec) throw std::system_error(ec, root.string());
        const std::string leaf = it->path().filename().string();
        if (!leaf.empty() && leaf.front() == '.') {
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        // Links are passed over: only the folder's own files are read.
        if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
        into[fs::relative(it->path(), root).generic_string()] |= side;
    }
}

}  // namespace

ReproFile compareFile(const std::string& name, const std::optional<std::string>& saved,
                      const std::optional<std::string>& rerun) {
    ReproFile f;
    f.file = name;
    if (!saved) {
        f.status = ReproFile::Status::newFile;
        return f;
    }
    if (!rerun) {
        f.status = ReproFile::Status::missing;
        return f;
    }
    if (*saved == *rerun) {
        f.status = ReproFile::Status::same;
        return f;
    }
    f.status = ReproFile::Status::different;
    f.bytes = ReproFile::Bytes{{static_cast<int64_t>(saved->size()), static_cast<int64_t>(rerun->size())},
                               {core::sha256Hex(*saved), core::sha256Hex(*rerun)}};
    if (reproEndsWith(name, ".csv")) f.csv = reproCsvDetail(*saved, *rerun);
    else if (reproEndsWith(name, ".json")) f.json = reproJsonDetail(*saved, *rerun);
    return f;
}

std::string manifestAsSaved(std::string_view savedManifest, std::string_view rerunManifest) {
    try {
        const Json a = core::parseJson(savedManifest);
        Json b = core::parseJson(rerunManifest);
        if (!a.is_object() || !b.is_object()) return std::string(rerunManifest);
        // The rerun leaves out what the saved manifest's engine didn't write yet: the stamps, and
        // the version that says the files are stamped.
        bool erased = false;
        for (const char* key : {"files", "manifest_version"})
            if (!a.contains(key) && b.contains(key)) erased = b.erase(key) > 0 || erased;
        if (!erased) return std::string(rerunManifest);
        std::string text = core::dumpCompact(b);
        if (!rerunManifest.empty() && rerunManifest.back() == '\n') text += '\n';
        return text;
    } catch (const std::exception&) {
        return std::string(rerunManifest);
    }
}

std::vector<ReproFile> compareFolders(const fs::path& saved, const fs::path& rerun, const std::set<std::string>& leaveOut,
                                      const std::function<void()>& check) {
    std::map<std::string, int> names;  // 1: saved, 2: rerun
    reproListFiles(saved, names, 1);
    reproListFiles(rerun, names, 2);
    std::vector<ReproFile> out;
    for (const auto& [name, sides] : names) {
        if (leaveOut.count(name)) continue;
        if (check) check();
        std::optional<std::string> a, b;
        if (sides & 1) a = core::readRegularFile(saved / name);
        if (sides & 2) b = core::readRegularFile(rerun / name);
        // A folder saved before manifests stamped their files is compared without the stamps.
        if (a && b && (name == "manifest.json" || name.ends_with("/manifest.json"))) b = manifestAsSaved(*a, *b);
        out.push_back(compareFile(name, a, b));
    }
    return out;
}

bool onlyEngineVersionDiffers(std::string_view savedManifest, std::string_view rerunManifest) {
    Json a, b;
    try {
        a = core::parseJson(savedManifest);
        b = core::parseJson(rerunManifest);
    } catch (const std::exception&) {
        return false;
    }
    if (!a.is_object() || !b.is_object()) return false;
    auto va = a.find("engine_version");
    auto vb = b.find("engine_version");
    if (va == a.end() || vb == b.end() || *va == *vb) return false;
    // Byte for byte: the saved text with the rerun's stamp put in place of its own must be the
    // rerun's text.
    const std::string key = "\"engine_version\"";
    const size_t at = savedManifest.find(key);
    if (at == std::string_view::npos) return false;
    size_t v = at + key.size();
    while (v < savedManifest.size() && (savedManifest[v] == ' ' || savedManifest[v] == '\n' || savedManifest[v] == '\t' ||
                                        savedManifest[v] == '\r' || savedManifest[v] == ':'))
        ++v;
    const std::string savedValue = core::dumpCompact(*va);
    if (savedManifest.substr(v, savedValue.size()) != savedValue) return false;
    std::string stamped(savedManifest.substr(0, v));
    stamped += core::dumpCompact(*vb);
    stamped += savedManifest.substr(v + savedValue.size());
    return stamped == rerunManifest;
}

}  // namespace qm::engine::out
