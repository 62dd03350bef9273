#pragma once
// Reading the files whose paths the user controls (a project's files, the data library's, a run's)
// without ever waiting on what sits there: a pipe, a device or a socket put where a file belongs is
// refused with a sentence naming it. Nothing is opened in a way that waits for a pipe's writer.
#include <filesystem>
#include <string>
#include <system_error>

namespace qm::kit::RegularFile {

// The category of the refusal; its message is "it is not a regular file".
const std::error_category& category();

// Something other than a regular file sits at a path that is read as one. what() is
// "<path> is not a regular file."; code().message() says why without the path.
class Refused : public std::system_error {
public:
    explicit Refused(const std::filesystem::path& path);
    const char* what() const noexcept override { return sentence_.c_str(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::string sentence_;
};

// Throws Refused when the path, followed through links, names anything but a regular file. Only
// looks: when nothing is there or it can't be looked at, it returns, and a read then says why.
void check(const std::filesystem::path& path);

// The whole file. What sits there is looked at before it is opened, and opened without waiting
// (so a pipe never holds the reader), then refused unless it is a regular file. Other failures
// throw std::system_error naming the path.
std::string read(const std::filesystem::path& path);

}  // namespace qm::kit::RegularFile
