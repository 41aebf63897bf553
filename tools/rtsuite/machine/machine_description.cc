#include "machine_description.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fstream>

#include "build_version.h"
#include "counter_step.h"
#include "cycle_counter.h"
#include "cycle_rate.h"

namespace {

std::string processor_model()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.starts_with("model name")) {
            const size_t colon = line.find(':');
            // substr throws when its start lies past the end, so a line that stops right after the
            // colon is passed over.
            if (colon != std::string::npos && colon + 2 <= line.size()) {
                return line.substr(colon + 2);
            }
        }
    }
    return "unknown";
}

// The processor architecture the programs (built with this runner) were compiled for, which a
// 32-bit build on a 64-bit kernel does not share with uname's.
constexpr const char* build_architecture()
{
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__i386__)
    return "i686";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__arm__)
    return "arm";
#else
    return "unknown";
#endif
}

} // namespace

MachineInfo describe_machine()
{
    utsname system;
    uname(&system);
    return {system.nodename,
            processor_model(),
            static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN)),
            std::string(system.sysname) + " " + system.release + " " + system.machine,
            build_architecture(),
            cycle_counter_source(),
            cycles_per_second(),
            measure_counter_step(),
            rtsuite_version,
            rtsuite_build_type,
            std::nullopt};
}

std::string local_time_now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    // strftime's offset is +hhmm; ISO 8601's extended form, which Google Benchmark writes, is +hh:mm.
    const size_t length = std::strlen(text);
    // The offset is split before its last two digits: +0530 becomes +05:30.
    std::string date(text, length - 2);
    date += ':';
    date.append(text + length - 2);
    return date;
}
