#pragma once
// Whole-line writes to the engine's standard output. Every line goes out with one locked series
// of write() calls, so lines of the worker, the direct pool and the reader never interleave.
// A write error (the application has gone) stops further writing; it never ends the process.
#include <mutex>
#include <string_view>

namespace qm::engine {

class LineWriter {
public:
    explicit LineWriter(int fd) : fd_(fd) {}

    // `line` must end in a line feed.
    void write(std::string_view line);
    bool broken() const;

private:
    int fd_;
    mutable std::mutex mutex_;
    bool broken_ = false;
};

}  // namespace qm::engine
