#include "engine/data/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <cstring>
#include <system_error>
#include <vector>

#include "core/io/Files.h"
#include "engine/data/ColumnDigest.h"
#include "engine/data/DataTypes.h"

namespace qm::engine::data {

namespace {
// The live mappings, for the fault handler: it reads only the atomics. A mapping that finds no free
// entry is simply not recoverable.
struct MappingSlot {
    std::atomic<uintptr_t> begin{0};
    std::atomic<size_t> size{0};
    std::atomic<bool> damaged{false};
};
constexpr int kMappingSlots = 4096;
MappingSlot mappingSlots[kMappingSlots];
// One past the highest slot taken so far: a look over the slots stops there rather than reading
// the whole table (pages the process never wrote otherwise).
std::atomic<int> slotsTaken{0};
std::atomic<uint64_t> recoveredFaults{0};

// The rest of a live mapping's entry, for threads other than the fault handler. The mutex is also
// held while a mapping's bytes are hashed again, so that it is not released meanwhile.
struct MappingNote {
    std::string path;
    FileFacts facts;  // when it was mapped, or last found to hold the same bytes
    std::string digest;  // the expected checksum of the bytes from `digestFrom` on; "" for none
    size_t digestFrom = 0;
    std::optional<FileFacts> watched;  // the facts when a running job's watch of it began
};
std::mutex mappingNotesMutex;
// One entry per slot up to the highest slot used so far, grown as slots are taken (a table for
// every slot would be cleared at each start of the process, for the few a command uses).
std::vector<MappingNote> mappingNotes;
// The store folders (each ending in "/") that running jobs watch, one entry per watch.
std::vector<std::string> watchedFolders;

bool isWatched(const std::string& path) {
    for (const auto& folder : watchedFolders)
        if (path.compare(0, folder.size(), folder) == 0) return true;
    return false;
}

// What the file system says of the file at `path` now; a file that is gone has size -1.
FileFacts factsNow(const std::string& path) {
    if (auto there = FileFacts::of(path)) return *there;
    FileFacts gone;
    gone.size = -1;
    return gone;
}

// Whether what `was` and `now` say differ in a way only a write or a replacement brings: the
// size, the change time (moved by every write, also when the modification time is put back) or
// the file's identity.
bool moved(const FileFacts& was, const FileFacts& now) {
    return was.size != now.size || was.changedNs != now.changedNs || was.device != now.device || was.inode != now.inode;
}

size_t pageRounded(size_t n) {
    static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return (n + page - 1) / page * page;
}

int registerMapping(const void* begin, size_t size, const std::filesystem::path& path, const struct stat& st) {
    for (int i = 0; i < kMappingSlots; ++i) {
        uintptr_t expected = 0;
        if (mappingSlots[i].begin.compare_exchange_strong(expected, reinterpret_cast<uintptr_t>(begin))) {
            for (int seen = slotsTaken.load(); seen <= i && !slotsTaken.compare_exchange_weak(seen, i + 1);) {
            }
            {
                std::lock_guard lock(mappingNotesMutex);
                if (mappingNotes.size() <= static_cast<size_t>(i)) mappingNotes.resize(static_cast<size_t>(i) + 1);
                MappingNote& note = mappingNotes[static_cast<size_t>(i)];
                note = MappingNote{path.string(), FileFacts::of(st), {}, 0, std::nullopt};
                if (isWatched(note.path)) note.watched = note.facts;
            }
            mappingSlots[i].damaged.store(false);
            mappingSlots[i].size.store(size);
            return i;
        }
    }
    return -1;
}

void unregisterMapping(int slot) {
    if (slot < 0) return;
    std::lock_guard lock(mappingNotesMutex);
    mappingNotes[static_cast<size_t>(slot)].digest.clear();
    mappingNotes[static_cast<size_t>(slot)].watched.reset();
    mappingSlots[slot].size.store(0);
    mappingSlots[slot].damaged.store(false);
    mappingSlots[slot].begin.store(0);
}
}  // namespace

FileFacts FileFacts::of(const struct ::stat& st) {
    FileFacts f;
    f.size = static_cast<int64_t>(st.st_size);
    f.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    f.changedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    f.device = static_cast<uint64_t>(st.st_dev);
    f.inode = static_cast<uint64_t>(st.st_ino);
    return f;
}

std::optional<FileFacts> FileFacts::of(const std::filesystem::path& path) {
    struct ::stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return of(st);
}

bool MappedFile::recoverFault(const void* address) noexcept {
    const auto a = reinterpret_cast<uintptr_t>(address);
    for (auto& slot : mappingSlots) {
        const uintptr_t begin = slot.begin.load();
        const size_t size = slot.size.load();
        if (begin == 0 || a < begin || a >= begin + pageRounded(size)) continue;
        void* p = ::mmap(reinterpret_cast<void*>(begin), pageRounded(size), PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (p == MAP_FAILED) return false;
        slot.damaged.store(true);
        recoveredFaults.fetch_add(1);
        return true;
    }
    return false;
}

uint64_t MappedFile::faultCount() noexcept { return recoveredFaults.load(); }

std::string MappedFile::damagedFile() {
    for (int i = 0, taken = slotsTaken.load(); i < taken; ++i) {
        if (mappingSlots[i].begin.load() == 0 || !mappingSlots[i].damaged.load()) continue;
        std::lock_guard lock(mappingNotesMutex);
        return static_cast<size_t>(i) < mappingNotes.size() ? mappingNotes[static_cast<size_t>(i)].path : std::string();
    }
    // A file written over in place shows its new bytes through the mapping: what was read from it
    // may mix two versions. Only a file whose facts changed is hashed again.
    std::lock_guard lock(mappingNotesMutex);
    for (size_t i = 0; i < mappingNotes.size(); ++i) {
        MappingNote& note = mappingNotes[i];
        const uintptr_t begin = mappingSlots[i].begin.load();
        if (begin == 0 || note.digest.empty()) continue;
        FileFacts now;
        now.size = -1;  // gone
        if (auto there = FileFacts::of(note.path)) now = *there;
        if (now == note.facts) continue;
        const size_t size = mappingSlots[i].size.load();
        const auto* bytes = reinterpret_cast<const uint8_t*>(begin);
        if (note.digestFrom > size || columnDigest(bytes + note.digestFrom, size - note.digestFrom) != note.digest)
            return note.path;
        // The same bytes (touched, copied over with the same contents, or removed or replaced by a
        // new file while this mapping keeps the old one): nothing read from it changed.
        note.facts = now;
    }
    return {};
}

void MappedFile::expectDigest(size_t from, std::string digest) const {
    if (slot_ < 0) return;
    std::lock_guard lock(mappingNotesMutex);
    MappingNote& note = mappingNotes[static_cast<size_t>(slot_)];
    note.digest = std::move(digest);
    note.digestFrom = from;
}

std::string MappedFile::damagedSentence(const std::string& file) {
    return "The store file " + file + " was cut short or changed while the engine had it open. Open the data again.";
}

namespace {
// The first live mapping watched by a job whose path begins with `prefix` ("" for every one) and
// whose file moved since its watch began, or "".
std::string firstMovedUnderWatch(const std::string& prefix) {
    std::lock_guard lock(mappingNotesMutex);
    for (size_t i = 0; i < mappingNotes.size(); ++i) {
        const MappingNote& note = mappingNotes[i];
        if (mappingSlots[i].begin.load() == 0 || !note.watched || note.path.compare(0, prefix.size(), prefix) != 0) continue;
        if (moved(*note.watched, factsNow(note.path))) return note.path;
    }
    return {};
}
}  // namespace

void MappedFile::refuseIfDamaged() {
    std::string damaged = damagedFile();
    if (damaged.empty()) damaged = firstMovedUnderWatch("");
    if (!damaged.empty()) throw DataError("STORE_ERROR", damagedSentence(damaged));
}

MappedFile::JobWatch::JobWatch(const std::filesystem::path& storeFolder) {
    prefix_ = storeFolder.string();
    if (prefix_.empty() || prefix_.back() != '/') prefix_ += '/';
    std::lock_guard lock(mappingNotesMutex);
    watchedFolders.push_back(prefix_);
    for (size_t i = 0; i < mappingNotes.size(); ++i) {
        MappingNote& note = mappingNotes[i];
        if (mappingSlots[i].begin.load() == 0 || note.watched || note.path.compare(0, prefix_.size(), prefix_) != 0) continue;
        note.watched = factsNow(note.path);
    }
}

MappedFile::JobWatch::~JobWatch() {
    std::lock_guard lock(mappingNotesMutex);
    watchedFolders.erase(std::find(watchedFolders.begin(), watchedFolders.end(), prefix_));
    if (isWatched(prefix_)) return;  // another watch of the same folder goes on
    for (auto& note : mappingNotes)
        if (note.path.compare(0, prefix_.size(), prefix_) == 0) note.watched.reset();
}

std::string MappedFile::JobWatch::movedFile() const { return firstMovedUnderWatch(prefix_); }

namespace {

// The store file opened for reading, with its facts; a STORE_ERROR naming it when either fails.
int openStoreFile(const std::filesystem::path& path, struct stat& st) {
    int fd = -1;
    try {
        fd = core::openRegularFile(path);
    } catch (const core::NotRegularFile& e) {
        throw DataError("STORE_ERROR", e.what());
    } catch (const std::system_error& e) {
        throw DataError("STORE_ERROR", "Can’t open " + path.filename().string() + " of the store: " +
                                        std::strerror(e.code().value()) + ".");
    }
    if (::fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        throw DataError("STORE_ERROR", "Can’t read " + path.filename().string() + ": " + std::strerror(e) + ".");
    }
    return fd;
}

}  // namespace

MappedFile::MappedFile(const std::filesystem::path& path, Pages pages) {
    struct stat st {};
    const int fd = openStoreFile(path, st);
    size_ = static_cast<size_t>(st.st_size);
    facts_ = FileFacts::of(st);
    if (size_ > 0) {
        void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | (pages == Pages::allAtOnce ? MAP_POPULATE : 0), fd, 0);
        if (p == MAP_FAILED) {
            int e = errno;
            ::close(fd);
            throw DataError("STORE_ERROR", "Can’t map " + path.filename().string() + ": " + std::strerror(e) + ".");
        }
        data_ = static_cast<const uint8_t*>(p);
        mapped_ = true;
        slot_ = registerMapping(p, size_, path, st);
    }
    ::close(fd);
}

MappedFile::~MappedFile() { release(); }

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(other.data_), size_(other.size_), facts_(other.facts_), mapped_(other.mapped_), slot_(other.slot_) {
    other.data_ = nullptr;
    other.size_ = 0;
    other.mapped_ = false;
    other.slot_ = -1;
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        release();
        data_ = other.data_;
        size_ = other.size_;
        facts_ = other.facts_;
        mapped_ = other.mapped_;
        slot_ = other.slot_;
        other.data_ = nullptr;
        other.size_ = 0;
        other.mapped_ = false;
        other.slot_ = -1;
    }
    return *this;
}

void MappedFile::release() {
    unregisterMapping(slot_);
    slot_ = -1;
    if (mapped_) ::munmap(const_cast<uint8_t*>(data_), size_);
    data_ = nullptr;
    size_ = 0;
    mapped_ = false;
}

void readWholeFile(const std::filesystem::path& path, std::string& into) {
    into.clear();
    struct stat st {};
    const int fd = openStoreFile(path, st);
    // As much as the file held when it was opened, as a mapping would show.
    const size_t size = static_cast<size_t>(st.st_size);
    into.resize(size);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, into.data() + got, size - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            throw DataError("STORE_ERROR", "Can’t read " + path.filename().string() + ": " + std::strerror(e) + ".");
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    into.resize(got);
    ::close(fd);
}

void startWritingOut(int fd, int64_t offset, size_t size) {
    if (size > 0) ::sync_file_range(fd, offset, static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
}

}  // namespace qm::engine::data
