#pragma once

// Ten second-order sections in series, each in transposed direct form II with
// its zeros on the unit circle,
//   (1 + b1 z^-1 + z^-2) / (1 + a1 z^-1 + a2 z^-2),
// followed by one overall gain.
//
// Each section is a serial recursion, so running them one after another costs
// ten times the latency of one. They run as a pipeline instead: the sections
// sit side by side in vector lanes, and at every step section k works on
// sample t - k while section k + 1 takes the sample section k produced one
// step earlier. Every section still does the same arithmetic in the same order
// on every sample, so the output is the same, bit for bit, as running the
// sections one after another; a call only adds the pipeline's fill and drain
// (nine steps).
//
// A section output below -200 dBFS counts as exact silence, and a stored state
// below -300 dBFS is stored as zero at the end of each call, so that a
// decaying cascade settles on zeros.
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

    // True when every section's state is zero.
    bool isSilent() const noexcept;

    // One lane per section, rounded up to whole vectors of eight.
    static constexpr int laneCount = 16;

private:
    alignas (32) float b1[laneCount] {};
    alignas (32) float a1[laneCount] {};
    alignas (32) float a2[laneCount] {};
    alignas (32) float s1[laneCount] {};
    alignas (32) float s2[laneCount] {};
    float gain = 1.0f;
};

// 20th-order inverse-Chebyshev low-passes for rate conversion by 2 and by 4, run
// at the higher rate fs: flat to -0.1 dB at 0.2389 fs (by 2) and 0.1165 fs (by
// 4), at least 80 dB down from 0.2650 fs and 0.1350 fs, DC gain 1.
extern const IirCascade::Section converterSections2[IirCascade::numSections];
extern const float converterGain2;
extern const IirCascade::Section converterSections4[IirCascade::numSections];
extern const float converterGain4;
