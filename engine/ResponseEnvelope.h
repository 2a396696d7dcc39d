#pragma once

#include <vector>

#include "engine/ConvolutionStage.h"
#include "engine/ToneStage.h"

namespace emberhollow
{
// The picture of the response in use that the panel's screen draws: its
// envelope in dB against time, whole and in a low band (below about 300 Hz)
// and a high band (above about 2.5 kHz), as the wet path gives it: the
// response kept to "length" at the quality's rate, through the tone filter
// and the low cut, after the pre-delay.
//
// Built off the audio thread (it prepares the response, so it allocates and
// takes a few milliseconds); the result is a plain value to hand over.
struct ResponseEnvelope
{
    struct Path
    {
        ToneStage::Selection tone = ToneStage::Selection::none;
        int lowPassHz = 21100, highPassHz = 10; // the tone filters' cutoffs
        float lowCutHz = 0.0f;                  // 0: off
        double preDelaySeconds = 0.0;
    };

    static constexpr int points = 120;      // steps across the time axis
    static constexpr float floorDb = -60.0f; // every level is at or above this

    // dB against the loudest step of the whole envelope (0 dB), a value per
    // step; empty when there is no response to draw.
    std::vector<float> wholeDb, lowDb, highDb;
    double seconds = 0.0; // the time axis' length: pre-delay and response

    static ResponseEnvelope of (const ConvolutionStage::Settings& settings, const Path& path);
};
} // namespace emberhollow
