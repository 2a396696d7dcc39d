#include "engine/RateConverter.h"

#include <algorithm>

namespace emberhollow
{
void RateConverter::init (Direction newDirection, int newFactor) noexcept
{
    direction = newDirection;
    factor = (newFactor == 2 || newFactor == 4 || newFactor == 8) ? newFactor : 1;

    if (factor == 2)
        filter.setDesign (converterSections2, converterGain2);
    else if (factor == 8)
        filter.setDesign (converterSections8, converterGain8);
    else
        filter.setDesign (converterSections4, converterGain4);

    reset();
}

void RateConverter::reset() noexcept
{
    filter.reset();
    phase = 0;
    held = 0.0f;
}

int RateConverter::lowRateCountFor (int highRateCount) const noexcept
{
    const int first = firstKeptIndex();
    return highRateCount > first ? (highRateCount - 1 - first) / factor + 1 : 0;
}

void RateConverter::skip (int highRateCount) noexcept
{
    advancePhase (highRateCount);
    filter.skip (std::max (highRateCount, 0));
}

void RateConverter::advancePhase (int highRateCount) noexcept
{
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
        if (factor == 2)
            holdWholeGroups<2> (highRate + i, lowRate, whole);
        else if (factor == 8)
            holdWholeGroups<8> (highRate + i, lowRate, whole);
        else
            holdWholeGroups<4> (highRate + i, lowRate, whole);

        held = lowRate[whole - 1];
        i += whole * factor;
    }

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

int RateConverter::process (float* highRate, float* lowRate, int highRateCount) noexcept
{
    const int n = std::max (highRateCount, 0);
    const int count = lowRateCountFor (n);

    if (! copiesThrough (highRate, lowRate, n))
    {
        RateConverter* const self[] = { this };
        convertTogether (self, 1, &highRate, &lowRate, n);
    }

    return count;
}

bool RateConverter::pairsWith (const RateConverter& other) const noexcept
{
    return direction == other.direction && factor == other.factor && phase == other.phase;
}

int RateConverter::processChannels (RateConverter* const* converters, int numChannels, float* const* highRate, float* const* lowRate,
                                    int highRateCount) noexcept
{
    if (numChannels == 2 && converters[0]->factor != 1 && converters[0]->pairsWith (*converters[1]))
    {
        const int n = std::max (highRateCount, 0);
        const int count = converters[0]->lowRateCountFor (n);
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
    return held == 0.0f && filter.isSilent();
}
} // namespace emberhollow
