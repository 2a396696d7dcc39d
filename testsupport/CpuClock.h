#pragma once

#include <ctime>

// CPU time in seconds, for benchmarks that measure work rather than waiting.
namespace cpuclock
{
inline double secondsOf (clockid_t clock)
{
    timespec now {};
    clock_gettime (clock, &now);
    return static_cast<double> (now.tv_sec) + 1.0e-9 * static_cast<double> (now.tv_nsec);
}

// The calling thread's CPU time: what a call costs, without preemption.
inline double threadSeconds() { return secondsOf (CLOCK_THREAD_CPUTIME_ID); }

// All threads' CPU time: helper threads included.
inline double processSeconds() { return secondsOf (CLOCK_PROCESS_CPUTIME_ID); }
} // namespace cpuclock
