#pragma once

#include <cstddef>

// The concurrency test program replaces the global operator new and delete
// (AudioThreadAllocationTests.cpp); these let its tests steer them.

// Marks the current thread as the audio thread while it lives: its
// allocations and frees are counted.
struct AudioThreadScope
{
    AudioThreadScope() noexcept;
    ~AudioThreadScope();
};

// Frees made so far on threads while they were marked as the audio thread.
long audioThreadFreeCount() noexcept;

// While it lives, allocations of fromBytes or more fail on every thread but
// the test's own and the audio thread: the reverb's worker runs out of memory.
struct FailingAllocations
{
    explicit FailingAllocations (std::size_t fromBytes) noexcept;
    ~FailingAllocations();
};
