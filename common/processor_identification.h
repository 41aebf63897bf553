// The processor-identification instruction CPUID (x86 only): a leaf's registers, and what the
// processor says of a hypervisor beneath it.
#pragma once

#include <cstdint>
#include <string>

// The four registers one CPUID leaf answers with.
struct CpuidRegisters {
    std::uint32_t eax = 0;
    std::uint32_t ebx = 0;
    std::uint32_t ecx = 0;
    std::uint32_t edx = 0;
};

// The highest standard leaf this processor answers; 0 on processors without CPUID (aarch64).
std::uint32_t highest_cpuid_leaf();

// The registers of leaf (and subleaf); all 0 on processors without CPUID. The caller checks that
// the processor has the leaf.
CpuidRegisters read_cpuid(std::uint32_t leaf, std::uint32_t subleaf = 0);

struct CpuidHypervisor {
    bool present = false;           // leaf 1's hypervisor bit
    std::string vendor;             // leaf 0x40000000's signature ("KVMKVMKVM", "Microsoft Hv"); "" when none
    std::uint32_t highest_leaf = 0; // leaf 0x40000000's highest hypervisor leaf; 0 when none
};

// This processor's answer; nothing present on processors without CPUID (aarch64).
CpuidHypervisor read_cpuid_hypervisor();
