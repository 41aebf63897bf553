// The check of the machine read from sample /proc and /sys trees, its warnings, the variation of
// a program's figures between runs, and the runs that did not get the priority asked for.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "file_tree.h"
#include "machine_check.h"
#include "run_variation.h"
#include "warning_lines.h"

namespace {

// A proc/stat as the kernel writes it, one line per processor after the sum.
std::string stat_text(const std::vector<CpuTimes>& cpus)
{
    // Writes the eight counters in the column order of /proc/stat (user, nice, system, idle,
    // iowait, irq, softirq, steal). The two zeros at the end stand in the guest and guest_nice
    // columns, which CpuTimes does not carry here.
    const auto fields = [](const CpuTimes& t) {
        return std::to_string(t.user) + " " + std::to_string(t.nice) + " " + std::to_string(t.system) + " " +
               std::to_string(t.idle) + " " + std::to_string(t.iowait) + " " + std::to_string(t.irq) + " " +
               std::to_string(t.softirq) + " " + std::to_string(t.steal) + " 0 0\n";
    };
    CpuTimes sum;
    std::string lines;
    // The position in the vector is the processor's number, so cpus[2] becomes the line "cpu2".
    for (size_t cpu = 0; cpu < cpus.size(); ++cpu) {
        const CpuTimes& t = cpus[cpu];
        // The braces fill CpuTimes by position, as the rows of boot_times do. A change in the
        // order of its members would put ticks in the wrong counters in both places without an
        // error from the compiler.
        sum = {sum.user + t.user,     sum.nice + t.nice, sum.system + t.system,   sum.idle + t.idle,
               sum.iowait + t.iowait, sum.irq + t.irq,   sum.softirq + t.softirq, sum.steal + t.steal};
        lines += "cpu" + std::to_string(cpu) + " " + fields(t);
    }
    // The sum line has no number after "cpu" and must not be read as a processor:
    // ReadsEveryFactFromTheTree expects exactly the four numbered entries. The lines from "intr"
    // on are there for the reader to pass over.
    return "cpu  " + fields(sum) + lines +
           "intr 3805506 0 0 0\nctxt 15697091\nbtime 1797910208\nprocesses 48322\n"
           "procs_running 3\nprocs_blocked 0\nsoftirq 828017 0 88143 3 850 98815 0 2 152080 0 488124\n";
}

// Times from boot, and the same after a run of 1000 ticks per processor: cpu1 and cpu2 ran the
// benchmark, cpu0 and cpu3 stayed nearly idle.
const std::vector<CpuTimes> boot_times = {
    {6137, 0, 1635, 91404, 24, 0, 209, 7},
    {8214, 0, 1547, 89493, 14, 0, 115, 9},
    {5489, 0, 1582, 92187, 18, 0, 50, 5},
    {5808, 0, 1616, 91885, 9, 0, 41, 4},
};
// Gives the end state that the cases start from. Each row grows by 1000 ticks, so a tenth of a
// percent is one tick: cpu0 is busy for 15 + 5 = 20 ticks, 2.0 %, and cpu3 for 10, 1.0 %. Cases
// that want another share mostly move ticks from idle to a busy counter, which keeps the total at
// 1000.
std::vector<CpuTimes> after_quiet_run()
{
    // Works on a copy, as boot_times is also what the start tree is written from and the
    // differences are taken against it.
    std::vector<CpuTimes> times = boot_times;
    times[0].user += 15, times[0].softirq += 5, times[0].idle += 980;
    times[1].user += 700, times[1].system += 300;
    times[2].user += 650, times[2].system += 350;
    times[3].user += 10, times[3].idle += 990;
    return times;
}

// The "vmx flags" key ends in the same word as "flags" but its line holds neither TSC flag, so the
// two keys have to be told apart. Only two processors are listed here, so the 4 that the quiet
// check expects as processors_online cannot be counted from this file.
const char* const x86_cpuinfo = "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R) Gold 6230\n"
                                "siblings\t: 4\nflags\t\t: fpu tsc msr pae constant_tsc arch_perfmon nonstop_tsc cpuid "
                                "tsc_known_freq\nvmx flags\t: vnmi preemption_timer\nbogomips\t: 4200.00\n\n"
                                "processor\t: 1\nvendor_id\t: GenuineIntel\nflags\t\t: fpu tsc msr pae constant_tsc "
                                "arch_perfmon nonstop_tsc cpuid tsc_known_freq\n\n";

// Four processors on two cores (0 with 2, 1 with 3) of a quiet real-time machine whose
// processors 1 and 2 are isolated.
void write_quiet_machine(const FileTree& tree, const std::vector<CpuTimes>& times, const std::string& load)
{
    // Tests write this tree first and then overwrite single files, so whatever they change has to
    // be written after this call.
    tree.write("proc/stat", stat_text(times));
    // The load is passed as text and lands in the first column, the one-minute average. The other
    // columns stay the same in both trees and are not looked at by the tests.
    tree.write("proc/loadavg", load + " 0.40 0.35 2/310 4242\n");
    tree.write("proc/cpuinfo", x86_cpuinfo);
    tree.write("proc/cmdline", "BOOT_IMAGE=/vmlinuz-6.1.0-rt-amd64 root=/dev/sda1 ro isolcpus=1-2 nohz_full=1-2\n");
    tree.write("sys/devices/system/clocksource/clocksource0/current_clocksource", "tsc\n");
    tree.write("sys/kernel/realtime", "1\n");
    // This file, not isolcpus= on the command line, decides which processors count as isolated:
    // ANoisyMachineGetsOneLinePerFact changes only this one to 3 and the warning then names
    // processor 3.
    tree.write("sys/devices/system/cpu/isolated", "1-2\n");
    for (int cpu = 0; cpu < 4; ++cpu) {
        const std::string directory = "sys/devices/system/cpu/cpu" + std::to_string(cpu);
        // The list includes the processor itself, as in the kernel's file. A run on 1 and 2
        // therefore uses one thread of each core and leaves 3 and 0 as the siblings that can
        // disturb it.
        tree.write(directory + "/topology/thread_siblings_list", cpu % 2 == 0 ? "0,2\n" : "1,3\n");
        tree.write(directory + "/cpufreq/scaling_governor", "performance\n");
    }
}

// What CPUID says is handed to check_machine as an argument and not read there from the processor,
// so the expected warnings do not depend on whether the tests themselves run in a virtual machine.
const CpuidHypervisor bare_metal{false, ""};

// Compares the whole snapshot at once, so a fact that gets a value the test did not list fails it
// too, not just a wrong one.
TEST(MachineSnapshot, ReadsEveryFactFromTheTree)
{
    const FileTree tree;
    write_quiet_machine(tree, boot_times, "0.52");
    const MachineSnapshot snapshot = read_machine_snapshot(tree.root());
    MachineSnapshot expected;
    expected.cpu_times = {{0, boot_times[0]}, {1, boot_times[1]}, {2, boot_times[2]}, {3, boot_times[3]}};
    expected.smt_siblings = {{0, {0, 2}}, {1, {1, 3}}, {2, {0, 2}}, {3, {1, 3}}};
    expected.load_average_1min = 0.52;
    expected.clocksource = "tsc";
    expected.frequency_governors = {{0, "performance"}, {1, "performance"}, {2, "performance"}, {3, "performance"}};
    expected.constant_tsc = true;
    expected.nonstop_tsc = true;
    expected.preempt_rt = true;
    expected.isolated_cpus = {1, 2};
    // The file ends in a newline and the expected text does not, so the reader has to strip it.
    // The same goes for the clock source and the governors.
    expected.kernel_command_line = "BOOT_IMAGE=/vmlinuz-6.1.0-rt-amd64 root=/dev/sda1 ro isolcpus=1-2 nohz_full=1-2";
    EXPECT_EQ(snapshot, expected);
}

TEST(MachineSnapshot, OlderStatLinesAndAarch64CpuinfoLeaveThoseFactsOut)
{
    const FileTree tree;
    // Before Linux 2.6.11 a processor's line ends after softirq; aarch64 lists "Features", not flags.
    tree.write("proc/stat", "cpu  10 0 5 100 1 0 0\ncpu0 10 0 5 100 1 0 0\n");
    tree.write("proc/cpuinfo", "processor\t: 0\nBogoMIPS\t: 50.00\nFeatures\t: fp asimd evtstrm aes crc32\n"
                               "CPU implementer\t: 0x41\n\n");
    const MachineSnapshot snapshot = read_machine_snapshot(tree.root());
    // The line has only seven counters, so steal, the eighth, is expected as 0 and the processor
    // is still kept.
    EXPECT_EQ(snapshot.cpu_times, (std::map<int, CpuTimes>{{0, {10, 0, 5, 100, 1, 0, 0, 0}}}));
    // Without a "flags" line the answer is unknown, not false. The difference matters because
    // false leads to a warning that the counter lacks the flag, while unknown leads to none.
    EXPECT_EQ(snapshot.constant_tsc, std::nullopt);
    EXPECT_EQ(snapshot.nonstop_tsc, std::nullopt);
}

// Reads the live /proc and /sys, so it compares only what holds on any machine that shows them:
// one stat entry and one sibling list for each processor online, and a command line that is not
// empty.
TEST(MachineSnapshot, ReadsThisMachine)
{
    const MachineSnapshot snapshot = read_machine_snapshot("/");
    // sysconf returns a signed long, so the size is cast to match and the comparison does not mix
    // signs.
    EXPECT_EQ(static_cast<long>(snapshot.cpu_times.size()), sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_EQ(snapshot.smt_siblings.size(), snapshot.cpu_times.size());
    EXPECT_FALSE(snapshot.kernel_command_line.empty());
}

TEST(MachineCheck, AQuietRealTimeMachineOnItsIsolatedProcessorsGivesNoWarning)
{
    // One tree stands for the machine before the run and one for after it. Busy and steal shares
    // come from the difference between their counters.
    const FileTree start, end;
    write_quiet_machine(start, boot_times, "0.52");
    write_quiet_machine(end, after_quiet_run(), "1.90");
    const MachineCheck check =
        check_machine(read_machine_snapshot(start.root()), read_machine_snapshot(end.root()), bare_metal, {1, 2});
    MachineCheck expected;
    expected.cpus_used = {1, 2};
    expected.processors_online = 4;
    expected.clocksource_at_start = "tsc";
    expected.clocksource_at_end = "tsc";
    expected.constant_tsc = true;
    expected.nonstop_tsc = true;
    // Processors 1 and 2 both have this governor, and it is listed once.
    expected.frequency_governors = {"performance"};
    expected.load_average_1min_at_start = 0.52;
    expected.load_average_1min_at_end = 1.90;
    // The siblings of 1 are 1 and 3, those of 2 are 0 and 2. Taking out the processors used leaves
    // 0 and 3.
    expected.smt_siblings_not_used = {0, 3};
    // cpu0 was busy for 20 of its 1000 ticks and cpu3 for 10, so cpu0 is the one reported, with
    // 2.0 %.
    expected.busiest_sibling = 0;
    expected.busiest_sibling_busy_percent = 2.0;
    expected.preempt_rt = true;
    expected.isolated_cpus = {1, 2};
    expected.kernel_command_line = "BOOT_IMAGE=/vmlinuz-6.1.0-rt-amd64 root=/dev/sda1 ro isolcpus=1-2 nohz_full=1-2";
    EXPECT_EQ(check, expected);
    // The figures stay under each limit: a load of 0.52 against 2 processors left free at the
    // start, 1.90 against 4 online at the end, and a sibling at 2.0 % where the warning needs more
    // than 10 %.
    EXPECT_EQ(machine_warnings(check), std::vector<std::string>{});
}

TEST(MachineCheck, ANoisyMachineGetsOneLinePerFact)
{
    const FileTree start, end;
    std::vector<CpuTimes> times = after_quiet_run();
    times[0].steal += 500;                      // stolen from a processor the run did not use: not counted
    // Both additions lengthen cpu1's time to 1000 + 25 + 15 = 1040 ticks. With cpu2's 1000 the
    // used processors have 2040, and 25 of those is 1.2 %.
    times[1].steal += 25, times[1].idle += 15;  // 25 of 1040 ticks on cpu1, none on cpu2
    // cpu3 had 10 busy ticks already, so 490 more make 500 of 1000.
    times[3].user += 490, times[3].idle -= 490; // cpu1's sibling half busy
    write_quiet_machine(start, boot_times, "3.50");
    write_quiet_machine(end, times, "4.20");
    // Both trees get the same changes, so the clock source reads as hpet throughout. Written to
    // one tree only, it would give the other wording, that the source changed during the run.
    for (const FileTree* tree : {&start, &end}) {
        tree->write("sys/hypervisor/type", "xen\n");
        tree->write("sys/devices/system/clocksource/clocksource0/current_clocksource", "hpet\n");
        // Here a flags line exists and names neither constant_tsc nor nonstop_tsc, so both are
        // known to be missing and each gives its line.
        tree->write("proc/cpuinfo", "processor\t: 0\nflags\t\t: fpu tsc msr pae cpuid\n\n");
        tree->write("sys/devices/system/cpu/cpu1/cpufreq/scaling_governor", "powersave\n");
        tree->write("sys/devices/system/cpu/cpu2/cpufreq/scaling_governor", "schedutil\n");
        tree->write("sys/kernel/realtime", "0\n");
        // None of the processors used is in this set. If the run had used an isolated processor
        // only, no line about isolation would follow.
        tree->write("sys/devices/system/cpu/isolated", "3\n");
    }
    const MachineCheck check = check_machine(read_machine_snapshot(start.root()), read_machine_snapshot(end.root()),
                                             CpuidHypervisor{true, "XenVMMXenVMM"}, {1, 2});
    // Both sources name the hypervisor, and the name from sys/hypervisor/type goes before the
    // CPUID signature.
    EXPECT_EQ(check.hypervisor_name, "xen");
    EXPECT_DOUBLE_EQ(check.steal_percent, 100.0 * 25 / 2040);
    EXPECT_EQ(check.busiest_sibling, 3);
    EXPECT_DOUBLE_EQ(check.busiest_sibling_busy_percent, 50);
    // The vectors are compared element by element, so the order of the warnings is checked as well
    // as their text. The two load lines have different limits: 3.5 is above the 4 - 2 = 2
    // processors left free, 4.2 above all 4 online.
    EXPECT_EQ(
        machine_warnings(check),
        (std::vector<std::string>{
            "warning: the machine runs under a hypervisor (xen), which can delay any operation (steal time, "
            "emulated timers), so compare its figures only with runs on the same host.",
            "warning: the host took 1.2 % of the used processors' time, so the operations it interrupted count the "
            "host's work too.",
            "warning: the clock source is hpet, not tsc, as the kernel does not trust the cycle counter, so cycles "
            "may not compare between processors or runs.",
            "warning: the cycle counter lacks constant_tsc, so its rate follows the processor's clock speed and "
            "cycles do not convert to time.",
            "warning: the cycle counter lacks nonstop_tsc, so it can stop in deep idle states and a span that waits "
            "may count short.",
            "warning: the frequency governors are powersave and schedutil, not performance, so the processors' "
            "clock can change speed during the run and the same work takes a varying number of cycles.",
            "warning: the load average was 3.5 at the start, more than the 2 processors the run left free, so other "
            "work competed with the programs for the processors they ran on.",
            "warning: the load average was 4.2 at the end, more than the 4 processors online, so other work "
            "competed with the run for processors.",
            "warning: processor 3, an SMT sibling of a processor used, was 50.0 % busy during the run, so "
            "operations on that core ran slower.",
            "warning: the kernel lacks PREEMPT_RT, so interrupt handlers and non-preemptible kernel sections can "
            "delay any operation and the tail (p99, maximum) is not a real-time kernel's.",
            "warning: processor 3 is isolated but the run used 1,2, which share the rest of the system's work, so "
            "the figures include its interruptions (--cpus 3 would use the isolated ones).",
        }));
}

// The quiet machine's check with one thing changed, and the one line that it must give.
struct ChangeCase {
    // Printed when the case fails, as the loop over the table gives no other hint of which one it
    // was.
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything. It is called
    // once both trees hold the quiet machine.
    void (*change)(const FileTree& start, const FileTree& end);
    CpuidHypervisor cpuid;
    std::vector<int> cpus_used;
    // The complete list of warnings in order, not just those to look for. It is empty where the
    // change must not give a warning, and holds two where the choice of processors adds one about
    // isolation.
    std::vector<std::string> lines;
};

const ChangeCase change_cases[] = {
    {"the clock source changes during the run",
     [](const FileTree&, const FileTree& end) {
         // Only the end tree changes, so the start still reads tsc and the line names both
         // sources.
         end.write("sys/devices/system/clocksource/clocksource0/current_clocksource", "hpet\n");
     },
     bare_metal,
     {1, 2},
     {"warning: the clock source changed from tsc to hpet during the run, as the kernel stopped trusting the cycle "
      "counter, so cycles may not compare between processors or runs."}},
    {"CPUID alone tells of the hypervisor",
     [](const FileTree&, const FileTree&) {},
     CpuidHypervisor{true, "KVMKVMKVM"},
     {1, 2},
     {"warning: the machine runs under a hypervisor (KVMKVMKVM), which can delay any operation (steal time, emulated "
      "timers), so compare its figures only with runs on the same host."}},
    {"an aarch64 processor says nothing of the x86 counter flags",
     [](const FileTree& start, const FileTree&) {
         // The start tree loses its flags line, which leaves both flags unknown, and no TSC
         // warning may come of that.
         start.write("proc/cpuinfo", "processor\t: 0\nFeatures\t: fp asimd\n");
     },
     bare_metal,
     {1, 2},
     {}},
    {"a load equal to the processors not used is not above them",
     [](const FileTree& start, const FileTree&) { start.write("proc/loadavg", "2.00 1.00 1.00 1/100 42\n"); },
     bare_metal,
     {1, 2},
     {}},
    {"a sibling the run uses itself is not another's work",
     [](const FileTree&, const FileTree& end) {
         std::vector<CpuTimes> times = after_quiet_run();
         // cpu3 is now busy for 910 of 1000 ticks, but 1 and 3 are the two threads of one core and
         // both are used, so no sibling is left to report. The line that does come names only 3,
         // as 1 is isolated.
         times[3].user += 900, times[3].idle -= 900;
         end.write("proc/stat", stat_text(times));
     },
     bare_metal,
     {1, 3},
     {"warning: processors 1,2 are isolated but the run used 3, which share the rest of the system's work, so the "
      "figures include its interruptions (--cpus 1,2 would use the isolated ones)."}},
    {"interrupts alone keep processor 0, a sibling not used, busy",
     [](const FileTree&, const FileTree& end) {
         std::vector<CpuTimes> times = after_quiet_run();
         // Interrupt time counts as busy: 20 + 600 = 620 of 1000 ticks.
         times[0].irq += 600, times[0].idle -= 600;
         end.write("proc/stat", stat_text(times));
     },
     bare_metal,
     {1, 2},
     {"warning: processor 0, an SMT sibling of a processor used, was 62.0 % busy during the run, so operations on "
      "that core ran slower."}},
    {"a governor seen only at the end",
     [](const FileTree&, const FileTree& end) {
         // The start tree still says performance for this processor, so the governors at the end
         // have to be looked at too. The line names only the one that is not performance, although
         // cpu2 still has that.
         end.write("sys/devices/system/cpu/cpu1/cpufreq/scaling_governor", "powersave\n");
     },
     bare_metal,
     {1, 2},
     {"warning: the frequency governor is powersave, not performance, so the processors' clock can change speed during "
      "the run and the same work takes a varying number of cycles."}},
    {"the load at the end counts the run's own threads: above the processors not used is not enough",
     [](const FileTree&, const FileTree& end) { end.write("proc/loadavg", "3.00 1.00 1.00 3/100 42\n"); },
     bare_metal,
     {1, 2},
     {}},
    {"a load at the end above the processors online",
     [](const FileTree&, const FileTree& end) { end.write("proc/loadavg", "4.50 1.00 1.00 5/100 42\n"); },
     bare_metal,
     {1, 2},
     {"warning: the load average was 4.5 at the end, more than the 4 processors online, so other work competed with "
      "the run for processors."}},
    {"a counter with constant_tsc that stops in idle",
     [](const FileTree& start, const FileTree& end) {
         // With one flag there and the other not, only the nonstop_tsc line may come, which shows
         // that the two are judged apart.
         for (const FileTree* tree : {&start, &end}) {
             tree->write("proc/cpuinfo", "processor\t: 0\nflags\t\t: fpu tsc constant_tsc cpuid\n\n");
         }
     },
     bare_metal,
     {1, 2},
     {"warning: the cycle counter lacks nonstop_tsc, so it can stop in deep idle states and a span that waits may "
      "count short."}},
    {"steal of exactly the threshold is not above it",
     [](const FileTree&, const FileTree& end) {
         std::vector<CpuTimes> times = after_quiet_run();
         // The ticks are taken from user so that cpu1's total stays at 1000 and the share comes
         // out at the limit exactly.
         times[1].steal += 10, times[1].user -= 10; // 10 of the 2000 ticks used: 0.5 %
         end.write("proc/stat", stat_text(times));
     },
     bare_metal,
     {1, 2},
     {}},
    {"a sibling busy exactly the threshold is not above it",
     [](const FileTree&, const FileTree& end) {
         std::vector<CpuTimes> times = after_quiet_run();
         // Together with the next case this pins the limit from both sides: 100 ticks give no
         // line, 101 give one.
         times[3].user += 90, times[3].idle -= 90; // 100 of 1000 ticks: 10 %
         end.write("proc/stat", stat_text(times));
     },
     bare_metal,
     {1, 2},
     {}},
    {"a sibling busy just above the threshold",
     [](const FileTree&, const FileTree& end) {
         std::vector<CpuTimes> times = after_quiet_run();
         // 10 + 91 = 101 of 1000 ticks.
         times[3].user += 91, times[3].idle -= 91;
         end.write("proc/stat", stat_text(times));
     },
     bare_metal,
     {1, 2},
     {"warning: processor 3, an SMT sibling of a processor used, was 10.1 % busy during the run, so operations on "
      "that core ran slower."}},
    {"of two siblings as busy as each other, the first is named",
     [](const FileTree&, const FileTree& end) {
         std::vector<CpuTimes> times = after_quiet_run();
         // The amounts differ by 10 because cpu0 starts with 20 busy ticks and cpu3 with 10. Equal
         // shares then leave the choice to the order of the processors, and the lower number wins.
         times[0].user += 300, times[0].idle -= 300; // 320 of 1000 ticks
         times[3].user += 310, times[3].idle -= 310; // 320 of 1000 ticks
         end.write("proc/stat", stat_text(times));
     },
     bare_metal,
     {1, 2},
     {"warning: processor 0, an SMT sibling of a processor used, was 32.0 % busy during the run, so operations on "
      "that core ran slower."}},
    {"nice time is busy, and an iowait that went back counts nothing",
     [](const FileTree&, const FileTree& end) {
         std::vector<CpuTimes> times = after_quiet_run();
         times[0].nice += 300, times[0].idle -= 300;
         // The kernel's iowait counter can go down. If the step of -24 were added, the total would
         // be 976 ticks and the share 32.8 %. Taken as 0, the total stays 1000 and 15 + 5 + 300
         // busy ticks give 32.0 %.
         times[0].iowait = 0; // 24 at the start
         end.write("proc/stat", stat_text(times));
     },
     bare_metal,
     {1, 2},
     {"warning: processor 0, an SMT sibling of a processor used, was 32.0 % busy during the run, so operations on "
      "that core ran slower."}},
    {"iowait is waiting, not busy",
     [](const FileTree&, const FileTree& end) {
         std::vector<CpuTimes> times = after_quiet_run();
         // The ticks still belong to the total, so cpu0 stays at 20 of 1000. Counted as busy they
         // would make it 52 % and give a sibling warning.
         times[0].iowait += 500, times[0].idle -= 500;
         end.write("proc/stat", stat_text(times));
     },
     bare_metal,
     {1, 2},
     {}},
    {"a load at the start above the one processor the run left free",
     [](const FileTree& start, const FileTree&) { start.write("proc/loadavg", "1.50 1.00 1.00 1/100 42\n"); },
     bare_metal,
     {1, 2, 3},
     {"warning: the load average was 1.5 at the start, more than the 1 processor the run left free, so other work "
      "competed with the programs for the processors they ran on.",
      "warning: processors 1,2 are isolated but the run used 3, which share the rest of the system's work, so the "
      "figures include its interruptions (--cpus 1,2 would use the isolated ones)."}},
    {"a load at the end equal to the processors online is not above them",
     [](const FileTree&, const FileTree& end) { end.write("proc/loadavg", "4.00 1.00 1.00 5/100 42\n"); },
     bare_metal,
     {1, 2},
     {}},
    {"sys/hypervisor alone tells of the hypervisor and names it",
     [](const FileTree& start, const FileTree& end) {
         // CPUID reports no hypervisor in this case, so the file alone has to be enough for the
         // warning.
         for (const FileTree* tree : {&start, &end}) {
             tree->write("sys/hypervisor/type", "xen\n");
         }
     },
     bare_metal,
     {1, 2},
     {"warning: the machine runs under a hypervisor (xen), which can delay any operation (steal time, emulated "
      "timers), so compare its figures only with runs on the same host."}},
    {"a hypervisor that gives no name",
     [](const FileTree&, const FileTree&) {},
     CpuidHypervisor{true, ""},
     {1, 2},
     {"warning: the machine runs under a hypervisor, which can delay any operation (steal time, emulated timers), so "
      "compare its figures only with runs on the same host."}},
    {"the governors of processors the run did not use are not said",
     [](const FileTree& start, const FileTree& end) {
         // Processors 0 and 3 are siblings of those used, yet only the governors of the processors
         // the run itself was on count.
         for (const FileTree* tree : {&start, &end}) {
             tree->write("sys/devices/system/cpu/cpu0/cpufreq/scaling_governor", "powersave\n");
             tree->write("sys/devices/system/cpu/cpu3/cpufreq/scaling_governor", "ondemand\n");
         }
     },
     bare_metal,
     {1, 2},
     {}},
    {"isolated processors the run did not use, beside those it did",
     [](const FileTree& start, const FileTree&) { start.write("sys/devices/system/cpu/isolated", "1-3\n"); },
     bare_metal,
     {1, 2},
     {}},
    {"no cpufreq: nothing said of governors",
     [](const FileTree& start, const FileTree& end) {
         for (const FileTree* tree : {&start, &end}) {
             for (int cpu = 0; cpu < 4; ++cpu) {
                 // root() is joined without a separator, so it has to end in a slash, as the "/"
                 // given for the live machine does.
                 std::filesystem::remove(tree->root() + "sys/devices/system/cpu/cpu" + std::to_string(cpu) +
                                         "/cpufreq/scaling_governor");
             }
         }
     },
     bare_metal,
     {1, 2},
     {}},
};

TEST(MachineCheck, OneChangeGivesItsOneLine)
{
    for (const ChangeCase& c : change_cases) {
        // Fresh trees for each case, so a file changed or removed by one does not carry over to
        // the next.
        const FileTree start, end;
        write_quiet_machine(start, boot_times, "0.52");
        write_quiet_machine(end, after_quiet_run(), "1.90");
        // Has to come after both calls of write_quiet_machine, which would otherwise write the
        // quiet values back over the change.
        c.change(start, end);
        const MachineCheck check =
            check_machine(read_machine_snapshot(start.root()), read_machine_snapshot(end.root()), c.cpuid, c.cpus_used);
        // An EXPECT, not an ASSERT, so the cases after a failed one still run.
        EXPECT_EQ(machine_warnings(check), c.lines) << c.what;
    }
}

TEST(MachineCheck, AnUnreadableTreeSaysOnlyThatTheKernelIsNotRealTime)
{
    const FileTree empty;
    // The same snapshot serves as start and end, so no ticks pass between them and the shares have
    // to cope with a total of zero as well as with missing files.
    const MachineSnapshot nothing = read_machine_snapshot(empty.root());
    // A missing file mostly means unknown and gives no line. sys/kernel/realtime is the exception:
    // a kernel without PREEMPT_RT does not have it, so its absence is itself the answer.
    const MachineCheck check = check_machine(nothing, nothing, bare_metal, {1});
    EXPECT_EQ(check.processors_online, 0);
    EXPECT_EQ(
        machine_warnings(check),
        std::vector<std::string>{"warning: the kernel lacks PREEMPT_RT, so interrupt handlers and non-preemptible "
                                 "kernel sections can delay any operation and the tail (p99, maximum) is not a "
                                 "real-time kernel's."});
}

TEST(RunVariation, IsTheSampleDeviationOverTheMean)
{
    // Sample standard deviation of 1..5 is sqrt(2.5), their mean 3 (checked with scipy.stats.variation, ddof=1).
    EXPECT_NEAR(*coefficient_of_variation({1, 2, 3, 4, 5}), std::sqrt(2.5) / 3, 1e-12);
    // Two runs close together and one about five times as long: the mean is about 3776 and the
    // deviation about 3754, so a single outlier brings the result close to 1.
    EXPECT_NEAR(*coefficient_of_variation({1625, 1592, 8110}), 0.9941764914981894, 1e-12);
    // Equal figures have a known variation of zero, which is not the same as the missing value
    // below.
    EXPECT_DOUBLE_EQ(*coefficient_of_variation({880, 880, 880}), 0);
    // The sample deviation divides by n - 1, which is 0 for one figure, so there is no result.
    // Callers have to check for that before they dereference it.
    EXPECT_EQ(coefficient_of_variation({880}), std::nullopt);
    EXPECT_EQ(coefficient_of_variation({}), std::nullopt);
    // A mean of 0 would be the divisor, so this has no result either, even though the figures are
    // equal.
    EXPECT_EQ(coefficient_of_variation({0, 0}), std::nullopt);
}

// Every program above 5 % is named in one line with its figure, those of one kind of figure
// together, in the order they come.
TEST(RunVariation, OneLineNamesEachProgramAboveFivePercent)
{
    // The common end of the line, which comes once after the last group however many programs are
    // named.
    const std::string meaning = ", so a single run's figure does not repeat on this machine.";
    const struct {
        const char* name;
        // Each entry is the program, the kind of figure and the coefficient as a fraction, which
        // the line shows as a percentage with one decimal: 0.1894 becomes 18.9 %. The limit
        // itself, 0.05, is not above it.
        std::vector<FigureVariation> programs;
        // No value means that no line is to be written at all, as opposed to an empty one.
        std::optional<std::string> line;
    } cases[] = {
        {"none", {}, std::nullopt},
        {"at or below 5 %", {{"mutexlock", "p50", 0.05}, {"semlock", "p50", 0.0123}}, std::nullopt},
        {"one",
         {{"mutexlock", "p50", 0.05}, {"yieldtime", "p50", 0.073}},
         "warning: the per-run p50 varies between runs (coefficient of variation) by 7.3 % (yieldtime)" + meaning},
        {"several of one figure",
         {{"semlock", "p50", 0.074},
          {"semnamed", "p50", 0.01},
          {"mutexlock", "p50", 1.061},
          {"yieldtime", "p50", 0.1894}},
         "warning: the per-run p50 varies between runs (coefficient of variation) by 7.4 % (semlock), 106.1 % "
         "(mutexlock) and 18.9 % (yieldtime)" +
             meaning},
        {"two figures, each listed where it first comes",
         {{"semlock", "average", 0.08}, {"listst", "evaluation time", 0.12}, {"sigpong", "average", 0.3}},
         "warning: the per-run average varies between runs (coefficient of variation) by 8.0 % (semlock) and "
         "30.0 % (sigpong), the evaluation time by 12.0 % (listst)" +
             meaning},
        {"both sides of an A/B session",
         {{"semring, base side", "p50", 0.062}, {"semring, new side", "p50", 0.071}},
         "warning: the per-run p50 varies between runs (coefficient of variation) by 6.2 % (semring, base side) and "
         "7.1 % (semring, new side)" +
             meaning},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run_variation_warning_line(c.programs), c.line) << c.name;
    }
}

// A run read back under another policy or priority is named; one that could not be read back is not.
TEST(SchedulingWarnings, NameEachRunThatDidNotGetThePriority)
{
    ProgramReport program;
    program.name = "semlock";
    // runs[3] gets no scheduling state below and so plays the run that could not be read back.
    program.runs.resize(5);
    program.runs[0].scheduling = SchedulingState{"SCHED_FIFO", 10};
    program.runs[1].scheduling = SchedulingState{"SCHED_OTHER", 0};
    // The right policy with the wrong priority. runs[4] is the reverse, so both parts have to be
    // compared.
    program.runs[2].scheduling = SchedulingState{"SCHED_FIFO", 9};
    program.runs[4].scheduling = SchedulingState{"SCHED_RR", 10};
    // The lines count runs from 1, so runs[1] is "run 2". The number comes from the place among
    // all runs, not among those named: runs[4] is "run 5" although it is only the third warning.
    EXPECT_EQ(scheduling_warnings(program, 10),
              (std::vector<std::string>{
                  "warning: semlock run 2 ran under SCHED_OTHER 0, not SCHED_FIFO 10, so its figures are not "
                  "comparable with the others.",
                  "warning: semlock run 3 ran under SCHED_FIFO 9, not SCHED_FIFO 10, so its figures are not "
                  "comparable with the others.",
                  "warning: semlock run 5 ran under SCHED_RR 10, not SCHED_FIFO 10, so its figures are not "
                  "comparable with the others.",
              }));
}

} // namespace
