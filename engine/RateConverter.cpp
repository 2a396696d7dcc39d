#include "engine/RateConverter.h"

#include <algorithm>

void RateConverter::init (Direction newDirection, int newFactor) noexcept
{
    direction = newDirection;
    factor = (newFactor == 2 || newFactor == 4) ? newFactor : 1;

    if (factor == 2)
        filter.setDesign (converterSections2, converterGain2);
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
    phase = (phase + std::max (highRateCount, 0) % factor) % factor;
}

int RateConverter::process (float* highRate, float* lowRate, int highRateCount) noexcept
{
    const int n = std::max (highRateCount, 0);
    const int count = lowRateCountFor (n);

    if (factor == 1)
    {
        if (highRate != lowRate)
        {
            if (direction == Direction::down)
                std::copy_n (highRate, n, lowRate);
            else
                std::copy_n (lowRate, n, highRate);
        }

        return count;
    }

    int k = 0;

    if (direction == Direction::down)
    {
        filter.process (highRate, n);

        for (int i = firstKeptIndex(); i < n; i += factor)
            lowRate[k++] = highRate[i];
    }
    else
    {
        for (int i = 0, position = phase; i < n; ++i, position = position + 1 == factor ? 0 : position + 1)
        {
            if (position == 0)
                held = lowRate[k++];

            highRate[i] = held;
        }

        filter.process (highRate, n);
    }

    skip (n);
    return count;
}

bool RateConverter::isSilent() const noexcept
{
    return held == 0.0f && filter.isSilent();
}
