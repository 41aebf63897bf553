/*
 * Declares the options that say which programs run and how. Most values are checked or converted
 * while CLI11 parses, so a bad one ends the parse before a run begins. The options write through
 * references, so the settings passed in must outlive the parse.
 */
#include "run_setting_options.h"

#include <algorithm>
#include <climits>

#include "cpu_list.h"
#include "named_option.h"
#include "value_checks.h"

void add_program_argument(CLI::App& command, std::vector<const BenchmarkProgram*>& programs)
{
    std::vector<std::string> known;
    for (const BenchmarkProgram& program : benchmark_programs()) {
        known.emplace_back(program.name);
    }
    // Walks the catalogue and not the names given, which sets the order and drops duplicates: with
    // a catalogue of a, b, c, the arguments "b a b" give a, b. Without any PROGRAM, CLI11 does not
    // call this and programs keeps what it held.
    const auto take_named = [&programs](const std::vector<std::string>& names) {
        programs.clear();
        for (const BenchmarkProgram& program : benchmark_programs()) {
            if (std::find(names.begin(), names.end(), program.name) != names.end()) {
                programs.push_back(&program);
            }
        }
    };
    command.add_option_function<std::vector<std::string>>("PROGRAM", take_named, "programs to run (default: all)")
        ->check(CLI::IsMember(known));
}

// Binds each option to a field of suite or suite.run. The "{10}" in the name of --explain is
// CLI11's value for the bare flag: --explain reads as 10 and --explain=25 as 25, and both pass
// through the 1 to 100000 check.
void add_run_setting_options(CLI::App& command, SuiteSettings& suite)
{
    RunSettings& settings = suite.run;
    command.add_option("--ops", settings.ops, "operations per run (-n, or the list programs' item count)")
        ->transform(whole_number(1, INT_MAX));
    // The default shown in the help is the field's value at this moment, so defaults must be set
    // before this is called.
    command
        .add_option("--min-time", settings.min_time_seconds,
                    "seconds of counter time each measuring thread's span lasts at least, without --ops")
        ->capture_default_str()
        ->transform(number(0.001, 3600));
    command.add_flag("--trace", settings.trace, "record the traces of the programs that have one and summarise them");
    // A callback, because giving the flag has to turn a setting off.
    command.add_flag_callback(
        "--no-distribution", [&settings] { settings.distribution = false; },
        "run the cycle-measuring programs without -H, so with their averages only");
    add_named_option<Placement>(command, "--placement", settings.placement,
                                "same, spread or free for every cycle-measuring program "
                                "(default: each program's own)");
    // The list is parsed twice: the check runs first and refuses a text whose parse gives an
    // error, so the callback reads cpus only from a list that parsed.
    command
        .add_option_function<std::string>(
            "--cpus", [&settings](const std::string& text) { settings.cpus = parse_cpu_list(text).cpus; },
            "processors to use, in taskset's list syntax (default: this process's own)")
        ->option_text("LIST")
        ->check([](const std::string& text) { return parse_cpu_list(text).error; });
    // No range is set here, unlike the other numbers; only the conversion to int limits it.
    command.add_option("--priority", suite.priority, "run the programs under SCHED_FIFO at this priority")
        ->transform(whole_number<int>());
    command
        .add_option("--bin", settings.program_directory,
                    "directory holding the programs (default: beside rtsuite, or its ../lib/rtsuite/bin)")
        ->check(CLI::ExistingDirectory);
    command.add_option("--time-limit", settings.time_limit_seconds, "seconds one run may take before it is killed")
        ->capture_default_str()
        ->transform(number(0.1, 86400));
    // A flag, so that a program's name after it is never taken for its count: --explain=K.
    command
        .add_flag("--explain{10}", settings.explain,
                  "trace every run of the cycle-measuring programs and explain their K worst operations "
                  "(--explain=K, default 10; needs root and tracefs)")
        ->option_text("[=K]")
        ->transform(whole_number(1, 100000));
    add_named_option<TraceEventSet>(
        command, "--explain-events", settings.explain_events,
        "the events --explain records: default, or full (adds sched_wakeup and the signal events)");
}
