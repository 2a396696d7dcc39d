#include "engine/ResponseResampler.h"

#include <algorithm>
#include <cmath>

#include <samplerate.h>

namespace emberhollow
{
std::vector<float> ResponseResampler::convert (const float* samples, int count, double fromRate, double toRate)
{
    if (samples == nullptr || count < 1 || ! (fromRate >= 1.0) || ! (toRate >= 1.0))
        return {};

    if (fromRate == toRate)
        return { samples, samples + count };

    // At least one sample: a click of a few samples at 384 kHz is still a click at 44.1 kHz.
    const auto outputLength = std::max (1L, static_cast<long> (std::llround (count * toRate / fromRate)));
    std::vector<float> output (static_cast<size_t> (outputLength), 0.0f);

    // Fed the response alone, the converter stops a sample or so short of
    // that, and converting a few samples down gives nothing at all. It gets
    // the silence that follows a response anyway, as much of it as reaches
    // every output sample; what it gave before comes out the same.
    std::vector<float> input (samples, samples + count);
    input.resize (input.size() + static_cast<size_t> (std::ceil (fromRate / toRate)) + 2, 0.0f);

    SRC_DATA data {};
    data.data_in = input.data();
    data.data_out = output.data();
    data.input_frames = static_cast<long> (input.size());
    data.output_frames = outputLength;
    data.src_ratio = toRate / fromRate;
    data.end_of_input = 1;

    // The ratio libsamplerate accepts: 1/256 to 256 (8 kHz to 384 kHz is 1/48 at most).
    if (src_is_valid_ratio (data.src_ratio) == 0 || src_simple (&data, SRC_SINC_BEST_QUALITY, 1) != 0)
        return {};

    output.resize (static_cast<size_t> (data.output_frames_gen));
    output.resize (static_cast<size_t> (outputLength), 0.0f);
    return output;
}
} // namespace emberhollow
