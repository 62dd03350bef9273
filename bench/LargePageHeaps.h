#pragma once
// The engine's commands run with the allocator's huge-page setting: each starts itself once more
// with it (engine/sim/MemoryReuse.h). A benchmark that does the engine's work in its own process
// starts itself the same way, so that it measures the engine as it runs, page faults included.
// Programs it starts in turn (`qlm run`, `qlm serve`) get the environment as it was and choose
// for themselves.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/sim/MemoryReuse.h"
#include "engine/data/Parallel.h"

namespace qm::bench {

inline const bool startedWithLargePageHeaps = [] {
    constexpr const char* kMark = "QM_BENCH_TUNABLES_BEFORE";
    if (const char* before = std::getenv(kMark)) {
        // Started again with the setting, which the allocator has read by now.
        const std::string was = before;
        if (was.rfind("was:", 0) == 0) ::setenv("GLIBC_TUNABLES", was.c_str() + 4, 1);
        else ::unsetenv("GLIBC_TUNABLES");
        ::unsetenv(kMark);
        engine::data::keepLargeHeaps();  // as the engine's commands do, before any thread starts
        return true;
    }
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    for (size_t at = 0; at < line.size();) {
        const size_t end = line.find('\0', at);
        words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    if (words.empty()) return false;
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const char* given = std::getenv("GLIBC_TUNABLES");
    ::setenv(kMark, given ? (std::string("was:") + given).c_str() : "unset", 1);
    engine::sim::startWithLargePageHeaps(argv.data());
    ::unsetenv(kMark);  // not started again: the setting was given already, or the system has none
    return false;
}();

}  // namespace qm::bench
