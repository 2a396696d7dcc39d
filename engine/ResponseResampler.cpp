#include "engine/ResponseResampler.h"

#include <cmath>

#include <soxr.h>

namespace ResponseResampler
{
std::vector<double> convert (const float* samples, int count, double fromRate, double toRate)
{
    if (samples == nullptr || count < 1 || ! (fromRate >= 1.0) || ! (toRate >= 1.0))
        return {};

    std::vector<double> input (samples, samples + count);

    if (fromRate == toRate)
        return input;

    const auto outputLength = static_cast<size_t> (std::llround (count * toRate / fromRate));
    std::vector<double> output (outputLength, 0.0);

    const auto io = soxr_io_spec (SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const auto quality = soxr_quality_spec (SOXR_VHQ, SOXR_LINEAR_PHASE);
    // One thread: the caller is a background thread already, and a plug-in
    // should not start thread pools of its own in a host.
    const auto runtime = soxr_runtime_spec (1);
    size_t used = 0, made = 0;

    const auto error = soxr_oneshot (fromRate, toRate, 1, input.data(), input.size(), &used,
                                     output.data(), output.size(), &made, &io, &quality, &runtime);

    if (error != nullptr)
        return {};

    output.resize (made);
    output.resize (outputLength, 0.0);
    return output;
}
} // namespace ResponseResampler
