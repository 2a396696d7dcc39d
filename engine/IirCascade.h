#pragma once

namespace emberhollow
{
// Ten second-order sections in series, each
//   (1 + b1 z^-1 + z^-2) / (1 + a1 z^-1 + a2 z^-2)
// with its zeros on the unit circle, followed by one overall gain.
//
// Each section runs as
//   y = x + s1,   s1' = (c1 x + s2) - a1 s1,   s2' = c2 x - a2 s1
// with c1 = b1 - a1 and c2 = 1 - a2: transposed direct form II with the output
// substituted into the state updates, so that a state's own recursion is one
// multiply and one subtraction instead of an addition, a multiply and a
// subtraction in a row. It is the same filter; the output differs from the
// textbook form only by float rounding.
//
// Each section is a serial recursion, so running them one after another costs
// ten times the latency of one. They run as a pipeline instead: the sections
// sit side by side in vector lanes, and at every step section k works on
// sample t - k while section k + 1 takes the sample section k produced one
// step earlier. Every section does the same arithmetic in the same order on
// every sample, so the output does not depend on how a stream is cut into
// calls; a call only adds the pipeline's fill and drain (nine steps).
// processPair() runs two cascades of one design side by side in the same
// steps (the two channels of a stream), about two thirds of the cost of
// running them one after the other.
//
// Every 64 samples of the stream, a stored state below -300 dBFS is stored as
// zero, so that a cascade fed zeros settles on exact zeros.
//
// Not thread-safe; no allocation.
class IirCascade
{
public:
    static constexpr int numSections = 10;

    struct Section
    {
        float b1, a1, a2;
    };

    // The sections (numSections of them, in order) and the gain after them;
    // clears the state.
    void setDesign (const Section* sections, float gain) noexcept;

    // Clears the state.
    void reset() noexcept;

    // Filters count samples in place, continuing from the previous call.
    void process (float* samples, int count) noexcept;

    // first.process (firstSamples, count) and second.process (secondSamples,
    // count), with the same output, computed side by side. Cascades set from
    // different sections (or gains) or at different stream positions run one
    // after the other.
    static void processPair (IirCascade& first, float* firstSamples, IirCascade& second, float* secondSamples, int count) noexcept;

    // Moves the stream on by count samples without filtering: for stretches
    // known to be silent while the state is zero.
    void skip (int count) noexcept { advance (count); }

    // True when every section's state is zero.
    bool isSilent() const noexcept;

private:
    bool hasDesignOf (const IirCascade& other) const noexcept;
    // Moves the stream position on by count samples.
    void advance (int count) noexcept;

    // The coefficients c1 = b1 - a1, c2 = 1 - a2, a1 and a2 as the pipeline
    // reads them: each in the lanes of its vectors for one stream (two
    // vectors) and for two side by side (three).
    alignas (32) float lanesForOne[4 * 16] {};
    alignas (32) float lanesForTwo[4 * 24] {};
    float s1[numSections] {}, s2[numSections] {}; // each section's state
    const Section* design = nullptr; // the sections setDesign() was given
    float gain = 1.0f;
    int position = 0; // stream position of the next sample, modulo the settling interval
};

// 20th-order inverse-Chebyshev low-passes for rate conversion by 2 and 4, run
// at the higher rate fs: flat to -0.1 dB at 0.2389 fs (by 2) and 0.1165 fs (by
// 4), at least 80 dB down from 0.2650 fs and 0.1350 fs, DC gain 1. (By 4 at
// 192 kHz: flat to 22.4 kHz, stopped from 25.9.)
extern const IirCascade::Section converterSections2[IirCascade::numSections];
extern const float converterGain2;
extern const IirCascade::Section converterSections4[IirCascade::numSections];
extern const float converterGain4;
} // namespace emberhollow
