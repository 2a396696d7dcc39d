#include "engine/RateConverter.h"

#include <algorithm>

void RateConverter::init (int newDirection, int newFactor) noexcept
{
    direction = newDirection;
    factor = newFactor;

    if (factor != 2 && factor != 4)
        return;

    filter.numSections = IirCascade::maxSections;
    for (auto& section : filter.state)
        section[0] = section[1] = 0.0f;
    filter.coefficients = factor == 2 ? converterCoefficients2 : converterCoefficients4;
    filter.gains = factor == 2 ? converterGains2 : converterGains4;
}

void RateConverter::process (BlockView& view) noexcept
{
    const int n = std::max (view.numSamples, 0);
    int count = 0;
    int rate = view.sampleRate;

    if (factor != 2 && factor != 4)
    {
        count = std::min (n, bufferSize);
        std::copy (view.data, view.data + count, buffer);
    }
    else if (direction == down)
    {
        const int used = std::min (n, bufferSize * factor);
        count = used / factor;
        rate = view.sampleRate / factor;

        filter.process (view.data, used);
        for (int i = 0; i < count; ++i)
            buffer[i] = view.data[i * factor];
    }
    else
    {
        const int used = std::min (n, bufferSize / factor);
        count = used * factor;
        rate = view.sampleRate * factor;

        for (int i = 0; i < used; ++i)
            std::fill (buffer + i * factor, buffer + (i + 1) * factor, view.data[i]);
        filter.process (buffer, count);
    }

    outputData = buffer;
    outputCount = count;
    outputRate = rate;
    view = { buffer, count, rate };
}
