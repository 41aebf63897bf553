#include "memory_fit.h"

#include <unistd.h>

bool fits_in_memory(std::uint64_t bytes)
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && page_size > 0 && bytes / static_cast<std::uint64_t>(page_size) < static_cast<std::uint64_t>(pages);
}
