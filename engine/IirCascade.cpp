#include "engine/IirCascade.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "engine/VectorClones.h"

// The helpers below return 32-byte vectors by value. They live in this file only
// and are compiled into each clone of runPipeline, so the warning that such
// calls have another ABI without AVX concerns no call that exists. (GCC gives
// it at the end of the file, so it stays off to the end.)
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
// Eight lanes, two vectors for the ten sections: with the state, the outputs
// and the coefficients that is 12 vector registers, so a step keeps everything
// in registers where AVX2 is available. (Where it is not, the compiler splits
// each vector in two.)
using Floats = float __attribute__ ((vector_size (32)));
using Ints = int __attribute__ ((vector_size (32)));
constexpr int width = 8;
constexpr int vectorCount = IirCascade::laneCount / width;
static_assert (vectorCount * width >= IirCascade::numSections);

// The last section's lane, and how many steps behind the first it works.
constexpr int lastLane = IirCascade::numSections - 1;

// A section output below -200 dBFS counts as exact silence: far below anything
// audible, and a decaying cascade then reaches zero sooner. The test is made on
// the bits: for floats without their sign, integer order is number order (NaN
// sorts above everything and is kept), and it is the exact real compare
// |y| < 1e-10, because no float lies between 1e-10 and the nearest float above it.
const int silentOutputBits = [] {
    float level = 1e-10f;
    if (static_cast<double> (level) < 1e-10)
        level = std::nextafter (level, 1.0f);
    int bits = 0;
    std::memcpy (&bits, &level, sizeof (bits));
    return bits;
}();

// Stored states below -300 dBFS are stored as zero, so that a decaying cascade
// lands on silence. Rounding them through (v + 1) - 1 instead quantises them to
// the spacing of floats near 1.0, where the sections with poles near the unit
// circle keep cycling at that level with no input at all.
constexpr float settledLevel = 1.0e-15f;

struct Lanes
{
    Floats v[vectorCount];

    static Lanes load (const float* p) noexcept
    {
        Lanes l;
        std::memcpy (l.v, p, sizeof (l.v));
        return l;
    }

    void store (float* p) const noexcept { std::memcpy (p, v, sizeof (v)); }
};

Ints magnitudeBits (const Floats& x) noexcept { return reinterpret_cast<Ints> (x) & 0x7fffffff; }
Floats keep (const Floats& x, const Ints& mask) noexcept { return reinterpret_cast<Floats> (reinterpret_cast<Ints> (x) & mask); }
Floats choose (const Ints& mask, const Floats& ifTrue, const Floats& ifFalse) noexcept
{
    return reinterpret_cast<Floats> ((reinterpret_cast<Ints> (ifTrue) & mask) | (reinterpret_cast<Ints> (ifFalse) & ~mask));
}

// The pipeline's registers: each section's output of the last step and its state.
struct Pipeline
{
    Lanes y, s1, s2;
    const Lanes b1, a1, a2;

    // One step: lane k takes lane k - 1's output of the last step (lane 0
    // takes `input`) and runs its section on it. Where `active` is false the
    // lane's state stays as it was (its section has no sample at this step).
    template <bool allActive>
    void step (float input, const Ints* active) noexcept
    {
        Floats x[vectorCount];
        x[0] = __builtin_shufflevector (Floats { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, input }, y.v[0], 7, 8, 9, 10, 11, 12, 13, 14);
        for (int j = 1; j < vectorCount; ++j)
            x[j] = __builtin_shufflevector (y.v[j - 1], y.v[j], 7, 8, 9, 10, 11, 12, 13, 14);

        for (int j = 0; j < vectorCount; ++j)
        {
            // y = x + s1, then zero if silent; s1' = (b1 x + s2) - a1 y; s2' = x - a2 y.
            // The products with y are formed from the unflushed sum and
            // cleared beside it, which keeps the compare off their path.
            const Floats sum = x[j] + s1.v[j];
            const Ints audible = magnitudeBits (sum) >= silentOutputBits;
            const Floats out = keep (sum, audible);
            const Floats next1 = (b1.v[j] * x[j] + s2.v[j]) - keep (a1.v[j] * sum, audible);
            const Floats next2 = x[j] - keep (a2.v[j] * sum, audible);

            if constexpr (allActive)
            {
                s1.v[j] = next1;
                s2.v[j] = next2;
            }
            else
            {
                s1.v[j] = choose (active[j], next1, s1.v[j]);
                s2.v[j] = choose (active[j], next2, s2.v[j]);
            }

            y.v[j] = out;
        }
    }

    float lastSectionOutput() const noexcept { return y.v[lastLane / width][lastLane % width]; }
};

// Lanes k with 0 <= t - k < count: the sections that have a sample at step t.
void activeLanes (int t, int count, Ints* active) noexcept
{
    for (int j = 0; j < vectorCount; ++j)
    {
        const Ints lane = Ints { 0, 1, 2, 3, 4, 5, 6, 7 } + j * width;
        active[j] = (lane <= t) & (lane > t - count);
    }
}

// The whole pipeline over one call: fill, run, drain. State and coefficients
// are in lanes, one per section.
EMBERHOLLOW_VECTOR_CLONES
void runPipeline (float* samples, int count, float* stateS1, float* stateS2, const float* laneB1, const float* laneA1,
                  const float* laneA2, float gain) noexcept
{
    Pipeline p { {}, Lanes::load (stateS1), Lanes::load (stateS2), Lanes::load (laneB1), Lanes::load (laneA1), Lanes::load (laneA2) };
    Ints active[vectorCount];
    const int steps = count + lastLane;

    // Sample t enters at step t and leaves the last section at step t + lastLane;
    // it is written back only then, so filtering in place is safe.
    auto emit = [&] (int t) noexcept
    {
        if (t >= lastLane)
            samples[t - lastLane] = gain == 1.0f ? p.lastSectionOutput() : p.lastSectionOutput() * gain;
    };

    int t = 0;

    // Filling: the later sections have no sample yet.
    for (; t < std::min (lastLane, steps); ++t)
    {
        activeLanes (t, count, active);
        p.step<false> (t < count ? samples[t] : 0.0f, active);
        emit (t);
    }

    for (; t < count; ++t)
    {
        p.step<true> (samples[t], nullptr);
        emit (t);
    }

    // Draining: the earlier sections are done.
    for (; t < steps; ++t)
    {
        activeLanes (t, count, active);
        p.step<false> (0.0f, active);
        emit (t);
    }

    p.s1.store (stateS1);
    p.s2.store (stateS2);
}

float settled (float v) noexcept { return std::abs (v) < settledLevel ? 0.0f : v; }
} // namespace

void IirCascade::setDesign (const Section* sections, float newGain) noexcept
{
    // Lanes past the last section stay zero: they pass their input on, unheard.
    for (int k = 0; k < laneCount; ++k)
    {
        const bool used = k < numSections;
        b1[k] = used ? sections[k].b1 : 0.0f;
        a1[k] = used ? sections[k].a1 : 0.0f;
        a2[k] = used ? sections[k].a2 : 0.0f;
    }

    gain = newGain;
    reset();
}

void IirCascade::reset() noexcept
{
    std::fill (std::begin (s1), std::end (s1), 0.0f);
    std::fill (std::begin (s2), std::end (s2), 0.0f);
}

void IirCascade::process (float* samples, int count) noexcept
{
    if (count <= 0)
        return;

    runPipeline (samples, count, s1, s2, b1, a1, a2, gain);

    // Settled states are cleared once per call: within a call the denormal
    // range they pass through is flushed by the processor's floating-point mode.
    for (int k = 0; k < numSections; ++k)
    {
        s1[k] = settled (s1[k]);
        s2[k] = settled (s2[k]);
    }
}

bool IirCascade::isSilent() const noexcept
{
    for (int k = 0; k < numSections; ++k)
        if (s1[k] != 0.0f || s2[k] != 0.0f)
            return false;

    return true;
}

// b1, a1, a2 of each section in order (b0 = b2 = a0 = 1).
const IirCascade::Section converterSections2[IirCascade::numSections] = {
    { 1.97971594f, 0.717088938f, 0.134081736f },    { 1.82730508f, 0.674737394f, 0.161992237f },
    { 1.56743503f, 0.596432567f, 0.214824513f },    { 1.2625351f, 0.493065417f, 0.287605256f },
    { 0.96466583f, 0.377238989f, 0.374861926f },    { 0.704990983f, 0.260867834f, 0.471955985f },
    { 0.496984661f, 0.153869614f, 0.575918496f },   { 0.343678415f, 0.0639711395f, 0.685808599f },
    { 0.243597746f, -0.0027117799f, 0.802823126f }, { 0.194334999f, -0.0406656899f, 0.930429935f },
};

const float converterGain2 = 0.00836936012f;

const IirCascade::Section converterSections4[IirCascade::numSections] = {
    { 1.88275933f, -0.145068094f, 0.0124507202f }, { 1.15628171f, -0.238539442f, 0.0731552094f },
    { 0.327827007f, -0.398465991f, 0.177753553f }, { -0.28995946f, -0.587887228f, 0.303327978f },
    { -0.696602404f, -0.776818156f, 0.431475997f }, { -0.957311034f, -0.948236167f, 0.552105129f },
    { -1.12396193f, -1.09582198f, 0.662092447f },  { -1.22881114f, -1.21954656f, 0.762641668f },
    { -1.29050636f, -1.32224715f, 0.85733974f },   { -1.31914222f, -1.40769887f, 0.951291382f },
};

const float converterGain4 = 0.000659679994f;
