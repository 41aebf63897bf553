/*
 * Compares a size with the physical memory sysconf reports, which is the total installed for use,
 * not what is free.
 */
#include "memory_fit.h"

#include <unistd.h>

std::uint64_t physical_memory_bytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && page_size > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) : 0;
}

bool fits_in_memory(std::uint64_t bytes)
{
    return bytes < physical_memory_bytes();
}
