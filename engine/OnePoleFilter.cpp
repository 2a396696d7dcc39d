/*
 * Sets a filter up from rest, with its coefficient derived from cutoff and rate.
 */
#include "engine/OnePoleFilter.h"

namespace emberhollow
{
float OnePoleFilter::coefficientFor (Kind kind, int rate, int frequency) noexcept
{
    const float w = static_cast<float> (frequency) * 6.2831855f / static_cast<float> (rate);
    // At 48000 Hz, a 1000 Hz cutoff gives w near 0.131: 0.116 low-pass, 0.884 high-pass.
    return kind == Kind::lowPass ? w / (w + 1.0f) : 1.0f / (w + 1.0f);
}

void OnePoleFilter::init (Kind newKind, int rate, int frequency) noexcept
{
    kind = newKind;
    reset();
    coefficient = coefficientFor (kind, rate, frequency);
}
} // namespace emberhollow
