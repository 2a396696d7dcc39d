#include "plugin/ToneLaw.h"

ToneSetting toneSettingFor (float tone)
{
    if (static_cast<double> (tone) < 0.45)
    {
        const float d = 0.45f - tone;
        const auto x = static_cast<float> (1.0 - static_cast<double> (d) * 2.2222);
        const float cutoff = x * x * x * x * 21000.0f + 100.0f;
        return { ToneSetting::Filter::lowPass, static_cast<int> (cutoff) };
    }

    if (static_cast<double> (tone) > 0.55)
    {
        const float d = tone - 0.55f;
        const auto x = static_cast<float> (static_cast<double> (d) * 2.2222);
        const float cutoff = x * x * x * x * 5000.0f + 10.0f;
        return { ToneSetting::Filter::highPass, static_cast<int> (cutoff) };
    }

    return {};
}
