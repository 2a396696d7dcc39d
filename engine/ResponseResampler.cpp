#include "engine/ResponseResampler.h"

#include <cmath>

#include <samplerate.h>

namespace ResponseResampler
{
std::vector<float> convert (const float* samples, int count, double fromRate, double toRate)
{
    if (samples == nullptr || count < 1 || ! (fromRate >= 1.0) || ! (toRate >= 1.0))
        return {};

    if (fromRate == toRate)
        return { samples, samples + count };

    const auto outputLength = static_cast<long> (std::llround (count * toRate / fromRate));
    std::vector<float> output (static_cast<size_t> (outputLength), 0.0f);

    SRC_DATA data {};
    data.data_in = samples;
    data.data_out = output.data();
    data.input_frames = count;
    data.output_frames = outputLength;
    data.src_ratio = toRate / fromRate;
    data.end_of_input = 1;

    // The ratio libsamplerate accepts: 1/256 to 256 (8 kHz to 384 kHz is 1/48 at most).
    if (src_is_valid_ratio (data.src_ratio) == 0 || src_simple (&data, SRC_SINC_BEST_QUALITY, 1) != 0)
        return {};

    // The last few samples may not come: the response has ended there anyway.
    output.resize (static_cast<size_t> (data.output_frames_gen));
    output.resize (static_cast<size_t> (outputLength), 0.0f);
    return output;
}
} // namespace ResponseResampler
