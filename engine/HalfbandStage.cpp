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
template <typename LaneSet>
void HalfbandStage<sections0, sections1>::load (LaneSet& lanes, const HalfbandStage& a, const HalfbandStage& b) noexcept
{
    for (int d = 0; d < depth; ++d)
    {
        lanes.b0[d] = pairOf (a.b0[d], b.b0[d]);
        lanes.b1[d] = pairOf (a.b1[d], b.b1[d]);
        lanes.a1[d] = pairOf (a.a1[d], b.a1[d]);
        lanes.x1[d] = pairOf (a.x1[d], b.x1[d]);
        lanes.y1[d] = pairOf (a.y1[d], b.y1[d]);
    }
}

template <int sections0, int sections1>
template <typename LaneSet>
void HalfbandStage<sections0, sections1>::store (const LaneSet& lanes, HalfbandStage& a, HalfbandStage& b, bool paired) noexcept
{
    for (int d = 0; d < depth; ++d)
    {
        a.x1[d][0] = lanes.x1[d][0], a.x1[d][1] = lanes.x1[d][1];
        a.y1[d][0] = lanes.y1[d][0], a.y1[d][1] = lanes.y1[d][1];
        if (paired)
        {
            b.x1[d][0] = lanes.x1[d][2], b.x1[d][1] = lanes.x1[d][3];
            b.y1[d][0] = lanes.y1[d][2], b.y1[d][1] = lanes.y1[d][3];
        }
    }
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

    Lanes<depth> lanes;
    load (lanes, a, b);
    const float* inA = in[0];
    const float* inB = in[paired ? 1 : 0];
    float* outA = out[0];
    float* outB = out[paired ? 1 : 0];
    float oddA = a.pendingOdd, oddB = b.pendingOdd;
    int position = a.lowRatePosition;
    int i = 0, k = 0;

    if (a.nextIsOdd)
    {
        oddA = inA[0];
        oddB = inB[0];
        i = 1;
    }

    for (; i < count; i += 2)
    {
        const Quad y = lanes.process (Quad { inA[i], oddA, inB[i], oddB });
        if (i + 1 < count)
        {
            oddA = inA[i + 1];
            oddB = inB[i + 1];
        }
        outA[k] = 0.5f * (y[0] + y[1]);
        if constexpr (paired)
            outB[k] = 0.5f * (y[2] + y[3]);
        ++k;

        if (++position == settleInterval)
        {
            position = 0;
            lanes.settle();
        }
    }

    // Ending on an odd sample, it waits in pendingOdd.
    store (lanes, a, b, paired);
    const bool nextIsOddNow = a.nextIsOdd != (count % 2 == 1);
    a.lowRatePosition = b.lowRatePosition = position;
    a.nextIsOdd = b.nextIsOdd = nextIsOddNow;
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
    Lanes<depth> lanes;
    load (lanes, a, b);
    const float* inA = in[0];
    const float* inB = in[paired ? 1 : 0];
    float* outA = out[0];
    float* outB = out[paired ? 1 : 0];
    int position = a.lowRatePosition;

    for (int k = 0; k < count; ++k)
    {
        const Quad y = lanes.process (Quad { inA[k], inA[k], inB[k], inB[k] });
        outA[2 * k] = y[0];
        outA[2 * k + 1] = y[1];
        if constexpr (paired)
        {
            outB[2 * k] = y[2];
            outB[2 * k + 1] = y[3];
        }

        if (++position == settleInterval)
        {
            position = 0;
            lanes.settle();
        }
    }

    store (lanes, a, b, paired);
    a.lowRatePosition = b.lowRatePosition = position;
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
// anything onto it.
const HalfbandDesignsBy8 halfbandDesignsBy8 = {
    { 0.113689221f }, { 0.543009758f },
    { 0.074117355f, 0.693656027f }, { 0.295886874f },
    { 0.0521317832f, 0.366770387f, 0.699532926f, 0.943582952f }, { 0.189045548f, 0.544284761f, 0.829446495f },
};
} // namespace emberhollow
