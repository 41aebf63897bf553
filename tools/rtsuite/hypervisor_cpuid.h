// What the processor says of a hypervisor beneath it, read with CPUID (x86 only).
#pragma once

#include <string>

struct CpuidHypervisor {
    bool present = false; // leaf 1's hypervisor bit
    std::string vendor;   // leaf 0x40000000's signature ("KVMKVMKVM", "Microsoft Hv"); "" when none
};

// This processor's answer; nothing present on processors without CPUID (aarch64).
CpuidHypervisor read_cpuid_hypervisor();
