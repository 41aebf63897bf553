// A program closed at the end of its runs: its aggregate, --explain's explanation, and the
// warnings it leaves for the session's end.
#pragma once


#include "program_plan.h"
#include "suite_session.h"

// The program's report with its aggregate (and --explain's explanation); its warnings are kept for
// the session's end.
ProgramReport close_program(ProgramPlan plan, SuiteSession& session);
