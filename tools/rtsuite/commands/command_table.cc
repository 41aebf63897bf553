/*
 * Holds the rows that tie each subcommand's name and summary to the function that defines its
 * options and what runs it. A row stores only a function pointer, so nothing is added or run until
 * a caller invokes define.
 */
#include "command_table.h"

#include "ab_command.h"
#include "compare_command.h"
#include "export_command.h"
#include "report_command.h"
#include "run_command.h"

std::span<const CommandRow> command_table()
{
    // Static storage is needed because the returned span only points at these rows, which must
    // outlive the call.
    static constexpr CommandRow commands[] = {
        {.name = "run", .summary = "run the benchmark programs and print the table", .define = define_run_command},
        {.name = "compare",
         .summary = "compare files written by run --json, program by program: BASE NEW, BASE... -- NEW..., or one A/B "
                    "session's file",
         .define = define_compare_command},
        {.name = "ab",
         .summary = "run two sides of the same programs in pairs and say which is faster",
         .define = define_ab_command},
        {.name = "export", .summary = "write a file of run --json in another format", .define = define_export_command},
        {.name = "report",
         .summary = "put files of run --json from many machines or kernels side by side, a column each",
         .define = define_report_command},
    };
    return commands;
}
