#include "engine/IirCascade.h"

#include <cmath>

namespace
{
// States below -300 dBFS are stored as zero, so that a decaying cascade lands on
// silence. Rounding them through (v + 1) - 1 instead quantises them to the
// spacing of floats near 1.0, where the sections with poles near the unit
// circle keep cycling at that level with no input at all.
constexpr float settledLevel = 1.0e-15f;

// A section's output below -200 dBFS counts as exact silence: far below
// anything audible, and a decaying cascade then reaches zero sooner.
constexpr double silentOutputLevel = 1e-10;

float flushed (float v) noexcept { return std::abs (v) < settledLevel ? 0.0f : v; }
} // namespace

void IirCascade::process (float* samples, int count) noexcept
{
    for (int section = 0; section < numSections; ++section)
        processSection (samples, count, section);

    applyGain (samples, count);
}

void IirCascade::processSection (float* samples, int count, int section) noexcept
{
    const float* c = coefficients + 6 * section;
    const float b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[4], a2 = c[5];
    float s1 = state[section][0];
    float s2 = state[section][1];

    for (int i = 0; i < count; ++i)
    {
        const float x = samples[i];
        float y = b0 * x + s1;
        if (std::fabs (static_cast<double> (y)) < silentOutputLevel)
            y = 0.0f;
        s1 = (b1 * x + s2) - a1 * y;
        s2 = b2 * x - a2 * y;
        samples[i] = y;
    }

    // Settled states are cleared once per call: within a call the denormal
    // range they pass through is flushed by the processor's floating-point mode.
    state[section][0] = flushed (s1);
    state[section][1] = flushed (s2);
}

void IirCascade::applyGain (float* samples, int count) const noexcept
{
    if (gains == nullptr)
        return;

    const float gain = gains[numSections];
    if (gain == 1.0f)
        return;

    for (int i = 0; i < count; ++i)
        samples[i] *= gain;
}

// Rows: b0, b1, b2, a0, a1, a2.
const float converterCoefficients2[60] = {
    1.0f, 1.97971594f,  1.0f, 1.0f, 0.717088938f,   0.134081736f,
    1.0f, 1.82730508f,  1.0f, 1.0f, 0.674737394f,   0.161992237f,
    1.0f, 1.56743503f,  1.0f, 1.0f, 0.596432567f,   0.214824513f,
    1.0f, 1.2625351f,   1.0f, 1.0f, 0.493065417f,   0.287605256f,
    1.0f, 0.96466583f,  1.0f, 1.0f, 0.377238989f,   0.374861926f,
    1.0f, 0.704990983f, 1.0f, 1.0f, 0.260867834f,   0.471955985f,
    1.0f, 0.496984661f, 1.0f, 1.0f, 0.153869614f,   0.575918496f,
    1.0f, 0.343678415f, 1.0f, 1.0f, 0.0639711395f,  0.685808599f,
    1.0f, 0.243597746f, 1.0f, 1.0f, -0.0027117799f, 0.802823126f,
    1.0f, 0.194334999f, 1.0f, 1.0f, -0.0406656899f, 0.930429935f,
};

const float converterGains2[11] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.00836936012f };

const float converterCoefficients4[60] = {
    1.0f, 1.88275933f,   1.0f, 1.0f, -0.145068094f, 0.0124507202f,
    1.0f, 1.15628171f,   1.0f, 1.0f, -0.238539442f, 0.0731552094f,
    1.0f, 0.327827007f,  1.0f, 1.0f, -0.398465991f, 0.177753553f,
    1.0f, -0.28995946f,  1.0f, 1.0f, -0.587887228f, 0.303327978f,
    1.0f, -0.696602404f, 1.0f, 1.0f, -0.776818156f, 0.431475997f,
    1.0f, -0.957311034f, 1.0f, 1.0f, -0.948236167f, 0.552105129f,
    1.0f, -1.12396193f,  1.0f, 1.0f, -1.09582198f,  0.662092447f,
    1.0f, -1.22881114f,  1.0f, 1.0f, -1.21954656f,  0.762641668f,
    1.0f, -1.29050636f,  1.0f, 1.0f, -1.32224715f,  0.85733974f,
    1.0f, -1.31914222f,  1.0f, 1.0f, -1.40769887f,  0.951291382f,
};

const float converterGains4[11] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.000659679994f };
