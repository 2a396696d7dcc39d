#include "engine/HalfbandStage.h"

#include <algorithm>

namespace emberhollow
{
namespace
{
using Quad = float __attribute__ ((vector_size (16)));
using QuadInts = int __attribute__ ((vector_size (16)));

constexpr int settleInterval = 64;
constexpr float settledLevel = 1.0e-15f;

Quad pairOf (const float (&a)[2], const float (&b)[2]) noexcept { return Quad { a[0], a[1], b[0], b[1] }; }

// Lanes below settledLevel stored as zero.
Quad settled (const Quad& v) noexcept
{
    const Quad magnitude = reinterpret_cast<Quad> (reinterpret_cast<QuadInts> (v) & 0x7fffffff);
    return reinterpret_cast<Quad> (reinterpret_cast<QuadInts> (v) & (magnitude >= settledLevel));
}

// A stage's coefficients and state in vectors for the length of a call:
// lanes 0 and 1 are the first stream's A0 and A1, lanes 2 and 3 the second's.
template <int depth>
struct Lanes
{
    Quad b0[depth], b1[depth], a1[depth], x1[depth], y1[depth];

    // Each all-pass position in turn.
    Quad process (Quad x) noexcept
    {
        for (int d = 0; d < depth; ++d)
        {
            const Quad y = (b0[d] * x + b1[d] * x1[d]) - a1[d] * y1[d];
            x1[d] = x;
            y1[d] = y;
            x = y;
        }
        return x;
    }

    void settle() noexcept
    {
        for (int d = 0; d < depth; ++d)
        {
            x1[d] = settled (x1[d]);
            y1[d] = settled (y1[d]);
        }
    }
};

// One call: the lanes, the streams' samples (the second stream's pointers
// the first's when there is one) and the stream position.
template <int depth>
struct Run
{
    Lanes<depth> lanes;
    const float* inA;
    const float* inB;
    float* outA;
    float* outB;
    int position;

    // A low-rate sample done: the state is settled every settleInterval of them.
    void countLowRateSample() noexcept
    {
        if (++position < settleInterval)
            return;
        position = 0;
        lanes.settle();
    }
};
} // namespace

template <int sections0, int sections1>
void HalfbandStage<sections0, sections1>::setDesign (const float (&branch0)[sections0], const float (&branch1)[sections1]) noexcept
{
    const auto fill = [this] (int lane, const float* coefficients, int sections)
    {
        for (int d = 0; d < depth; ++d)
        {
            const bool allPass = d < sections;
            b0[d][lane] = allPass ? coefficients[d] : 1.0f;
            b1[d][lane] = allPass ? 1.0f : 0.0f;
            a1[d][lane] = allPass ? coefficients[d] : 0.0f;
        }
    };
    fill (0, branch0, sections0);
    fill (1, branch1, sections1);
    reset();
}

template <int sections0, int sections1>
void HalfbandStage<sections0, sections1>::reset() noexcept
{
    for (int d = 0; d < depth; ++d)
        x1[d][0] = x1[d][1] = y1[d][0] = y1[d][1] = 0.0f;
    pendingOdd = 0.0f;
    nextIsOdd = false;
    lowRatePosition = 0;
}

template <int sections0, int sections1>
void HalfbandStage<sections0, sections1>::advanceLowRate (int count) noexcept
{
    lowRatePosition = (lowRatePosition + count % settleInterval) % settleInterval;
}

template <int sections0, int sections1>
template <bool paired>
auto HalfbandStage<sections0, sections1>::begin (const HalfbandStage& a, const HalfbandStage& b, const float* const* in, float* const* out) noexcept
{
    Run<depth> run { {}, in[0], in[paired ? 1 : 0], out[0], out[paired ? 1 : 0], a.lowRatePosition };
    for (int d = 0; d < depth; ++d)
    {
        run.lanes.b0[d] = pairOf (a.b0[d], b.b0[d]);
        run.lanes.b1[d] = pairOf (a.b1[d], b.b1[d]);
        run.lanes.a1[d] = pairOf (a.a1[d], b.a1[d]);
        run.lanes.x1[d] = pairOf (a.x1[d], b.x1[d]);
        run.lanes.y1[d] = pairOf (a.y1[d], b.y1[d]);
    }
    return run;
}

template <int sections0, int sections1>
template <typename CallRun>
void HalfbandStage<sections0, sections1>::finish (const CallRun& run, HalfbandStage& a, HalfbandStage& b, bool paired) noexcept
{
    for (int d = 0; d < depth; ++d)
    {
        const Quad& x = run.lanes.x1[d];
        const Quad& y = run.lanes.y1[d];
        a.x1[d][0] = x[0], a.x1[d][1] = x[1];
        a.y1[d][0] = y[0], a.y1[d][1] = y[1];
        if (paired)
        {
            b.x1[d][0] = x[2], b.x1[d][1] = x[3];
            b.y1[d][0] = y[2], b.y1[d][1] = y[3];
        }
    }
    a.lowRatePosition = b.lowRatePosition = run.position;
}

// Each output takes an even sample (A0's lanes) and the odd one before it
// (A1's), which may have come at the end of the last call. Each output is
// written after the samples it is made from are read, so out may be in.
template <int sections0, int sections1>
template <bool paired>
int HalfbandStage<sections0, sections1>::decimateStreams (HalfbandStage& a, HalfbandStage& b, const float* const* in, float* const* out,
                                                           int count) noexcept
{
    if (count <= 0)
        return 0;

    auto run = begin<paired> (a, b, in, out);
    float oddA = a.pendingOdd, oddB = b.pendingOdd;
    int i = 0, k = 0;

    if (a.nextIsOdd)
    {
        oddA = run.inA[0];
        oddB = run.inB[0];
        i = 1;
    }

    for (; i < count; i += 2)
    {
        const Quad y = run.lanes.process (Quad { run.inA[i], oddA, run.inB[i], oddB });
        if (i + 1 < count)
        {
            oddA = run.inA[i + 1];
            oddB = run.inB[i + 1];
        }
        run.outA[k] = 0.5f * (y[0] + y[1]);
        if constexpr (paired)
            run.outB[k] = 0.5f * (y[2] + y[3]);
        ++k;
        run.countLowRateSample();
    }

    // Ending on an odd sample, it waits in pendingOdd.
    finish (run, a, b, paired);
    a.nextIsOdd = b.nextIsOdd = a.nextIsOdd != (count % 2 == 1);
    a.pendingOdd = oddA;
    if constexpr (paired)
        b.pendingOdd = oddB;
    return k;
}

// Each low-rate sample into both branches' lanes: A0's output, then A1's.
template <int sections0, int sections1>
template <bool paired>
void HalfbandStage<sections0, sections1>::interpolateStreams (HalfbandStage& a, HalfbandStage& b, const float* const* in, float* const* out,
                                                               int count) noexcept
{
    auto run = begin<paired> (a, b, in, out);

    for (int k = 0; k < count; ++k)
    {
        const Quad y = run.lanes.process (Quad { run.inA[k], run.inA[k], run.inB[k], run.inB[k] });
        run.outA[2 * k] = y[0];
        run.outA[2 * k + 1] = y[1];
        if constexpr (paired)
        {
            run.outB[2 * k] = y[2];
            run.outB[2 * k + 1] = y[3];
        }
        run.countLowRateSample();
    }

    finish (run, a, b, paired);
}

template <int sections0, int sections1>
int HalfbandStage<sections0, sections1>::decimate (HalfbandStage* const* stages, const float* const* in, float* const* out, int streams, int count) noexcept
{
    return streams == 2 ? decimateStreams<true> (*stages[0], *stages[1], in, out, count)
                        : decimateStreams<false> (*stages[0], *stages[0], in, out, count);
}

template <int sections0, int sections1>
void HalfbandStage<sections0, sections1>::interpolate (HalfbandStage* const* stages, const float* const* in, float* const* out, int streams, int count) noexcept
{
    if (streams == 2)
        interpolateStreams<true> (*stages[0], *stages[1], in, out, count);
    else
        interpolateStreams<false> (*stages[0], *stages[0], in, out, count);
}

template <int sections0, int sections1>
int HalfbandStage<sections0, sections1>::skipDecimating (int count) noexcept
{
    if (count <= 0)
        return 0;

    const int evens = nextIsOdd ? count / 2 : (count + 1) / 2;
    nextIsOdd = nextIsOdd != (count % 2 == 1);
    advanceLowRate (evens);
    return evens;
}

template <int sections0, int sections1>
void HalfbandStage<sections0, sections1>::skipInterpolating (int count) noexcept
{
    advanceLowRate (std::max (count, 0));
}

template <int sections0, int sections1>
bool HalfbandStage<sections0, sections1>::isSilent() const noexcept
{
    for (int d = 0; d < depth; ++d)
        if (x1[d][0] != 0.0f || x1[d][1] != 0.0f || y1[d][0] != 0.0f || y1[d][1] != 0.0f)
            return false;
    return pendingOdd == 0.0f;
}

template <int sections0, int sections1>
bool HalfbandStage<sections0, sections1>::isBeside (const HalfbandStage& other) const noexcept
{
    return nextIsOdd == other.nextIsOdd && lowRatePosition == other.lowRatePosition;
}

template class HalfbandStage<1, 1>;
template class HalfbandStage<2, 1>;
template class HalfbandStage<4, 3>;

// Elliptic half-band designs of orders 5, 7 and 15 (the all-pass
// coefficients are the squared magnitudes of the poles, taken in turn by the
// two branches). The last stage, 96 to 48 kHz, is flat to 22.1 kHz and 86.6 dB
// down from 25.9 kHz; the two before it pass up to 25.9 kHz and are 90.8 dB
// (384 to 192 kHz) and 84.2 dB (192 to 96 kHz) down where they would fold
// anything onto it. tools/halfbands/design.py designs them.
const HalfbandDesignsBy8 halfbandDesignsBy8 = {
    { 0.113689221f }, { 0.543009758f },
    { 0.074117355f, 0.693656027f }, { 0.295886874f },
    { 0.0521317832f, 0.366770387f, 0.699532926f, 0.943582952f }, { 0.189045548f, 0.544284761f, 0.829446495f },
};
} // namespace emberhollow
