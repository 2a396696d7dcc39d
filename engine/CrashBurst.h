#pragma once

#include <cstdint>

// A kick of the tank for one or two channels at the impulse-response set's
// rate: what the springs do when they slap against each other and their
// mounts. A trigger starts a burst of band-limited noise of a few tens of
// milliseconds: a sharp first hit and a few bounces after it, each rising in
// a fraction of a millisecond and dying away. The burst is added to the
// signal going into the tank, so the response in use gives it its ring.
//
// The details (how many bounces, when, how loud, how long, how bright, the
// noise itself) are drawn from a generator seeded by the seed given to
// prepare() and the number of the crash since, so the same stream with the
// same triggers and seed gives the same crashes, and no two crashes of one
// stream sound alike. A trigger during a burst starts a new one.
//
// Audio thread only; no allocation.
class CrashBurst
{
public:
    static constexpr int maxChannels = 2;
    // The peak of a single hit of average length and brightness at strength
    // 1, before the tank; every burst of a strength has that hit's energy.
    static constexpr float hitLevel = 0.5f;

    // Sets the rate, ends any burst and restarts the crash count at `seed`.
    void prepare (int rate, std::uint32_t seed) noexcept;

    // Starts a burst of `strength` (1: hitLevel) at the sample `offset` of the
    // next process() or skip() call. A strength of 0 or less does nothing.
    void trigger (int offset, float strength) noexcept;

    // Adds the burst to count samples of each channel (numChannels 1 or 2).
    void process (float* const* samples, int numChannels, int count) noexcept;

    // Moves on by count samples that are not heard: a trigger among them
    // still counts as a crash (the next one sounds as it would have), and a
    // burst under way ends.
    void skip (int count) noexcept;

    // No burst is sounding or waiting to start.
    bool isIdle() const noexcept { return pendingOffset < 0 && ! sounding; }

    std::uint32_t getCrashCount() const noexcept { return crashCount; }

private:
    static constexpr int maxBounces = 6;

    struct Bounce
    {
        int start = 0;          // samples after the burst's start
        float level = 0.0f;
        float decay = 0.0f;     // gain per sample after the attack
    };

    // A small, fast generator (xorshift32): the same seed gives the same numbers on every machine.
    struct Random
    {
        std::uint32_t state = 1;
        void seed (std::uint32_t s) noexcept;
        std::uint32_t next() noexcept;
        float uniform() noexcept;          // [0, 1)
        float between (float low, float high) noexcept { return low + (high - low) * uniform(); }
    };

    void start() noexcept;
    float envelope() noexcept;

    int sampleRate = 44100;
    std::uint32_t baseSeed = 0, crashCount = 0;
    int pendingOffset = -1;
    float pendingStrength = 0.0f;

    bool sounding = false;
    int position = 0, length = 0, attackSamples = 1;
    int bounceCount = 0;
    Bounce bounces[maxBounces];
    Random random;
    float lowPass[maxChannels] {}, lowPassCoefficient = 1.0f; // the burst's brightness
    float highPassIn[maxChannels] {}, highPassOut[maxChannels] {}, highPassCoefficient = 1.0f; // no thump of DC
};
