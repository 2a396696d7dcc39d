/*
 * Works out how much of an impulse response the settings keep, and words it for the display. of()
 * converts sample counts to seconds at the set's rate; the two text methods only read the result.
 */
#include "editor/ResponseUse.h"

#include "plugin/ParameterTable.h"
#include "plugin/ParameterText.h"

using namespace emberhollow;

ResponseUse ResponseUse::of (const ConvolutionStage::Settings& settings) noexcept
{
    const auto lengths = settings.lengths();
    const auto rate = (double) settings.setRate;
    // Returns early so that the divisions below never see a rate of zero.
    if (lengths.channelCount < 1 || rate <= 0.0)
        return {};

    const int kept = keptImpulseLength (lengths, settings.setRate, settings.length);

    ResponseUse use;
    use.usedSeconds = kept / rate;
    use.wholeSeconds = settings.file != nullptr ? settings.file->getFileSeconds() : lengths.fullLength / rate;
    use.isWhole = kept >= lengths.fullLength;
    return use;
}

juce::String ResponseUse::lengthReadout (float lengthValue) const
{
    // Half a step of the parameter's 0.04 s: a response as long as the
    // setting reads as the setting.
    constexpr double sameSeconds = 0.02;

    // With the setting at 3.00 s, a whole response of 1.50 s is shown with "(all)", while one of
    // 2.99 s is not below 2.98 and shows the setting.
    if (isWhole && usedSeconds > 0.0 && usedSeconds < lengthSeconds (lengthValue) - sameSeconds)
        return secondsText (usedSeconds) + " (all)";

    return parameterText (ReverbParameter::length, lengthValue);
}

juce::String ResponseUse::describe() const
{
    if (isWhole)
        return "uses all " + secondsText (usedSeconds);

    return "uses the first " + secondsText (usedSeconds) + " of " + secondsText (wholeSeconds);
}
