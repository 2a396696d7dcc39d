#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/ResponseEnvelope.h"

// The panel's small screen: the response in use as an envelope in dB against
// time, whole (bright) with its low (amber) and high (blue-green) bands, on a
// grid of 20 dB steps. Message thread; show() takes a finished envelope.
class ResponseScreen : public juce::Component
{
public:
    ResponseScreen();

    void show (emberhollow::ResponseEnvelope envelope);
    const emberhollow::ResponseEnvelope& shown() const noexcept { return envelope; }

    void paint (juce::Graphics& g) override;

private:
    juce::Path trace (const std::vector<float>& db) const;

    emberhollow::ResponseEnvelope envelope;
};
