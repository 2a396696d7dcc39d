#include "engine/DwellDrive.h"

#include <algorithm>
#include <cmath>

#include "engine/ChangeFade.h"
#include "engine/VectorClones.h"

namespace emberhollow
{
namespace
{
// The low band that saturates: what a transformer's core takes the flux of.
constexpr double lowBandHz = 1000.0;
// Offset of the curve's operating point: the asymmetry behind its even harmonics.
constexpr float bias = 0.3f;

float rootAt (float w) noexcept { return std::sqrt (1.0f + w * w); }

const float biasLevel = bias / rootAt (bias);
const double slopeAtRest = 1.0 / std::pow (1.0 + double (bias) * double (bias), 1.5);

// The curve's mean from sample i - 1 to sample i of the low band (at index
// i and i + 1 of u, w and root). At rest it is exactly nothing, so that
// silence stays silence.
inline float curveMean (const float* u, const float* w, const float* root, int i) noexcept
{
    const float moving = static_cast<float> ((u[i] != 0.0f) | (u[i + 1] != 0.0f));
    return moving * ((w[i + 1] + w[i]) / (root[i + 1] + root[i]) - biasLevel);
}
} // namespace

void DwellDrive::prepare (int rate, float newDwell) noexcept
{
    const double sampleRate = rate > 0 ? rate : 44100;
    lowBand.setCutoff (lowBandHz, sampleRate);
    dwell.prepare (sampleRate, changeFadeSeconds, std::clamp (newDwell, 0.0f, 1.0f));
    lastDwell = -1.0f;
    clearState();
}

void DwellDrive::setTarget (float newDwell) noexcept
{
    dwell.setTarget (std::clamp (newDwell, 0.0f, 1.0f));
}

void DwellDrive::clearState() noexcept
{
    lowBand.reset();
    lastLow = 0.0f;
    lastW = bias;
    lastRoot = rootAt (bias);
}

void DwellDrive::takeDrive (float newDwell) noexcept
{
    if (newDwell == lastDwell)
        return;

    lastDwell = newDwell;
    gain = static_cast<float> (std::pow (maxDrive, static_cast<double> (newDwell)));
    lastScale = static_cast<float> (1.0 / (gain * slopeAtRest));
}

void DwellDrive::lowPass (const float* samples, float* low, int count) noexcept
{
    lowBand.filter (samples, low, count, StateVariableFilter::Output::low);
}

// y = x + d (S (u) - u) for the low band u, u[0] being the sample before
// samples[0]; S is the mean of the curve between consecutive samples. Each
// sample's dwell and scale are filled in first (the same for all of them
// while dwell is steady), so that one vectorised loop does the rest.
void DwellDrive::shape (float* samples, const float* u, int count) noexcept
{
    float w[span + 1], d[span], scale[span];
    w[0] = lastW;

    if (dwell.isSteady())
    {
        takeDrive (dwell.next());
        std::fill_n (d, count, lastDwell);
        std::fill_n (scale, count, lastScale);
        for (int i = 0; i < count; ++i)
            w[i + 1] = gain * u[i + 1] + bias;
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            takeDrive (dwell.next());
            d[i] = lastDwell;
            scale[i] = lastScale;
            w[i + 1] = gain * u[i + 1] + bias;
        }
    }

    applyCurve (samples, u, w, d, scale, count);
}

EMBERHOLLOW_VECTOR_CLONES
void DwellDrive::applyCurve (float* samples, const float* u, const float* w, const float* d, const float* scale, int count) noexcept
{
    float root[span + 1];
    root[0] = lastRoot;
    for (int i = 1; i <= count; ++i)
        root[i] = rootAt (w[i]);

    for (int i = 0; i < count; ++i)
        samples[i] += d[i] * (curveMean (u, w, root, i) * scale[i] - u[i + 1]);

    lastW = w[count];
    lastRoot = root[count];
    lastLow = u[count];
}

// Back at 0: out of the path, and a later dwell starts from rest.
void DwellDrive::finishCall() noexcept
{
    lowBand.settle();
    if (isIdle())
        clearState();
}

void DwellDrive::drive (float* samples, int count) noexcept
{
    for (int start = 0; start < count; start += span)
    {
        const int n = std::min (span, count - start);
        float u[span + 1];
        u[0] = lastLow;
        lowPass (samples + start, u + 1, n);
        shape (samples + start, u, n);
    }

    finishCall();
}

void DwellDrive::processPair (DwellDrive& first, float* firstSamples, DwellDrive& second, float* secondSamples, int count) noexcept
{
    if (first.isIdle() || second.isIdle())
    {
        first.process (firstSamples, count);
        second.process (secondSamples, count);
        return;
    }

    for (int start = 0; start < count; start += span)
    {
        const int n = std::min (span, count - start);
        float u1[span + 1], u2[span + 1];
        u1[0] = first.lastLow;
        u2[0] = second.lastLow;

        StateVariableFilter::filterPair (first.lowBand, firstSamples + start, u1 + 1, second.lowBand, secondSamples + start, u2 + 1, n,
                                         StateVariableFilter::Output::low);
        first.shape (firstSamples + start, u1, n);
        second.shape (secondSamples + start, u2, n);
    }

    first.finishCall();
    second.finishCall();
}
} // namespace emberhollow
