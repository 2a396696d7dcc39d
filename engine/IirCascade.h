#pragma once

// A cascade of second-order sections in transposed direct form II, each
//   (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2), a0 = 1,
// followed by one overall gain. Coefficient and gain tables are constant data
// owned elsewhere; the cascade keeps only the section states.
struct IirCascade
{
    static constexpr int maxSections = 10;

    // (s1, s2) of each section; a stored state below -300 dBFS is stored as
    // zero, so that a decaying cascade settles on exact silence.
    float state[maxSections][2] {};
    // b0, b1, b2, a0, a1, a2 per section, in section order.
    const float* coefficients = nullptr;
    // One unused 1.0 per section, then the overall output gain.
    const float* gains = nullptr;
    int numSections = 0;

    // Every section in order over all samples, then the overall gain.
    void process (float* samples, int count) noexcept;
    // One section over all samples, in place.
    void processSection (float* samples, int count, int section) noexcept;
    // The overall gain, skipped when it is exactly 1.
    void applyGain (float* samples, int count) const noexcept;
};

// 20th-order low-passes (ten sections) for rate conversion by 2 and by 4, run at
// the higher rate fs: flat to -0.1 dB at 0.2389 fs (by 2) and 0.1165 fs (by 4),
// at least 80 dB down from 0.2650 fs and 0.1350 fs, DC gain 1.
extern const float converterCoefficients2[60];
extern const float converterGains2[11];
extern const float converterCoefficients4[60];
extern const float converterGains4[11];
