#include "engine/IirCascade.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "engine/VectorClones.h"

// The helpers below return 32-byte vectors by value. They live in this file only
// and are compiled into each clone of runOne and runTwo, so the warning that
// such calls have another ABI without AVX concerns no call that exists. (GCC gives
// it at the end of the file, so it stays off to the end.)
#pragma GCC diagnostic ignored "-Wpsabi"

namespace emberhollow
{
namespace
{
using Floats = float __attribute__ ((vector_size (32)));
using Ints = int __attribute__ ((vector_size (32)));
constexpr int width = 8;
constexpr int sectionCount = IirCascade::numSections;

// Where each section sits. The sections of `streams` cascades are dealt out
// over `vectors` vectors of eight lanes: section k of stream s is in vector
// k % vectors, lane s * lanesPerStream + k / vectors. A section then takes its
// input from the same lane of the vector before its own, and only the first
// vector's input is a shift by one lane of the last vector's output (with the
// streams' inputs put in their first lanes): one shuffle per step, and the
// chain from one vector's output to the next vector's is a single addition.
// One stream takes two vectors (lanes 0-4), two streams three (lanes 0-3 and 4-7).
template <int streams>
struct Layout
{
    static constexpr int vectors = streams == 1 ? 2 : 3;
    static constexpr int lanesPerStream = (sectionCount + vectors - 1) / vectors;
    static constexpr int laneCount = vectors * width;
    static_assert (streams * lanesPerStream <= width);

    // Index of section k of stream s in an array of the vectors one after another.
    static constexpr int indexOf (int s, int k) { return (k % vectors) * width + s * lanesPerStream + k / vectors; }
    // The vector and lane of stream s's last section, where its output leaves.
    static constexpr int lastVector = (sectionCount - 1) % vectors;
    static constexpr int lastLane (int s) { return s * lanesPerStream + (sectionCount - 1) / vectors; }
};

// Every settleInterval samples of the stream, stored states below -300 dBFS
// are stored as zero, so that a cascade fed zeros lands on exact zeros and
// reports silence. Rounding them through (v + 1) - 1 instead quantises them to
// the spacing of floats near 1.0, where the sections with poles near the unit
// circle keep cycling at that level with no input at all. The points are fixed
// in the stream (a section's state is settled after the sample whose stream
// position plus the section's number is a multiple of the interval), not at
// the ends of calls, so that the samples do not depend on how a stream is cut
// into calls.
constexpr int settleInterval = 64;
static_assert ((settleInterval & (settleInterval - 1)) == 0);
constexpr float settledLevel = 1.0e-15f;

const int settledBits = []
{
    int bits = 0;
    std::memcpy (&bits, &settledLevel, sizeof (bits));
    return bits;
}();

Floats choose (const Ints& mask, const Floats& ifTrue, const Floats& ifFalse) noexcept
{
    return reinterpret_cast<Floats> ((reinterpret_cast<Ints> (ifTrue) & mask) | (reinterpret_cast<Ints> (ifFalse) & ~mask));
}

// One call's samples and state of each stream (in section order), and the
// design's coefficients in the layout's lanes.
struct Streams
{
    float* samples[2];
    float* s1[2];
    float* s2[2];
    const float* lanes; // c1, c2, a1, a2, one layout's lane count each
    float gain;
    int position; // stream position of the call's first sample, modulo settleInterval
};

// The pipeline's registers for `streams` cascades of one design: the
// coefficients, each section's output of the last step and its state.
template <int streams>
struct Pipeline
{
    using L = Layout<streams>;
    static constexpr int vectors = L::vectors;

    Floats c1[vectors], c2[vectors], a1[vectors], a2[vectors];
    Ints sectionOf[vectors]; // each lane's section; idle lanes a number no step reaches
    Floats y[vectors] {}, s1[vectors], s2[vectors];

    explicit Pipeline (const Streams& io) noexcept
    {
        std::memcpy (c1, io.lanes, sizeof (c1));
        std::memcpy (c2, io.lanes + L::laneCount, sizeof (c2));
        std::memcpy (a1, io.lanes + 2 * L::laneCount, sizeof (a1));
        std::memcpy (a2, io.lanes + 3 * L::laneCount, sizeof (a2));

        alignas (32) float laneS1[L::laneCount] {}, laneS2[L::laneCount] {};
        alignas (32) int laneSection[L::laneCount];
        std::fill (std::begin (laneSection), std::end (laneSection), 1 << 30);

        for (int s = 0; s < streams; ++s)
            for (int k = 0; k < sectionCount; ++k)
            {
                laneS1[L::indexOf (s, k)] = io.s1[s][k];
                laneS2[L::indexOf (s, k)] = io.s2[s][k];
                laneSection[L::indexOf (s, k)] = k;
            }

        std::memcpy (s1, laneS1, sizeof (s1));
        std::memcpy (s2, laneS2, sizeof (s2));
        std::memcpy (sectionOf, laneSection, sizeof (sectionOf));
    }

    void storeStates (const Streams& io) const noexcept
    {
        alignas (32) float laneS1[L::laneCount], laneS2[L::laneCount];
        std::memcpy (laneS1, s1, sizeof (s1));
        std::memcpy (laneS2, s2, sizeof (s2));

        for (int s = 0; s < streams; ++s)
            for (int k = 0; k < sectionCount; ++k)
            {
                io.s1[s][k] = laneS1[L::indexOf (s, k)];
                io.s2[s][k] = laneS2[L::indexOf (s, k)];
            }
    }

    // Lanes whose section has a sample at step t of a call of count samples
    // (section k works on sample t - k).
    void activeLanes (int t, int count, Ints* active) const noexcept
    {
        for (int v = 0; v < vectors; ++v)
            active[v] = (sectionOf[v] <= t) & (sectionOf[v] > t - count);
    }

    // The first vector's input: the last vector's output shifted up one lane
    // within each stream's lanes, with the streams' new samples in their first lanes.
    Floats firstInput (const float* inputs) const noexcept
    {
        Floats in {};
        for (int s = 0; s < streams; ++s)
            in[s * L::lanesPerStream] = inputs[s];

        if constexpr (streams == 1)
            return __builtin_shufflevector (y[vectors - 1], in, 8, 0, 1, 2, 3, 4, 5, 6);
        else
            return __builtin_shufflevector (y[vectors - 1], in, 8, 0, 1, 2, 12, 4, 5, 6);
    }

    // One step: every section takes what the section before it produced one
    // step earlier (a stream's first section takes the stream's input) and
    // runs on it. Where `active` is false the lane's state stays as it was
    // (its section has no sample at this step).
    template <bool allActive>
    void step (const float* inputs, const Ints* active) noexcept
    {
        Floats x[vectors];
        x[0] = firstInput (inputs);
        for (int v = 1; v < vectors; ++v)
            x[v] = y[v - 1];

        for (int v = 0; v < vectors; ++v)
        {
            const Floats next1 = (c1[v] * x[v] + s2[v]) - a1[v] * s1[v];
            const Floats next2 = c2[v] * x[v] - a2[v] * s1[v];
            y[v] = x[v] + s1[v];

            if constexpr (allActive)
            {
                s1[v] = next1;
                s2[v] = next2;
            }
            else
            {
                s1[v] = choose (active[v], next1, s1[v]);
                s2[v] = choose (active[v], next2, s2[v]);
            }
        }
    }

    // Stores states below settledLevel as zero, in the lanes where `active`
    // (all of them when it is null).
    void settle (const Ints* active) noexcept
    {
        for (int v = 0; v < vectors; ++v)
        {
            const Ints mask = active != nullptr ? active[v] : Ints {} - 1;
            const Ints small1 = mask & ((reinterpret_cast<Ints> (s1[v]) & 0x7fffffff) < settledBits);
            const Ints small2 = mask & ((reinterpret_cast<Ints> (s2[v]) & 0x7fffffff) < settledBits);
            s1[v] = choose (small1, Floats {}, s1[v]);
            s2[v] = choose (small2, Floats {}, s2[v]);
        }
    }

    float lastSectionOutput (int stream) const noexcept { return y[L::lastVector][L::lastLane (stream)]; }
};

// The whole pipeline over one call: fill, run, drain. Inlined into each clone
// of its callers, so that it is compiled for each instruction set.
template <int streams>
__attribute__ ((always_inline)) inline void runPipeline (const Streams& io, int count) noexcept
{
    Pipeline<streams> p (io);
    Ints active[Pipeline<streams>::vectors];
    float inputs[streams] {};
    constexpr int lastSection = sectionCount - 1; // how many steps the last section works behind the first
    const int steps = count + lastSection;

    // Sample t enters at step t and leaves the last section at step t + lastSection;
    // it is written back only then, so filtering in place is safe.
    auto emit = [&] (int t) noexcept
    {
        if (t >= lastSection)
            for (int s = 0; s < streams; ++s)
                io.samples[s][t - lastSection] = io.gain == 1.0f ? p.lastSectionOutput (s) : p.lastSectionOutput (s) * io.gain;
    };

    auto take = [&] (int t) noexcept
    {
        for (int s = 0; s < streams; ++s)
            inputs[s] = t < count ? io.samples[s][t] : 0.0f;
    };

    auto isSettlePoint = [&] (int t) noexcept { return ((io.position + t) & (settleInterval - 1)) == 0; };
    int t = 0;

    // Filling: the later sections have no sample yet.
    for (; t < std::min (lastSection, steps); ++t)
    {
        p.activeLanes (t, count, active);
        take (t);
        p.template step<false> (inputs, active);
        if (isSettlePoint (t))
            p.settle (active);
        emit (t);
    }

    for (; t < count; ++t)
    {
        take (t);
        p.template step<true> (inputs, nullptr);
        if (isSettlePoint (t))
            p.settle (nullptr);
        emit (t);
    }

    // Draining: the earlier sections are done.
    for (; t < steps; ++t)
    {
        p.activeLanes (t, count, active);
        take (t);
        p.template step<false> (inputs, active);
        if (isSettlePoint (t))
            p.settle (active);
        emit (t);
    }

    p.storeStates (io);
}

EMBERHOLLOW_VECTOR_CLONES
void runOne (const Streams& io, int count) noexcept { runPipeline<1> (io, count); }

EMBERHOLLOW_VECTOR_CLONES
void runTwo (const Streams& io, int count) noexcept { runPipeline<2> (io, count); }

// The design's c1, c2, a1, a2 in a layout's lanes, one after another (idle lanes zero).
template <int streams>
void putInLanes (const float* const (&coefficients)[4], float* lanes) noexcept
{
    using L = Layout<streams>;
    std::fill_n (lanes, 4 * L::laneCount, 0.0f);

    for (int which = 0; which < 4; ++which)
        for (int s = 0; s < streams; ++s)
            for (int k = 0; k < sectionCount; ++k)
                lanes[which * L::laneCount + L::indexOf (s, k)] = coefficients[which][k];
}
} // namespace

void IirCascade::setDesign (const Section* sections, float newGain) noexcept
{
    float c1[numSections], c2[numSections], a1[numSections], a2[numSections];

    for (int k = 0; k < numSections; ++k)
    {
        c1[k] = sections[k].b1 - sections[k].a1;
        c2[k] = 1.0f - sections[k].a2;
        a1[k] = sections[k].a1;
        a2[k] = sections[k].a2;
    }

    const float* const coefficients[4] = { c1, c2, a1, a2 };
    static_assert (sizeof (lanesForOne) / sizeof (float) == 4 * Layout<1>::laneCount);
    static_assert (sizeof (lanesForTwo) / sizeof (float) == 4 * Layout<2>::laneCount);
    putInLanes<1> (coefficients, lanesForOne);
    putInLanes<2> (coefficients, lanesForTwo);
    design = sections;
    gain = newGain;
    reset();
}

void IirCascade::reset() noexcept
{
    std::fill (std::begin (s1), std::end (s1), 0.0f);
    std::fill (std::begin (s2), std::end (s2), 0.0f);
    position = 0;
}

void IirCascade::process (float* samples, int count) noexcept
{
    if (count <= 0)
        return;

    runOne ({ { samples, nullptr }, { s1, nullptr }, { s2, nullptr }, lanesForOne, gain, position }, count);
    advance (count);
}

void IirCascade::processPair (IirCascade& first, float* firstSamples, IirCascade& second, float* secondSamples, int count) noexcept
{
    if (count <= 0)
        return;

    if (! first.hasDesignOf (second))
    {
        first.process (firstSamples, count);
        second.process (secondSamples, count);
        return;
    }

    runTwo ({ { firstSamples, secondSamples }, { first.s1, second.s1 }, { first.s2, second.s2 }, first.lanesForTwo, first.gain, first.position }, count);
    first.advance (count);
    second.advance (count);
}

bool IirCascade::hasDesignOf (const IirCascade& other) const noexcept
{
    return position == other.position && design == other.design && gain == other.gain;
}

void IirCascade::advance (int count) noexcept
{
    position = (position + count % settleInterval) % settleInterval;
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
} // namespace emberhollow
