#pragma once
// Large buffers on huge pages where the system gives them on request (Linux
// with transparent huge pages in "madvise" mode): filling a buffer of many
// megabytes then takes a page fault per 2 MiB rather than per 4 KiB, much of
// the time that reading a large file takes. Elsewhere nothing is done.
#include <cstddef>

namespace quorvane {

// Asks for huge pages for the whole 2 MiB pages within [data, data + bytes),
// memory reserved and not yet touched. A hint only: nothing changes for the
// program if it is not taken.
void PreferHugePages(const void* data, std::size_t bytes);

}  // namespace quorvane
