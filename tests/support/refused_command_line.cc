/*
 * Runs each command line to its end and compares the answer with non-fatal expectations, so one
 * mismatch does not keep later cases from running.
 */
#include "refused_command_line.h"

#include <gtest/gtest.h>

#include "program_run.h"

void expect_refused(std::string_view program, const std::vector<RefusedCommandLine>& cases)
{
    for (const RefusedCommandLine& c : cases) {
        std::vector<std::string> command = {program_path(program)};
        command.insert(command.end(), c.options.begin(), c.options.end());
        const ProgramRun run = run_program(command);
        EXPECT_EQ(run.out, c.out) << testing::PrintToString(c.options);
        // An empty diagnostic is found at position 0, whatever the program wrote.
        EXPECT_NE(run.err.find(c.diagnostic), std::string::npos) << run.err;
        EXPECT_EQ(run.exit_status, 1) << testing::PrintToString(c.options);
    }
}
