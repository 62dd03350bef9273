#pragma once
// A run allocates and frees its columns group by group. By default the C library hands the freed
// top of the heap back to the system as soon as it passes 128 KiB, so the next group takes every
// page again as a fresh page fault, which on a large run costs as much as the evaluation itself.
// The same holds between a study's trials, which allocate and free the same large columns on
// several threads at once. keepFreedMemory() raises those limits once for the process, so freed
// memory is reused; the peak size of a run doesn't change. Later calls do nothing.
namespace qm::engine::sim {

void keepFreedMemory();

}  // namespace qm::engine::sim
