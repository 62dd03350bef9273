#pragma once
// Whole-file reading and atomic writing.
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace qm::core {

// Reads a whole file; throws std::system_error naming the path when it can't.
std::string readFile(const std::filesystem::path& path);

// Something other than a regular file sits where a file is to be read: a folder, a pipe, a
// device, a socket. what() is the sentence "<path> is not a regular file."; code().message() is
// "not a regular file", for messages that put the reason after the file's name.
class NotRegularFile : public std::system_error {
public:
    explicit NotRegularFile(const std::filesystem::path& path);
    const char* what() const noexcept override { return sentence_.c_str(); }

private:
    std::string sentence_;
};

// Opens `path` for reading only when it is a regular file (a link to one is followed), without
// ever waiting: a pipe nobody writes, a device or a socket is refused at once instead of holding
// the reader. Gives the open descriptor (close-on-exec, blocking reads), which the caller closes.
// Throws NotRegularFile when something else sits there, std::system_error naming the path when it
// can't be opened.
int openRegularFile(const std::filesystem::path& path);

// readFile of a path someone else chose: only a regular file is read (openRegularFile).
std::string readRegularFile(const std::filesystem::path& path);

// An output path that can't take a file: something other than a regular file sits there (a
// folder, a device, a pipe, a socket, a link to nothing). what() is the sentence, naming the path.
class PathRefused : public std::system_error {
public:
    PathRefused(const std::filesystem::path& path, std::string sentence);
    const char* what() const noexcept override { return sentence_.c_str(); }

private:
    std::string sentence_;
};

// Files whose flush to disk is put off, to be made durable together by sync(): every file's bytes
// and each folder holding them once, side by side. Each flush of its own waits for a commit of
// the file system's journal; flushed at once, the files share a few. For the files of a folder
// nobody relies on before sync() returns, such as a private folder put in place whole afterwards.
class PendingSyncs {
public:
    PendingSyncs() = default;
    PendingSyncs(const PendingSyncs&) = delete;
    PendingSyncs& operator=(const PendingSyncs&) = delete;

    // Notes a file written (under its final name) and not yet flushed. Safe from any thread.
    void add(const std::filesystem::path& file);
    // Flushes every file noted and the folders holding them, and forgets them. Throws
    // std::system_error naming the first file (in the order noted) or folder that can't be flushed.
    void sync();

private:
    std::mutex mutex_;
    std::vector<std::filesystem::path> files_;
};

// Writes `bytes` to a temporary file in the same folder, flushes it to disk and renames it over
// `path`, so readers see the old file or the new one, never a part. A link to a regular file is
// written through: the file it points to is replaced, the link stays. Anything else at `path`
// that is not a regular file is left alone and refused (PathRefused). Throws std::system_error
// naming the path; on failure the previous file is untouched and the temporary file removed.
// With `later` the flushes (of the file and of its folder) are left to later->sync().
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, PendingSyncs* later = nullptr);

// For a file that must appear only after other steps: writes `bytes` to a fresh hidden file in
// `folder` (its flushes left to later->sync(), which must run before the file is named) and
// returns the hidden file's name. nameHiddenFile later gives it `name` in the folder it is in
// then (the folder may have moved meanwhile) and makes that durable. Throws std::system_error
// naming the file; a hidden file left behind by a failure is the caller's to remove with its folder.
std::string writeHiddenFile(const std::filesystem::path& folder, std::string_view name, std::string_view bytes,
                            PendingSyncs& later);
void nameHiddenFile(const std::filesystem::path& folder, const std::string& hidden, std::string_view name);

// A file written in pieces, kept under a hidden temporary name beside its path until commit()
// renames it over the path (a link to a regular file is written through, as writeFileAtomically
// does), so readers see the old file or the whole new one. Every failure throws std::system_error
// naming the path (PathRefused for a path that can't take a file). Destroyed uncommitted, the
// temporary file is removed and the path is left as it was.
class StagedFile {
public:
    // With `later` the flushes close() and commit() make are left to later->sync() (the file is
    // noted there once committed).
    explicit StagedFile(const std::filesystem::path& path, PendingSyncs* later = nullptr);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    void write(std::string_view bytes);
    // Makes the bytes durable and closes the temporary file; no more writes.
    void close();
    // Closes if still open, then renames the file into place.
    void commit();

private:
    std::filesystem::path path_;
    std::filesystem::path tmp_;
    PendingSyncs* later_ = nullptr;
    int fd_ = -1;
    bool committed_ = false;
};

// Creates `path` holding `bytes`: written whole under a temporary name beside it and moved into
// place only if nothing is there yet, so an existing file is never overwritten and no reader sees
// part of the new one. Throws std::system_error naming the path (EEXIST when something is there);
// nothing is left behind on failure.
void writeNewFile(const std::filesystem::path& path, std::string_view bytes);

// Renames `from` to `to` only when nothing is at `to`: 0, or the errno (EEXIST or ENOTEMPTY when
// something is there). Where the file system has no such rename, a file is moved by a hard link.
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// renameNoReplace that also moves between file systems: there the file or folder is copied under
// a hidden name beside `to`, that is moved into place, and then `from` is removed. A copy that
// fails leaves nothing behind (its error is thrown).
int moveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// A file-system failure as the user's sentence: what was done, to which paths, and why
// ("Can't rename /a/.x.staging-1-0 to /a/x: No space left on device.").
std::string fileSystemSentence(const std::filesystem::filesystem_error& error);

// The path a file written at `path` ends up at: `path` itself, or for a link to a regular file
// the file it points to. Throws PathRefused when something that is not a regular file sits there.
std::filesystem::path outputFileTarget(const std::filesystem::path& path);

}  // namespace qm::core
