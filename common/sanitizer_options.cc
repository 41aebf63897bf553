// Run-time options that every program and test of a sanitizer build starts with.

#if defined(__SANITIZE_ADDRESS__)
// A cancelled thread unwinds without unpoisoning the stack frames it leaves, and the sanitizer
// would take its own alternate-signal-stack clean-up at thread exit for a stack overflow.
extern "C" const char* __asan_default_options()
{
    return "use_sigaltstack=0";
}
#endif
