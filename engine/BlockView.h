#pragma once

// One channel's samples as they travel through the block chain. Rate converters
// redirect a view to their own output buffer; the convolver and tone filter work
// on it in place.
struct BlockView
{
    float* data = nullptr;
    int numSamples = 0;
    int sampleRate = 0;
};
