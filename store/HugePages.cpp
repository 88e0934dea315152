/*
 * Advises the kernel to back a buffer's whole 2 MiB pages with huge ones.
 */
#include "store/HugePages.h"

#include <cstdint>

#ifndef _WIN32
#include <sys/mman.h>
#endif

namespace quorvane {

void PreferHugePages(const void* data, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto at = reinterpret_cast<std::uintptr_t>(data);
    // Start rounds up and end rounds down: 3 to 9 MiB gives 4 to 8.
    const std::uintptr_t start = (at + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (at + bytes) & ~(kHugePage - 1);
    if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace quorvane
