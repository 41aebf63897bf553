/*
 * Reads CPUID leaves and derives from them whether a hypervisor is present and how it signs
 * itself. Without CPUID the highest leaf is 0, so read_cpuid_hypervisor returns its defaults
 * before it reads any leaf.
 */
#include "processor_identification.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

std::uint32_t highest_cpuid_leaf()
{
#if defined(__x86_64__) || defined(__i386__)
    // 0 also where a 32-bit processor lacks the instruction.
    return __get_cpuid_max(0, nullptr);
#else
    return 0;
#endif
}

CpuidRegisters read_cpuid([[maybe_unused]] std::uint32_t leaf, [[maybe_unused]] std::uint32_t subleaf)
{
    CpuidRegisters registers;
#if defined(__x86_64__) || defined(__i386__)
    __cpuid_count(leaf, subleaf, registers.eax, registers.ebx, registers.ecx, registers.edx);
#endif
    return registers;
}

CpuidHypervisor read_cpuid_hypervisor()
{
    CpuidHypervisor hypervisor;
    if (highest_cpuid_leaf() < 1) {
        return hypervisor;
    }
    hypervisor.present = (read_cpuid(1).ecx >> 31) & 1;
    // The hypervisor leaves mean something only when the bit is set.
    if (hypervisor.present) {
        // The signature is twelve characters in EBX, ECX, EDX, padded with NULs.
        const CpuidRegisters base = read_cpuid(0x40000000);
        // The thirteenth byte stays NUL, so a signature that fills all twelve characters still
        // ends when it is assigned to the string.
        char signature[13] = {};
        std::memcpy(signature, &base.ebx, 4);
        std::memcpy(signature + 4, &base.ecx, 4);
        std::memcpy(signature + 8, &base.edx, 4);
        hypervisor.vendor = signature;
        hypervisor.highest_leaf = base.eax;
    }
    return hypervisor;
}
