#pragma once
// The error of every run file reader: which file, which line (0 for the whole file) and what is wrong.
// what() is the sentence the user sees: "orders.csv, line 7: missing column 12".
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace qm::core {

class RunFileError : public std::runtime_error {
public:
    RunFileError(std::string file, int64_t line, std::string message);

    const std::string& file() const { return file_; }
    int64_t line() const { return line_; }
    const std::string& message() const { return message_; }
    // file, then ", line N" when the line is 1 or more, then ": " and the message.
    std::string description() const { return what(); }

    friend bool operator==(const RunFileError& a, const RunFileError& b) {
        return a.file_ == b.file_ && a.line_ == b.line_ && a.message_ == b.message_;
    }

private:
    std::string file_;
    int64_t line_;
    std::string message_;
};

// Bytes as text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string utf8Lossy(std::string_view bytes);

}  // namespace qm::core

template <>
struct std::hash<qm::core::RunFileError> {
    size_t operator()(const qm::core::RunFileError& e) const noexcept {
        size_t h = std::hash<std::string>()(e.file());
        h = h * 31 + std::hash<int64_t>()(e.line());
        return h * 31 + std::hash<std::string>()(e.message());
    }
};
