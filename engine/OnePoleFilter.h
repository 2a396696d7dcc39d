#pragma once

#include <cmath>

namespace emberhollow
{
// A one-pole low-pass or high-pass, one sample at a time, in single precision:
//   low-pass:  y = (x - y1) a + y1
//   high-pass: y = ((x + y1) - x1) a
// A stored output below settledLevel is stored as zero, so that a decaying
// state lands on zero instead of lingering in denormal range. (Rounding it
// through (y + 1) - 1 instead would freeze a slowly decaying state: a 10 Hz
// high-pass at 44.1 kHz then keeps up to 4e-5 of DC forever.)
class OnePoleFilter
{
public:
    static constexpr float settledLevel = 1.0e-15f; // -300 dBFS
    enum class Kind { lowPass, highPass };

    // The coefficient for a cutoff of `frequency` Hz at `rate` Hz:
    // w = 2 pi f / rate, a = w / (w + 1) for the low-pass, 1 / (w + 1) for the high-pass.
    static float coefficientFor (Kind kind, int rate, int frequency) noexcept;

    void init (Kind newKind, int rate, int frequency) noexcept;
    void setCoefficient (float a) noexcept { coefficient = a; }
    void reset() noexcept { lastInput = lastOutput = 0.0f; }
    // The state of a filter that has been passing the signal unchanged up to
    // its last sample x: a low-pass then starts on the signal's level, a
    // high-pass on its movement, which is what either passes in the band where
    // it is heard, so it joins the signal without a step.
    void prime (float x) noexcept { lastInput = lastOutput = x; }

    float process (float x) noexcept
    {
        const float y = kind == Kind::lowPass ? ((x - lastOutput) * coefficient) + lastOutput
                                              : ((x + lastOutput) - lastInput) * coefficient;
        lastInput = x;
        lastOutput = std::abs (y) < settledLevel ? 0.0f : y;
        return y;
    }

    float getCoefficient() const noexcept { return coefficient; }
    bool isSilent() const noexcept { return lastOutput == 0.0f && (kind == Kind::lowPass || lastInput == 0.0f); }

private:
    Kind kind = Kind::lowPass;
    float lastInput = 0.0f;
    float lastOutput = 0.0f;
    float coefficient = 1.0f;
};
} // namespace emberhollow
