#pragma once

namespace emberhollow
{
// One stage of a rate change by 2, through a polyphase IIR half-band low-pass
//
//   H (z) = (A0 (z^2) + z^-1 A1 (z^2)) / 2,
//
// A0 and A1 chains of sections0 and sections1 first-order all-passes
// (a + z^-1) / (1 + a z^-1) in z^2. Split into its two phases, each branch
// runs at the lower rate: decimating, A0 filters the even input samples and A1
// the odd ones, and the output at each even position is their mean;
// interpolating, each low-rate sample becomes two, A0's output and then A1's.
// A stage costs one all-pass step per section and low-rate sample, a small
// part of a direct-form filter of the same stopband at the higher rate, and
// its passband is flat to within 1e-7 dB.
//
// The branches of one stream or two side by side (a stream's two channels,
// at the same stream position) run in the four lanes of one vector: for
// decimation the even sample in A0's lanes and the odd one before it in
// A1's. Every sample takes the same arithmetic in the same order however a
// stream is cut into calls. Every 64 low-rate samples of the stream, a stored state below -300
// dBFS is stored as zero, so that a stage fed zeros lands on exact zeros
// (rounding alone would keep the smallest denormal cycling through an
// all-pass whose coefficient is above one half); the points are fixed in the
// stream, not at the ends of calls.
//
// Not thread-safe; no allocation.
template <int sections0, int sections1>
class HalfbandStage
{
public:
    // Takes the all-pass coefficients of each branch and clears the state.
    void setDesign (const float (&branch0)[sections0], const float (&branch1)[sections1]) noexcept;
    void reset() noexcept;

    // For each of `streams` (1 or 2) stages: count samples of the higher rate
    // in, the low-pass at each even stream position out; returns how many
    // (out may be in). Two streams must be beside each other (isBeside).
    static int decimate (HalfbandStage* const* stages, const float* const* in, float* const* out, int streams, int count) noexcept;

    // For each of `streams` stages: count low-rate samples in, 2 count out
    // (out must not overlap in).
    static void interpolate (HalfbandStage* const* stages, const float* const* in, float* const* out, int streams, int count) noexcept;

    // What decimate() or interpolate() of count samples of silence does to
    // the stream position (and returns), for stretches known to be silent
    // while the state is zero.
    int skipDecimating (int count) noexcept;
    void skipInterpolating (int count) noexcept;

    bool isSilent() const noexcept;
    // At the same stream position, so that the two can run side by side.
    bool isBeside (const HalfbandStage& other) const noexcept;

private:
    static constexpr int depth = sections0 > sections1 ? sections0 : sections1;

    template <bool paired>
    static int decimateStreams (HalfbandStage& a, HalfbandStage& b, const float* const* in, float* const* out, int count) noexcept;
    template <bool paired>
    static void interpolateStreams (HalfbandStage& a, HalfbandStage& b, const float* const* in, float* const* out, int count) noexcept;
    void advanceLowRate (int count) noexcept;
    // A call's vectors from the two stages (b the same as a for one stream),
    // and its state and stream position back into them.
    template <bool paired>
    static auto begin (const HalfbandStage& a, const HalfbandStage& b, const float* const* in, float* const* out) noexcept;
    template <typename CallRun>
    static void finish (const CallRun& run, HalfbandStage& a, HalfbandStage& b, bool paired) noexcept;

    // For each all-pass position down the branches, in the lanes of A0 and
    // A1: y = b0 x + b1 x[-1] - a1 y[-1] (a, 1, a for an all-pass; 1, 0, 0
    // where the shorter branch has run out of sections), and the state.
    float b0[depth][2] {}, b1[depth][2] {}, a1[depth][2] {};
    float x1[depth][2] {}, y1[depth][2] {};
    float pendingOdd = 0.0f; // decimating: the odd sample waiting for the even one after it
    bool nextIsOdd = false;  // decimating: the next input sample is at an odd stream position
    int lowRatePosition = 0; // low-rate samples of the stream so far, modulo the settling interval
};

// Rate change by 8 as three stages, the highest rate's first: at 384 kHz flat
// to 22.1 kHz (0.0575 of the rate) and at least 84 dB down from 25.9 kHz
// (0.0675), as the direct-form designs by 2 and 4 are at theirs.
using FirstHalfband = HalfbandStage<1, 1>;
using SecondHalfband = HalfbandStage<2, 1>;
using ThirdHalfband = HalfbandStage<4, 3>;

struct HalfbandDesignsBy8
{
    float first0[1], first1[1];
    float second0[2], second1[1];
    float third0[4], third1[3];
};

extern const HalfbandDesignsBy8 halfbandDesignsBy8;
} // namespace emberhollow
