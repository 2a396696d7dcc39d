/*
 * Changes the rate of a stream by 1, 2, 4 or 8 so that cutting it into calls of different lengths
 * leaves the output unchanged. Factor 1 copies, 2 and 4 run one recursive low-pass at the high
 * rate, and 8 runs three half-band stages. A call first works out from the phase which samples it
 * keeps or which groups it starts, then converts, and moves the phase last. Two matching channels
 * can go through the same code side by side, steered by the first converter's direction and phase.
 */
#include "engine/RateConverter.h"

#include <algorithm>
#include <iterator>

namespace emberhollow
{
// An unsupported factor becomes 1 before any design is chosen. All filters get a design whatever
// the factor, so the later reset and skip calls can address them without checking which path is in
// use.
void RateConverter::init (Direction newDirection, int newFactor) noexcept
{
    direction = newDirection;
    factor = (newFactor == 2 || newFactor == 4 || newFactor == 8) ? newFactor : 1;

    filter.setDesign (factor == 2 ? converterSections2 : converterSections4, factor == 2 ? converterGain2 : converterGain4);
    first.setDesign (halfbandDesignsBy8.first0, halfbandDesignsBy8.first1);
    second.setDesign (halfbandDesignsBy8.second0, halfbandDesignsBy8.second1);
    third.setDesign (halfbandDesignsBy8.third0, halfbandDesignsBy8.third1);

    reset();
}

// Phase 0 makes the next high-rate sample a multiple of the factor: going down it is kept, going
// up it starts a new group. Converters meant to stay paired therefore have to be reset at the same
// stream position.
void RateConverter::reset() noexcept
{
    filter.reset();
    first.reset();
    second.reset();
    third.reset();
    std::fill (std::begin (group), std::end (group), 0.0f);
    phase = 0;
    held = 0.0f;
}

// Counts the multiples of the factor inside the call. With factor 4 and phase 3 the first is at
// index 1, so 6 samples hold (6 - 1 - 1) / 4 + 1 = 2 of them, at 1 and 5; a single sample holds
// none.
int RateConverter::lowRateCountFor (int highRateCount) const noexcept
{
    const int kept = firstKeptIndex();
    return highRateCount > kept ? (highRateCount - 1 - kept) / factor + 1 : 0;
}

void RateConverter::skip (int highRateCount) noexcept
{
    const int n = std::max (highRateCount, 0);
    if (usesHalfbands() && direction == Direction::down)
    {
        third.skipDecimating (second.skipDecimating (first.skipDecimating (n)));
    }
    else if (usesHalfbands())
    {
        // Must be taken before the phase moves below. The stages run from the lowest rate up, so
        // each is told its own input count: one, two and four times the low-rate count.
        const int count = lowRateCountFor (n);
        third.skipInterpolating (count);
        second.skipInterpolating (2 * count);
        first.skipInterpolating (4 * count);
    }

    advancePhase (highRateCount);
    filter.skip (n);
}

void RateConverter::advancePhase (int highRateCount) noexcept
{
    // Reducing the count first keeps the sum below twice the factor, so a huge count cannot
    // overflow. Factor 8, phase 5 and 13 samples give (5 + 5) % 8 = 2.
    phase = (phase + std::max (highRateCount, 0) % factor) % factor;
}

bool RateConverter::copiesThrough (float* highRate, float* lowRate, int n) const noexcept
{
    if (factor != 1)
        return false;

    if (highRate != lowRate)
    {
        if (direction == Direction::down)
            std::copy_n (highRate, n, lowRate);
        else
            std::copy_n (lowRate, n, highRate);
    }

    return true;
}

// Relies on the phase still being that of the call's start; n is the high-rate count, and lowRate
// receives lowRateCountFor (n) samples.
void RateConverter::keepDecimated (const float* highRate, float* lowRate, int n) const noexcept
{
    for (int i = firstKeptIndex(), k = 0; i < n; i += factor)
        lowRate[k++] = highRate[i];
}

namespace
{
// Each of count low-rate samples written `factor` times in a row.
template <int factor>
void holdWholeGroups (float* highRate, const float* lowRate, int count) noexcept
{
    for (int k = 0; k < count; ++k)
        for (int j = 0; j < factor; ++j)
            highRate[factor * k + j] = lowRate[k];
}
} // namespace

// With factor 4, phase 3 and n = 6, the old held sample fills index 0, lowRate[0] fills 1 to 4 and
// lowRate[1] fills 5, to be held on into the next call. That reads two low-rate samples, as
// lowRateCountFor (6) says. The member phase is only read here; the caller advances it.
void RateConverter::holdInterpolated (float* highRate, const float* lowRate, int n) noexcept
{
    int i = 0;

    // The rest of the group the last call was holding, then whole groups, then
    // the start of the next.
    for (int position = phase; position != 0 && i < n; position = position + 1 == factor ? 0 : position + 1)
        highRate[i++] = held;

    const int whole = (n - i) / factor;
    if (whole > 0)
    {
        // Only 2 and 4 get here, as 1 and 8 take other paths; a constant factor gives the inner
        // loop a fixed length.
        if (factor == 2)
            holdWholeGroups<2> (highRate + i, lowRate, whole);
        else
            holdWholeGroups<4> (highRate + i, lowRate, whole);

        held = lowRate[whole - 1];
        i += whole * factor;
    }

    // lowRate[whole] is read only when another group really starts, so a call ending on a group
    // boundary does not read past its input.
    if (i < n)
    {
        held = lowRate[whole];
        std::fill (highRate + i, highRate + n, held);
    }
}

void RateConverter::convertTogether (RateConverter* const* converters, int streams, float* const* highRate, float* const* lowRate, int n) noexcept
{
    auto filter = [&]
    {
        if (streams == 2)
            IirCascade::processPair (converters[0]->filter, highRate[0], converters[1]->filter, highRate[1], n);
        else
            converters[0]->filter.process (highRate[0], n);
    };

    if (converters[0]->direction == Direction::down)
    {
        // Filtering has to come before samples are dropped, or content above the low rate's band
        // would fold into it. Going up, the order reverses so that the filter smooths the held
        // steps.
        filter();
        for (int s = 0; s < streams; ++s)
            converters[s]->keepDecimated (highRate[s], lowRate[s], n);
    }
    else
    {
        for (int s = 0; s < streams; ++s)
            converters[s]->holdInterpolated (highRate[s], lowRate[s], n);
        filter();
    }

    for (int s = 0; s < streams; ++s)
        converters[s]->advancePhase (n);
}

// Each stage in place over the high-rate samples, the last into the low-rate ones.
void RateConverter::decimateByHalfbands (RateConverter* const* converters, int streams, float* const* highRate, float* const* lowRate, int n) noexcept
{
    RateConverter& a = *converters[0];
    // With one stream, b is the same converter as a, which keeps both entries of each stage array
    // valid.
    RateConverter& b = *converters[streams - 1];
    FirstHalfband* firsts[] = { &a.first, &b.first };
    SecondHalfband* seconds[] = { &a.second, &b.second };
    ThirdHalfband* thirds[] = { &a.third, &b.third };
    // The first two stages write back over highRate, so the input is lost. From a fresh start, 64
    // samples shrink to 32, 16 and finally 8 in lowRate.
    const int half = FirstHalfband::decimate (firsts, highRate, highRate, streams, n);
    const int quarter = SecondHalfband::decimate (seconds, highRate, highRate, streams, half);
    ThirdHalfband::decimate (thirds, highRate, lowRate, streams, quarter);
}

// The rest of the group the last call was playing, then the groups of this
// call's low-rate samples, a run of them at a time through buffers on the
// stack; the last group is kept for the next call when this one ends inside it.
void RateConverter::interpolateByHalfbands (RateConverter* const* converters, int streams, float* const* highRate, const float* const* lowRate,
                                            int n) noexcept
{
    constexpr int run = 32;
    RateConverter& a = *converters[0];
    RateConverter& b = *converters[streams - 1];
    int played = 0;
    // One phase serves both streams because paired converters share it. At phase 6 this plays
    // group[6] and group[7].
    for (int position = a.phase; position != 0 && played < n; position = (position + 1) % 8, ++played)
        for (int s = 0; s < streams; ++s)
            highRate[s][played] = converters[s]->group[position];

    FirstHalfband* firsts[] = { &a.first, &b.first };
    SecondHalfband* seconds[] = { &a.second, &b.second };
    ThirdHalfband* thirds[] = { &a.third, &b.third };
    const int count = a.lowRateCountFor (n);

    for (int k = 0; k < count; k += run)
    {
        const int m = std::min (run, count - k);
        float by2[2][2 * run], by4[2][4 * run], by8[2][8 * run];
        const float* in[] = { lowRate[0] + k, lowRate[streams - 1] + k };
        float* twice[] = { by2[0], by2[1] };
        float* fourTimes[] = { by4[0], by4[1] };
        float* eightTimes[] = { by8[0], by8[1] };
        ThirdHalfband::interpolate (thirds, in, twice, streams, m);
        SecondHalfband::interpolate (seconds, twice, fourTimes, streams, 2 * m);
        FirstHalfband::interpolate (firsts, fourTimes, eightTimes, streams, 4 * m);

        // Only the last run can be cut short. Continuing from phase 6 with n = 20, two samples are
        // already played and three groups make 24, of which 18 fit; the next call has phase 2 and
        // resumes at group[2].
        const int taken = std::min (8 * m, n - played);
        for (int s = 0; s < streams; ++s)
        {
            std::copy_n (by8[s], taken, highRate[s] + played);
            // Each run overwrites the group, so the last one's remains. If no group starts in this
            // call, the old one stays for the next.
            std::copy_n (by8[s] + 8 * (m - 1), 8, converters[s]->group);
        }
        played += taken;
    }
}

void RateConverter::convertByHalfbands (RateConverter* const* converters, int streams, float* const* highRate, float* const* lowRate, int n) noexcept
{
    if (converters[0]->direction == Direction::down)
        decimateByHalfbands (converters, streams, highRate, lowRate, n);
    else
        interpolateByHalfbands (converters, streams, highRate, lowRate, n);

    for (int s = 0; s < streams; ++s)
        converters[s]->advancePhase (n);
}

int RateConverter::process (float* highRate, float* lowRate, int highRateCount) noexcept
{
    const int n = std::max (highRateCount, 0);
    // Taken before converting, which moves the phase and would change the answer.
    const int count = lowRateCountFor (n);

    if (usesHalfbands())
    {
        RateConverter* const self[] = { this };
        convertByHalfbands (self, 1, &highRate, &lowRate, n);
    }
    else if (! copiesThrough (highRate, lowRate, n))
    {
        RateConverter* const self[] = { this };
        convertTogether (self, 1, &highRate, &lowRate, n);
    }

    return count;
}

// The joint paths take direction, phase and sample counts from the first converter alone, so a
// mismatch would give the second channel wrong positions.
bool RateConverter::pairsWith (const RateConverter& other) const noexcept
{
    return direction == other.direction && factor == other.factor && phase == other.phase && first.isBeside (other.first)
           && second.isBeside (other.second) && third.isBeside (other.third);
}

int RateConverter::processChannels (RateConverter* const* converters, int numChannels, float* const* highRate, float* const* lowRate,
                                    int highRateCount) noexcept
{
    // The channel count is tested first, so converters[1] is read only when it exists. Factor 1
    // goes to the loop below, since the copy is made in process().
    if (numChannels == 2 && converters[0]->factor != 1 && converters[0]->pairsWith (*converters[1]))
    {
        const int n = std::max (highRateCount, 0);
        const int count = converters[0]->lowRateCountFor (n);
        if (converters[0]->usesHalfbands())
            convertByHalfbands (converters, 2, highRate, lowRate, n);
        else
            convertTogether (converters, 2, highRate, lowRate, n);
        return count;
    }

    int count = 0;
    for (int c = 0; c < numChannels; ++c)
    {
        const int converted = converters[c]->process (highRate[c], lowRate[c], highRateCount);
        count = c == 0 ? converted : count;
    }
    return count;
}

bool RateConverter::isSilent() const noexcept
{
    // By 8, the group counts too: its unplayed samples would still be heard after the stages have
    // run empty. Going down it stays zero from the reset.
    if (usesHalfbands())
        return first.isSilent() && second.isSilent() && third.isSilent()
               && std::all_of (std::begin (group), std::end (group), [] (float v) { return v == 0.0f; });

    return held == 0.0f && filter.isSilent();
}
} // namespace emberhollow
