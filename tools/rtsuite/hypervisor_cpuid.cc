/*
 * Asks the processor through CPUID whether a hypervisor is present and, only if so, for its
 * signature; other architectures get the default answer.
 */
#include "hypervisor_cpuid.h"

#if defined(__x86_64__)
#include <cpuid.h>

#include <cstring>
#endif

CpuidHypervisor read_cpuid_hypervisor()
{
    CpuidHypervisor hypervisor;
#if defined(__x86_64__)
    unsigned eax, ebx, ecx, edx;
    __cpuid(1, eax, ebx, ecx, edx);
    hypervisor.present = (ecx >> 31) & 1;
    if (hypervisor.present) {
        // The signature is twelve characters in EBX, ECX, EDX, padded with NULs.
        __cpuid(0x40000000, eax, ebx, ecx, edx);
        // The thirteenth byte stays zero and ends the string even when all twelve characters are
        // used.
        char signature[13] = {};
        std::memcpy(signature, &ebx, 4);
        std::memcpy(signature + 4, &ecx, 4);
        std::memcpy(signature + 8, &edx, 4);
        hypervisor.vendor = signature;
    }
#endif
    return hypervisor;
}
