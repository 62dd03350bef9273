#include "engine/data/VerifiedFiles.h"

#include <algorithm>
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

std::vector<VerifiedFiles::Entry> VerifiedFiles::read(const fs::path& file) {
    std::vector<Entry> entries;
    std::error_code ec;
    if (!fs::exists(file, ec)) return entries;
    try {
        const core::Json j = core::parseJson(core::readFile(file));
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
    core::Json files = core::Json::array();
    for (const auto& e : merged)
        files.push_back(core::Json{{"device", e.facts.device},
                                   {"inode", e.facts.inode},
                                   {"size", e.facts.size},
                                   {"modified_ns", e.facts.modifiedNs},
                                   {"changed_ns", e.facts.changedNs},
                                   {"checksum", e.checksum}});
    try {
        std::error_code ec;
        fs::create_directories(file_.parent_path(), ec);
        core::writeFileAtomically(file_, core::dumpCompact(core::Json{{"files", files}}) + "\n");
        entries_ = std::move(merged);
        added_.clear();
    } catch (const std::exception&) {
        // Not remembered: hashed again next time.
    }
}

}  // namespace qm::engine::data
