#include "engine/DwellDrive.h"

#include <algorithm>
#include <cmath>

#include "engine/ChangeFade.h"

namespace
{
// The low band that saturates: what a transformer's core takes the flux of.
constexpr double lowBandHz = 1000.0;
// Offset of the curve's operating point: the asymmetry behind its even harmonics.
constexpr double bias = 0.3;
// Below this step between two samples the mean of the curve is taken at their midpoint.
constexpr double smallestStep = 1.0e-7;

const double biasLevel = bias / std::sqrt (1.0 + bias * bias);
const double slopeAtRest = 1.0 / std::pow (1.0 + bias * bias, 1.5);

// f (v) = (v + b) / sqrt (1 + (v + b)^2) - f_0: a soft sigmoid through 0.
double curve (double v) noexcept
{
    const double w = v + bias;
    return w / std::sqrt (1.0 + w * w) - biasLevel;
}

// Its antiderivative.
double curveIntegral (double v) noexcept
{
    const double w = v + bias;
    return std::sqrt (1.0 + w * w) - biasLevel * v;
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
    lastLow = 0.0;
}

// The mean of S over the straight line from the previous low-band sample to
// u: (Phi (u) - Phi (u0)) / (u - u0) with Phi the antiderivative of S.
double DwellDrive::antialiasedCurve (double u, double driveGain) noexcept
{
    const double u0 = lastLow;
    lastLow = u;
    const double scale = 1.0 / (driveGain * slopeAtRest);

    if (std::abs (u - u0) < smallestStep)
        return curve (driveGain * 0.5 * (u + u0)) * scale;

    return (curveIntegral (driveGain * u) - curveIntegral (driveGain * u0)) * scale / (driveGain * (u - u0));
}

inline float DwellDrive::step (float sample) noexcept
{
    const float d = dwell.next();

    if (d != lastDwell)
    {
        lastDwell = d;
        gain = std::pow (maxDrive, static_cast<double> (d));
    }

    const double x = sample;
    const double low = lowBand.process (x).low;
    return static_cast<float> (x + d * (antialiasedCurve (low, gain) - low));
}

// Back at 0: out of the path, and a later dwell starts from rest.
void DwellDrive::finishCall() noexcept
{
    if (isIdle())
        clearState();
}

void DwellDrive::drive (float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        samples[i] = step (samples[i]);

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

    for (int i = 0; i < count; ++i)
    {
        firstSamples[i] = first.step (firstSamples[i]);
        secondSamples[i] = second.step (secondSamples[i]);
    }

    first.finishCall();
    second.finishCall();
}
