/*
 * Writes lines to a descriptor under one mutex, and drops later lines once a write has failed.
 */
#include "engine/serve/LineWriter.h"

#include <cerrno>
#include <unistd.h>

namespace qm::engine {

void LineWriter::write(std::string_view line) {
    std::lock_guard lock(mutex_);
    if (broken_) return;
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        // write() may take only part of the line, so the loop goes on from the first unwritten
        // byte.
        ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            broken_ = true;
            return;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

bool LineWriter::broken() const {
    std::lock_guard lock(mutex_);
    return broken_;
}

}  // namespace qm::engine
