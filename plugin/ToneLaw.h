#pragma once

// Maps the "tone" value to a tone-filter cutoff. Below 0.45 a low-pass sweeps
// from 100 Hz up to 21100 Hz; above 0.55 a high-pass sweeps from 10 Hz up to
// 5009 Hz; in between nothing is retuned. The comparisons are made in double
// precision on the single-precision value, so 0.45f and 0.55f fall inside the
// two sweeps.
struct ToneSetting
{
    enum class Filter { none, lowPass, highPass };

    Filter filter = Filter::none;
    int cutoffHz = 0;
};

ToneSetting toneSettingFor (float tone);
