#pragma once
// A run allocates and frees its columns group by group. By default the C library hands the freed
// top of the heap back to the system as soon as it passes 128 KiB, so the next group takes every
// page again as a fresh page fault, which on a large run costs as much as the evaluation itself.
// The same holds between a study's trials, which allocate and free the same large columns on
// several threads at once. data::keepLargeHeaps() raises those limits once for the process, so
// freed memory is reused; the peak size of a run doesn't change.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/io/KeptThreads.h"

namespace qm::engine::sim {

struct SimResult;

// Threads started from now on allocate from the process's main heap rather than from heaps of
// their own: for a process that runs one job, whose threads' heaps would otherwise each hold memory
// the others can't reuse. Costs a study's trials their scaling; call it only where one run is made.
void oneHeapForThreads();

// The allocator backs its heaps with transparent huge pages when its tunable says so, and reads
// the tunable only as the process starts. A command touches a few hundred megabytes of fresh
// columns once each; with 4 KiB pages a third of its time went to page faults. So a command starts
// itself once more with the setting added, where the system offers huge pages and nobody chose
// otherwise (any glibc.malloc.hugetlb already given is left as it is). The figures don't change,
// only how memory is mapped. Returns only when the new start failed or wasn't made: the process
// then goes on as it is. Either way it keeps freed memory first (data::keepLargeHeaps): the allocator
// gives a thread's heap its room as the heap is made, 64 MiB at once with that setting, and
// advises huge pages only for room given at once, so threads started earlier would keep heaps
// of small pages, each a page fault on its first touch, for every study run on them later.
void startWithLargePageHeaps(char** argv);
// For a process whose every allocation is on the main heap (oneHeapForThreads): rather than
// starting once more, grows that heap at once to room for a large run (about 1 GiB), hands the
// room back to the allocator, which keeps it (the heap is no longer trimmed), and advises huge
// pages for it, as the allocator's setting would as the heap grows. Only pages written take
// memory; a run larger than the room takes the rest in small pages. False when the heap couldn't
// be grown.
bool growMainHeapForLargePages();
// Whether the allocator's huge-page setting was already given to this process.
bool largePageHeapsChosen();
// Whether the system backs memory with transparent huge pages (always, or where advised).
bool systemOffersLargePages();

// Asks the system to back the whole 2 MiB pages inside [data, data + bytes) with large pages, for
// a large buffer about to be written from start to end: one page fault per 2 MiB instead of one
// per 4 KiB. The buffer's contents don't change; where the system has no large pages, nothing
// happens.
void preferLargePages(void* data, size_t bytes);

// Pages made ready ahead of their first write, on a thread of its own: the system clears each
// fresh page at its first touch, which on the thread that fills a buffer row by row stalls it
// for every page. The ranges' contents don't change (the pages are only backed, never written);
// a range the owner writes into meanwhile is simply backed already. Where the system can't do it,
// nothing happens.
class PagesAhead {
public:
    PagesAhead() = default;
    PagesAhead(const PagesAhead&) = delete;
    PagesAhead& operator=(const PagesAhead&) = delete;
    ~PagesAhead() { wait(); }

    // Asks for the whole pages inside [data, data + bytes), of memory the caller keeps allocated
    // until wait() returns. Pages at the range's start that are backed already are left out (rows
    // grow from their start into room an earlier run on the thread wrote): when none is left of
    // any range, start() starts no thread.
    void add(const void* data, size_t bytes);
    // Starts backing the ranges asked for since the last start, once the earlier ones are done.
    void start();
    // Waits until every range started is done.
    void wait();

private:
    std::vector<std::pair<uintptr_t, size_t>> ranges_;
    core::KeptTask thread_;
};

// The first byte of the whole pages inside [data, data + bytes) from which on they aren't all
// backed by memory yet: the range's end when every one is, its first whole page when the system
// can't tell.
const void* unbackedFrom(const void* data, size_t bytes);

// A large buffer of a run (64-byte aligned), written where it is read: `bytes` its whole size.
struct RunBuffer {
    void* data = nullptr;
    size_t bytes = 0;
};
// A buffer of at least `bytes`: the one this thread's last run gave back, when it is as large,
// whose pages the process holds already (a study's trials on a thread take one after another),
// else a new one, with large pages preferred.
RunBuffer takeRunBuffer(size_t bytes);
// Kept for this thread's next run, in place of a smaller one kept before (up to 256 MiB); else freed.
void giveRunBuffer(RunBuffer b);

// The rows a run records (daily, flows, orders, fills, trades, events) grow day by day into fresh
// memory. A study's trials on a thread record about as many rows as one another, so a trial done
// with its result gives the rows back, and the thread's next run records into them, cleared, rather
// than growing its own from nothing. Only the room is reused, never a row.
// Takes `r`'s rows, which are left empty, and keeps their room for this thread's next run (up to
// 64 MiB in all, else it is freed).
void giveRunRows(SimResult& r);
// Moves the room this thread's last run gave back, empty, into `r`'s rows, which must be empty.
void takeRunRows(SimResult& r);

}  // namespace qm::engine::sim
