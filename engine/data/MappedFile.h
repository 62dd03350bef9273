#pragma once
// A read-only memory mapping of a whole file. The mapping stays valid when the file is renamed or
// removed afterwards, so an open store survives being moved under the engine.
//
// A file cut short in place while mapped (a sync tool writing over it, a damaged disk) would end
// the process with SIGBUS on the next read past its new end. The engine's fault handler asks
// recoverFault() first: the pages of that mapping are replaced by zeros, the read goes on, and the
// mapping counts as damaged until it is released; the request being answered then fails with
// STORE_ERROR naming the file (see damagedFile()).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct stat;

namespace qm::engine::data {

// What the file system says of a file: enough to tell that it was written, touched or replaced.
struct FileFacts {
    int64_t size = 0, modifiedNs = 0, changedNs = 0;
    uint64_t device = 0, inode = 0;
    static FileFacts of(const struct ::stat& st);
    // The facts of the file at `path` (links followed); nothing when it can't be found.
    static std::optional<FileFacts> of(const std::filesystem::path& path);
    friend bool operator==(const FileFacts&, const FileFacts&) = default;
};

class MappedFile {
public:
    MappedFile() = default;
    // How the pages come in: on first read, or all at once as the file is mapped (for a file read
    // through once, such as a text file being imported).
    enum class Pages { onDemand, allAtOnce };
    // Maps the file; throws DataError naming the file when it can't be opened or mapped.
    explicit MappedFile(const std::filesystem::path& path, Pages pages = Pages::onDemand);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    std::string_view text() const { return {reinterpret_cast<const char*>(data_), size_}; }
    // What the file system said of the file as it was mapped.
    const FileFacts& facts() const { return facts_; }

    // The checksum (columnDigest) the file's bytes from `from` on must give, as its store wrote
    // it. A mapping with one is watched for being written over in place while it is live (see
    // damagedFile()).
    void expectDigest(size_t from, std::string digest) const;

    // Called from the SIGBUS handler (async-signal-safe): when `address` lies in a live mapping,
    // replaces that mapping's pages by zeros, marks it damaged and returns true.
    static bool recoverFault(const void* address) noexcept;
    // How many faults were recovered since the process started.
    static uint64_t faultCount() noexcept;
    // The path of a live mapping that has been damaged, or "" when there is none: cut short under
    // it, or, for a mapping with an expected checksum, written over since it was mapped so that
    // its bytes no longer give that checksum. What is cheap comes first: only a file whose size,
    // times or identity changed since it was mapped is hashed again, once per change.
    static std::string damagedFile();

    // The sentence for a request answered while `file` was damaged or written over.
    static std::string damagedSentence(const std::string& file);
    // Throws DataError "STORE_ERROR" (damagedSentence) when a live mapping is damaged, or one that
    // a running job watches moved (JobWatch): a job calls it before it puts its output in place,
    // so nothing built on the damaged data counts as done.
    static void refuseIfDamaged();

    // The files of one store watched for as long as a job reads them. A file whose size, change
    // time or identity moves meanwhile may have shown the job other bytes for a while, even when
    // what it holds in the end is what it held: written over and put back, touched, or replaced by
    // another file and that one by the first again. The files mapped from the store's folder when
    // the watch begins are watched from then on, those mapped later from when they are mapped.
    class JobWatch {
    public:
        explicit JobWatch(const std::filesystem::path& storeFolder);
        ~JobWatch();
        JobWatch(const JobWatch&) = delete;
        JobWatch& operator=(const JobWatch&) = delete;
        // The first watched file that moved since its watch began, or "".
        std::string movedFile() const;

    private:
        std::string prefix_;
    };

private:
    void release();
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    FileFacts facts_;
    bool mapped_ = false;
    int slot_ = -1;  // its entry among the live mappings the fault handler knows
};

// Reads a whole file into `into` (its memory reused); throws DataError naming the file, as
// MappedFile does, when it can't be opened or read.
void readWholeFile(const std::filesystem::path& path, std::string& into);

// Starts writing `size` bytes of the file open as `fd`, from `offset`, just written, out to the
// disk without waiting for them, so that the disk works while the rest of the file is made and a
// flush at its end finds little left to do. Best effort: a failure shows in that flush.
void startWritingOut(int fd, int64_t offset, size_t size);

}  // namespace qm::engine::data
