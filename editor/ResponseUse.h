#pragma once

#include <juce_core/juce_core.h>

#include "engine/ConvolutionStage.h"

// How much of the response in use the reverb convolves with at the current
// "length": the whole of a response shorter than the setting, or its first
// "length" seconds. The length knob's readout and the message line say it, so
// that neither names seconds the reverb does not play.
struct ResponseUse
{
    double usedSeconds = 0.0;
    double wholeSeconds = 0.0; // for the user's file, the whole file
    bool isWhole = true;

    // From the settings a stage would be built with now (no conversion, no
    // waiting): any thread but the audio thread.
    static ResponseUse of (const emberhollow::ConvolutionStage::Settings& settings) noexcept;

    // The length knob's readout at `lengthValue`: the setting's seconds, or,
    // when the whole response is shorter, its seconds marked "(all)".
    juce::String lengthReadout (float lengthValue) const;

    // "uses all 0.50 s", "uses the first 2.0 s of 30.0 s".
    juce::String describe() const;
};
