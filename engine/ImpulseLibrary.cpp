/*
 * Maps a one-based response number and a set rate to a pointer into a constant sample pool and a
 * length, copying nothing.
 */
#include "engine/ImpulseLibrary.h"

namespace emberhollow
{
ImpulseResponseData findImpulse (int setRate, int number)
{
    if (number < 1 || number > impulseResponseCount)
        return { nullptr, 0 };

    const int index = number - 1;
    if (setRate == 44100)
        return { irSamples44k + irOffsets44k[index], irLengths44k[index] };
    return { irSamples48k + irOffsets48k[index], irLengths48k[index] };
}
} // namespace emberhollow
