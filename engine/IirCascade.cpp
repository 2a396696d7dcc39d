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
// Eight lanes, two vectors for the ten sections of one stream.
using Floats = float __attribute__ ((vector_size (32)));
using Ints = int __attribute__ ((vector_size (32)));
constexpr int width = 8;
constexpr int vectorsPerStream = IirCascade::laneCount / width;
static_assert (vectorsPerStream * width >= IirCascade::numSections);

// The last section's lane, and how many steps behind the first it works.
constexpr int lastLane = IirCascade::numSections - 1;

// Every settleInterval samples of the stream, stored states below -300 dBFS
// are stored as zero, so that a cascade fed zeros lands on exact zeros and
// reports silence. Rounding them through (v + 1) - 1 instead quantises them to
// the spacing of floats near 1.0, where the sections with poles near the unit
// circle keep cycling at that level with no input at all. The points are fixed
// in the stream (where stream position plus lane number is a multiple of the
// interval, counted after the lane's sample), not at the ends of calls, so
// that the samples do not depend on how a stream is cut into calls.
constexpr int settleInterval = 64;
static_assert ((settleInterval & (settleInterval - 1)) == 0);
constexpr float settledLevel = 1.0e-15f;

Floats load (const float* p) noexcept
{
    Floats v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

void store (float* p, const Floats& v) noexcept { std::memcpy (p, &v, sizeof (v)); }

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

// The lanes of one design's coefficients, shared by every stream it filters.
struct Coefficients
{
    Floats c1[vectorsPerStream], c2[vectorsPerStream], a1[vectorsPerStream], a2[vectorsPerStream];
};

// The pipeline's registers for `streams` cascades of one design: each
// section's output of the last step and its state, vector j of stream s at
// index s * vectorsPerStream + j.
template <int streams>
struct Pipeline
{
    static constexpr int vectors = streams * vectorsPerStream;
    Floats y[vectors], s1[vectors], s2[vectors];

    // One step: lane k takes lane k - 1's output of the last step (lane 0
    // takes the stream's input) and runs its section on it. Where `active` is
    // false the lane's state stays as it was (its section has no sample at
    // this step).
    template <bool allActive>
    void step (const Coefficients& c, const float* inputs, const Ints* active) noexcept
    {
        Floats x[vectors];
        for (int s = 0; s < streams; ++s)
        {
            const int first = s * vectorsPerStream;
            x[first] = __builtin_shufflevector (Floats { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, inputs[s] }, y[first], 7, 8, 9, 10, 11, 12, 13, 14);
            for (int j = 1; j < vectorsPerStream; ++j)
                x[first + j] = __builtin_shufflevector (y[first + j - 1], y[first + j], 7, 8, 9, 10, 11, 12, 13, 14);
        }

        for (int v = 0; v < vectors; ++v)
        {
            const int j = v % vectorsPerStream;
            const Floats next1 = (c.c1[j] * x[v] + s2[v]) - c.a1[j] * s1[v];
            const Floats next2 = c.c2[j] * x[v] - c.a2[j] * s1[v];
            y[v] = x[v] + s1[v];

            if constexpr (allActive)
            {
                s1[v] = next1;
                s2[v] = next2;
            }
            else
            {
                s1[v] = choose (active[j], next1, s1[v]);
                s2[v] = choose (active[j], next2, s2[v]);
            }
        }
    }

    // Stores states below settledLevel as zero, in the lanes where `active`
    // (all of them when it is null).
    void settle (const Ints* active) noexcept
    {
        for (int v = 0; v < vectors; ++v)
        {
            const Ints mask = active != nullptr ? active[v % vectorsPerStream] : Ints {} - 1;
            const Ints small1 = mask & ((reinterpret_cast<Ints> (s1[v]) & 0x7fffffff) < settledBits);
            const Ints small2 = mask & ((reinterpret_cast<Ints> (s2[v]) & 0x7fffffff) < settledBits);
            s1[v] = choose (small1, Floats {}, s1[v]);
            s2[v] = choose (small2, Floats {}, s2[v]);
        }
    }

    float lastSectionOutput (int stream) const noexcept { return y[stream * vectorsPerStream + lastLane / width][lastLane % width]; }
};

// Lanes k with 0 <= t - k < count: the sections that have a sample at step t.
void activeLanes (int t, int count, Ints* active) noexcept
{
    for (int j = 0; j < vectorsPerStream; ++j)
    {
        const Ints lane = Ints { 0, 1, 2, 3, 4, 5, 6, 7 } + j * width;
        active[j] = (lane <= t) & (lane > t - count);
    }
}

// One call's samples and state of each stream, and the design they share.
struct Streams
{
    float* samples[2];
    float* s1[2];
    float* s2[2];
    const float *c1, *c2, *a1, *a2;
    float gain;
    int position; // stream position of the call's first sample, modulo settleInterval
};

// The whole pipeline over one call: fill, run, drain. Inlined into each clone
// of its callers, so that it is compiled for each instruction set.
template <int streams>
__attribute__ ((always_inline)) inline void runPipeline (const Streams& io, int count) noexcept
{
    Coefficients c;
    for (int j = 0; j < vectorsPerStream; ++j)
    {
        c.c1[j] = load (io.c1 + j * width);
        c.c2[j] = load (io.c2 + j * width);
        c.a1[j] = load (io.a1 + j * width);
        c.a2[j] = load (io.a2 + j * width);
    }

    Pipeline<streams> p {};
    for (int s = 0; s < streams; ++s)
        for (int j = 0; j < vectorsPerStream; ++j)
        {
            p.s1[s * vectorsPerStream + j] = load (io.s1[s] + j * width);
            p.s2[s * vectorsPerStream + j] = load (io.s2[s] + j * width);
        }

    Ints active[vectorsPerStream];
    float inputs[streams] {};
    const int steps = count + lastLane;

    // Sample t enters at step t and leaves the last section at step t + lastLane;
    // it is written back only then, so filtering in place is safe.
    auto emit = [&] (int t) noexcept
    {
        if (t >= lastLane)
            for (int s = 0; s < streams; ++s)
                io.samples[s][t - lastLane] = io.gain == 1.0f ? p.lastSectionOutput (s) : p.lastSectionOutput (s) * io.gain;
    };

    auto take = [&] (int t) noexcept
    {
        for (int s = 0; s < streams; ++s)
            inputs[s] = t < count ? io.samples[s][t] : 0.0f;
    };

    auto isSettlePoint = [&] (int t) noexcept { return ((io.position + t) & (settleInterval - 1)) == 0; };
    int t = 0;

    // Filling: the later sections have no sample yet.
    for (; t < std::min (lastLane, steps); ++t)
    {
        activeLanes (t, count, active);
        take (t);
        p.template step<false> (c, inputs, active);
        if (isSettlePoint (t))
            p.settle (active);
        emit (t);
    }

    for (; t < count; ++t)
    {
        take (t);
        p.template step<true> (c, inputs, nullptr);
        if (isSettlePoint (t))
            p.settle (nullptr);
        emit (t);
    }

    // Draining: the earlier sections are done.
    for (; t < steps; ++t)
    {
        activeLanes (t, count, active);
        take (t);
        p.template step<false> (c, inputs, active);
        if (isSettlePoint (t))
            p.settle (active);
        emit (t);
    }

    for (int s = 0; s < streams; ++s)
        for (int j = 0; j < vectorsPerStream; ++j)
        {
            store (io.s1[s] + j * width, p.s1[s * vectorsPerStream + j]);
            store (io.s2[s] + j * width, p.s2[s * vectorsPerStream + j]);
        }
}

EMBERHOLLOW_VECTOR_CLONES
void runOne (const Streams& io, int count) noexcept { runPipeline<1> (io, count); }

EMBERHOLLOW_VECTOR_CLONES
void runTwo (const Streams& io, int count) noexcept { runPipeline<2> (io, count); }

} // namespace

void IirCascade::setDesign (const Section* sections, float newGain) noexcept
{
    // Lanes past the last section pass their input on unchanged and unheard:
    // y = x + s1 with s1 = 0 + 0 - 0.
    for (int k = 0; k < laneCount; ++k)
    {
        const bool used = k < numSections;
        c1[k] = used ? sections[k].b1 - sections[k].a1 : 0.0f;
        c2[k] = used ? 1.0f - sections[k].a2 : 0.0f;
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
    position = 0;
}

void IirCascade::process (float* samples, int count) noexcept
{
    if (count <= 0)
        return;

    runOne ({ { samples, nullptr }, { s1, nullptr }, { s2, nullptr }, c1, c2, a1, a2, gain, position }, count);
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

    runTwo ({ { firstSamples, secondSamples }, { first.s1, second.s1 }, { first.s2, second.s2 }, first.c1, first.c2, first.a1, first.a2, first.gain,
               first.position },
             count);
    first.advance (count);
    second.advance (count);
}

bool IirCascade::hasDesignOf (const IirCascade& other) const noexcept
{
    return position == other.position && gain == other.gain && std::equal (std::begin (c1), std::end (c1), std::begin (other.c1))
        && std::equal (std::begin (c2), std::end (c2), std::begin (other.c2)) && std::equal (std::begin (a1), std::end (a1), std::begin (other.a1))
        && std::equal (std::begin (a2), std::end (a2), std::begin (other.a2));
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
