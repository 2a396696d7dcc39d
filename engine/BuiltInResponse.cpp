/*
 * Serves a response at a set rate by passing the stored samples through or by converting them,
 * with lengthsAt fixing the lengths that at() must then match.
 */
#include "engine/BuiltInResponse.h"

#include <algorithm>
#include <cmath>

#include "engine/RateFactors.h"
#include "engine/ResponseResampler.h"

namespace emberhollow
{
StoredResponse BuiltInResponse::lengthsAt (int setRate, int number) noexcept
{
    const int storedRate = storedSetRateFor (setRate);
    auto response = builtInResponse (storedRate, number);

    if (setRate != storedRate && response.channelCount > 0)
    {
        // The product is taken in double, as an int could overflow: 200000 samples from 48000 to
        // 96000 Hz pass through 1.92e10 to give 400000.
        const auto full = static_cast<int> (std::llround (static_cast<double> (response.fullLength) * setRate / storedRate));
        response.fullLength = full;
        response.length = std::min (full, maxImpulseSeconds * setRate);
        response.channels = {};
    }

    return response;
}

BuiltInResponse BuiltInResponse::at (int setRate, int number)
{
    BuiltInResponse result;
    const int storedRate = storedSetRateFor (setRate);
    const auto stored = builtInResponse (storedRate, number);

    if (setRate == storedRate || stored.channelCount == 0)
    {
        result.response = stored;
        return result;
    }

    result.response = lengthsAt (setRate, number);
    result.converted = ResponseResampler::convert (stored.channels[0], stored.length, storedRate, setRate);

    // A conversion that failed leaves no response, as an unknown number does.
    if (result.converted.empty())
        return BuiltInResponse();

    // Cuts or zero-pads the conversion to the length lengthsAt reported. It comes before data() is
    // taken, since growing may move the buffer.
    result.converted.resize (static_cast<size_t> (result.response.length), 0.0f);
    result.response.channels[0] = result.converted.data();
    return result;
}
} // namespace emberhollow
