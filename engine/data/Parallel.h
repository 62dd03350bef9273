#pragma once
// Spreading the data requests' work over the cores: reading files, formatting and writing
// columns. The outcome never depends on the number of threads: work is split into pieces that
// are put back together in their order.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace qm::engine::data {

// The threads a data request uses: `requested` when above 0, else the machine's cores, at most 8.
int dataThreads(int requested);

// Calls `work(i)` once for every i in [0, count), on up to `threads` threads, the calling thread
// among them; pieces are taken in increasing order. When a call throws, the pieces not yet taken
// are skipped and the exception of the lowest piece that threw is rethrown once all threads stop.
void forEachPiece(size_t count, int threads, const std::function<void(size_t)>& work);

// Where each of at most `shares` runs of consecutive items begins, the runs holding about even
// parts of the items' sizes, and where the last ends: the first entry 0, the last sizes.size(),
// runs never empty (none at all for no items).
std::vector<size_t> evenShares(const std::vector<size_t>& sizes, size_t shares);

// Calls `work(k)` for every k in [0, shares), each on a thread of its own, the calling thread
// taking share 0: for work whose shares have to stay apart, such as memory each thread allocates
// from its own heap in even parts. The other threads are kept for the process's life, share k
// on the same thread from call to call, so that what a share allocates comes from the heap where
// the same share of an earlier call freed its memory; a call made while another holds them (such
// as one from within a share) gets threads of its own. When calls throw, the exception of the
// lowest share is rethrown once all shares are done.
void forEachShare(size_t shares, const std::function<void(size_t)>& work);

// The allocator grows its heaps, the main one and each thread's, by at least 64 MiB at a time,
// keeps up to 512 MiB of freed memory in each rather than handing it back to the system, and
// takes blocks up to 64 MiB from its heaps. Runs, studies and data requests hold
// hundreds of megabytes of columns made in small blocks: with the allocator's huge-page setting a
// large step is backed by 2 MiB pages (one page fault each instead of 512), where a small one
// never is; and what one step frees, such as a conversion's columns, the next one uses again
// instead of touching fresh pages, which the system clears first. Only memory written takes room;
// the contents of nothing change. Later calls do nothing.
void keepLargeHeaps();

// Makes the texts of pieces [0, count) on up to `threads` threads and hands each to `take`, in
// order, on the calling thread (which writes them out meanwhile). Only a few pieces are held at
// once. An exception from `make` or `take` stops the work; the first is rethrown.
void makeInOrder(size_t count, int threads, const std::function<void(size_t, std::string&)>& make,
                 const std::function<void(size_t, std::string&)>& take);

}  // namespace qm::engine::data
