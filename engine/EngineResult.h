#pragma once

namespace emberhollow
{
// What a step that sets part of the engine up (planning a convolver, building
// a stage) reports: done, or why not. Like zita-convolver's return codes, the
// reason tells a caller whether to try again later or give up:
//   notReady     the step needs something that is not set up yet (an engine to
//                share, a prepared rate);
//   badArgument  the request itself cannot be met (a size or setting out of range);
//   outOfMemory  an allocation failed; the same request may succeed later.
enum class EngineFailure
{
    none,
    notReady,
    badArgument,
    outOfMemory
};

// A short English name of the failure for logs and status readouts.
constexpr const char* describe (EngineFailure failure) noexcept
{
    switch (failure)
    {
        case EngineFailure::none: return "none";
        case EngineFailure::notReady: return "not ready";
        case EngineFailure::badArgument: return "bad argument";
        case EngineFailure::outOfMemory: return "out of memory";
    }
    return "unknown";
}

// The result of one step: true when it succeeded, with the failure otherwise.
struct EngineResult
{
    EngineFailure failure = EngineFailure::none;

    constexpr EngineResult (EngineFailure why = EngineFailure::none) noexcept : failure (why) {}

    constexpr explicit operator bool() const noexcept { return failure == EngineFailure::none; }
    constexpr bool operator== (EngineFailure other) const noexcept { return failure == other; }
    constexpr bool operator!= (EngineFailure other) const noexcept { return failure != other; }
};
} // namespace emberhollow
