#pragma once

#include "engine/ImpulseNames.h"

namespace emberhollow
{
// The impulse-response library: 38 mono responses at 44100 Hz and again at
// 48000 Hz, linked into the module as constant data. Each set is a sample
// pool holding the responses back to back in number order, with a table of
// lengths and a table of offsets (offset k is the sum of the lengths before k).
extern "C"
{
extern const float irSamples44k[];
extern const int irLengths44k[impulseResponseCount];
extern const int irOffsets44k[impulseResponseCount];

extern const float irSamples48k[];
extern const int irLengths48k[impulseResponseCount];
extern const int irOffsets48k[impulseResponseCount];

// One past the last sample of each pool.
extern const float irSamples44kEnd[];
extern const float irSamples48kEnd[];
}

struct ImpulseResponseData
{
    const float* samples;
    int length;
};

// Impulse response `number` (1..38) of the set for `setRate`: 44100 selects
// the 44100 Hz set, any other value the 48000 Hz set. A number outside 1..38
// yields { nullptr, 0 }.
ImpulseResponseData findImpulse (int setRate, int number);
} // namespace emberhollow
