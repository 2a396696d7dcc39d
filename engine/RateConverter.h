#pragma once

#include "engine/HalfbandStage.h"
#include "engine/IirCascade.h"

namespace emberhollow
{
// Integer-factor rate change of one channel of a continuous stream, by 1, 2, 4 or 8.
//
//   down: low-pass every high-rate sample, keep those whose stream position is a
//         multiple of D;
//   up:   hold each low-rate sample for the D high-rate positions from its own
//         (sample floor (t / D) at position t), then low-pass.
//
// By 8, the low-pass is three half-band stages (HalfbandStage) rather than one
// filter at the highest rate: going down, each keeps every other sample of
// the one before; going up, each low-rate sample becomes the 8 samples from
// its own position on, through the three stages in turn, in place of the hold
// (so up by 8 has no hold's droop at the top of the band).
//
// The decimation phase and the filter state carry over from call to call, so a
// stream gives the same samples however it is cut into calls. A down and an up
// converter of the same factor that are advanced by the same high-rate counts
// stay paired: the up converter asks for exactly the low-rate samples the down
// converter produced, and adds no delay beyond the filters'.
//
// Not thread-safe; no allocation.
class RateConverter
{
public:
    enum class Direction { down, up };

    // Selects the filter for the factor (2, 4 or 8; any other factor passes samples
    // through unchanged as factor 1) and clears the state and phase.
    void init (Direction newDirection, int newFactor) noexcept;

    // Clears the filter state and the phase, keeping direction and factor.
    void reset() noexcept;

    // Moves highRateCount samples of the high-rate stream and returns the number
    // of low-rate samples they correspond to (lowRateCountFor (highRateCount)).
    //   down: reads highRate (and overwrites it), writes the low-rate samples;
    //   up:   reads the low-rate samples, writes highRateCount samples to highRate.
    // With factor 1 the two pointers may be the same.
    int process (float* highRate, float* lowRate, int highRateCount) noexcept;

    // converters[c]->process (highRate[c], lowRate[c], highRateCount) for each
    // of numChannels (0 to 2) channels of one stream, with the same output, and
    // the first one's count (0 without channels). Two converters of one
    // direction, factor and phase run their filters side by side.
    static int processChannels (RateConverter* const* converters, int numChannels, float* const* highRate, float* const* lowRate,
                                int highRateCount) noexcept;

    // Advances the phase as process() would, without filtering: for
    // stretches known to be silent while the filter state is zero.
    void skip (int highRateCount) noexcept;

    // How many low-rate samples the next highRateCount high-rate samples hold.
    int lowRateCountFor (int highRateCount) const noexcept;

    // True when the filter holds nothing but zeros (and, going up, the held sample is 0).
    bool isSilent() const noexcept;

    int getFactor() const noexcept { return factor; }
    Direction getDirection() const noexcept { return direction; }

private:
    bool pairsWith (const RateConverter& other) const noexcept;
    void advancePhase (int highRateCount) noexcept;
    // Converts n high-rate samples of each of `streams` (1, or 2 that pair) converters.
    static void convertTogether (RateConverter* const* converters, int streams, float* const* highRate, float* const* lowRate, int n) noexcept;
    // The filter-free halves of a conversion: the low-rate samples to keep
    // (down, after filtering) and the held samples to filter (up, before it).
    void keepDecimated (const float* highRate, float* lowRate, int n) const noexcept;
    void holdInterpolated (float* highRate, const float* lowRate, int n) noexcept;
    bool copiesThrough (float* highRate, float* lowRate, int n) const noexcept;
    bool usesHalfbands() const noexcept { return factor == 8; }
    // By 8: n high-rate samples of each of `streams` (1, or 2 that pair) converters.
    static void convertByHalfbands (RateConverter* const* converters, int streams, float* const* highRate, float* const* lowRate, int n) noexcept;
    static void decimateByHalfbands (RateConverter* const* converters, int streams, float* const* highRate, float* const* lowRate, int n) noexcept;
    static void interpolateByHalfbands (RateConverter* const* converters, int streams, float* const* highRate, const float* const* lowRate,
                                        int n) noexcept;

    // Index within the next call of the first sample at a multiple of the factor.
    int firstKeptIndex() const noexcept { return (factor - phase) % factor; }

    Direction direction = Direction::down;
    int factor = 1;
    int phase = 0;      // stream position of the next high-rate sample, modulo the factor
    float held = 0.0f;  // low-rate sample the up converter is holding
    IirCascade filter;
    // By 8, the highest rate's stage first.
    FirstHalfband first;
    SecondHalfband second;
    ThirdHalfband third;
    float group[8] {}; // up by 8: the samples of the latest low-rate sample's group
};
} // namespace emberhollow
