#include "engine/data/VerifiedFiles.h"

#include <algorithm>
#include <charconv>
#include <ctime>

#include "core/io/Files.h"
#include "core/io/HomeFolder.h"
#include "core/json/Json.h"

namespace qm::engine::data {

namespace fs = std::filesystem;

namespace {
// The most entries kept; the oldest go first. Enough for many stores of a few dozen files each.
constexpr size_t kMostEntries = 4096;
constexpr int64_t kSettledNs = 2'000'000'000;
}  // namespace

int64_t VerifiedFiles::nowNs() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::shared_ptr<VerifiedFiles> VerifiedFiles::load() {
    const auto home = core::homeFolder();
    return loadFrom(home ? *home / "Caches" / "verified-store-files.json" : fs::path());
}

std::shared_ptr<VerifiedFiles> VerifiedFiles::loadFrom(fs::path file) {
    auto v = std::make_shared<VerifiedFiles>();
    v->file_ = std::move(file);
    if (!v->file_.empty()) v->entries_ = read(v->file_);
    return v;
}

// Reads the record in the exact form save() writes it, entry by entry, without building a JSON
// tree: a record kept for a while holds thousands of entries, and it is read at every open of a
// store. Nothing when the text is in any other form (the JSON reader then takes it).
std::optional<std::vector<VerifiedFiles::Entry>> VerifiedFiles::readAsWritten(std::string_view text) {
    std::vector<Entry> entries;
    size_t at = 0;
    auto literal = [&](std::string_view s) {
        if (text.substr(at, s.size()) != s) return false;
        at += s.size();
        return true;
    };
    auto number = [&](auto& v) {
        const char* from = text.data() + at;
        const char* end = text.data() + text.size();
        const char* digits = from < end && *from == '-' ? from + 1 : from;
        // JSON allows no leading zero but in 0 itself.
        if (digits + 1 < end && digits[0] == '0' && digits[1] >= '0' && digits[1] <= '9') return false;
        const auto r = std::from_chars(from, end, v);
        if (r.ec != std::errc()) return false;
        at = static_cast<size_t>(r.ptr - text.data());
        return true;
    };
    if (!literal("{\"files\":[")) return std::nullopt;
    if (!literal("]")) {
        do {
            Entry e;
            if (!(literal("{\"device\":") && number(e.facts.device) && literal(",\"inode\":") && number(e.facts.inode) &&
                  literal(",\"size\":") && number(e.facts.size) && literal(",\"modified_ns\":") &&
                  number(e.facts.modifiedNs) && literal(",\"changed_ns\":") && number(e.facts.changedNs) &&
                  literal(",\"checksum\":\"")))
                return std::nullopt;
            const size_t close = text.find('"', at);
            if (close == std::string_view::npos) return std::nullopt;
            e.checksum = std::string(text.substr(at, close - at));
            // Escapes and control characters are the JSON reader's.
            if (std::any_of(e.checksum.begin(), e.checksum.end(), [](char c) { return c == '\\' || static_cast<unsigned char>(c) < 0x20; }))
                return std::nullopt;
            at = close + 1;
            if (!literal("}")) return std::nullopt;
            entries.push_back(std::move(e));
        } while (literal(","));
        if (!literal("]")) return std::nullopt;
    }
    if (!literal("}")) return std::nullopt;
    while (at < text.size() && (text[at] == '\n' || text[at] == ' ' || text[at] == '\t' || text[at] == '\r')) ++at;
    if (at != text.size()) return std::nullopt;
    return entries;
}

std::vector<VerifiedFiles::Entry> VerifiedFiles::read(const fs::path& file) {
    std::vector<Entry> entries;
    std::error_code ec;
    if (!fs::exists(file, ec)) return entries;
    try {
        const std::string text = core::readFile(file);
        if (auto quick = readAsWritten(text)) return std::move(*quick);
        const core::Json j = core::parseJson(text);
        for (const auto& e : j.at("files")) {
            Entry entry;
            entry.facts.device = e.at("device").get<uint64_t>();
            entry.facts.inode = e.at("inode").get<uint64_t>();
            entry.facts.size = e.at("size").get<int64_t>();
            entry.facts.modifiedNs = e.at("modified_ns").get<int64_t>();
            entry.facts.changedNs = e.at("changed_ns").get<int64_t>();
            entry.checksum = e.at("checksum").get<std::string>();
            entries.push_back(std::move(entry));
        }
    } catch (const std::exception&) {
        // A record that can't be read remembers nothing: the files are hashed again, and the next
        // save writes a sound record.
        entries.clear();
    }
    return entries;
}

// The record's text, as the JSON writer writes {"files": [...]} in one line, written entry by entry
// (a full record holds thousands of them).
std::string VerifiedFiles::recordText(const std::vector<Entry>& entries) {
    std::string out = "{\"files\":[";
    out.reserve(entries.size() * 160 + 16);
    char digits[24];
    auto number = [&](const char* key, auto v) {
        out += key;
        out.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (i > 0) out += ',';
        number("{\"device\":", e.facts.device);
        number(",\"inode\":", e.facts.inode);
        number(",\"size\":", e.facts.size);
        number(",\"modified_ns\":", e.facts.modifiedNs);
        number(",\"changed_ns\":", e.facts.changedNs);
        out += ",\"checksum\":";
        // A checksum is hex; anything else is quoted by the JSON writer.
        if (std::all_of(e.checksum.begin(), e.checksum.end(), [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; })) {
            out += '"';
            out += e.checksum;
            out += '"';
        } else {
            out += core::dumpCompact(core::Json(e.checksum));
        }
        out += '}';
    }
    out += "]}\n";
    return out;
}

bool VerifiedFiles::holds(const FileFacts& facts, const std::string& checksum) const {
    std::lock_guard lock(mutex_);
    const Entry want{facts, checksum};
    return std::find(entries_.begin(), entries_.end(), want) != entries_.end();
}

void VerifiedFiles::add(const FileFacts& facts, const std::string& checksum, int64_t mappedNs) {
    if (file_.empty() || checksum.empty()) return;
    if (facts.changedNs > mappedNs - kSettledNs || facts.modifiedNs > mappedNs - kSettledNs) return;
    std::lock_guard lock(mutex_);
    Entry e{facts, checksum};
    if (std::find(entries_.begin(), entries_.end(), e) != entries_.end()) return;
    entries_.push_back(e);
    added_.push_back(std::move(e));
}

void VerifiedFiles::save() {
    std::lock_guard lock(mutex_);
    if (file_.empty() || added_.empty()) return;
    // Another process may have written the record since it was loaded: keep its entries, drop the
    // older entries of the same files, then add ours.
    std::vector<Entry> merged = read(file_);
    for (const auto& a : added_) {
        std::erase_if(merged, [&](const Entry& e) {
            return e.facts.device == a.facts.device && e.facts.inode == a.facts.inode;
        });
        merged.push_back(a);
    }
    if (merged.size() > kMostEntries) merged.erase(merged.begin(), merged.end() - kMostEntries);
    try {
        std::error_code ec;
        fs::create_directories(file_.parent_path(), ec);
        core::writeFileAtomically(file_, recordText(merged));
        entries_ = std::move(merged);
        added_.clear();
    } catch (const std::exception&) {
        // Not remembered: hashed again next time.
    }
}

}  // namespace qm::engine::data
