#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "plugin/PluginProcessor.h"
#include "testsupport/BlockRendering.h"

using blockrendering::Channels;

// How a rig sets its processor up: the host's rate, block size and channels,
// and the parameters in their own units.
struct RigSetup
{
    double rate = 44100.0;
    int block = 512;
    int ins = 1;
    int outs = 1;
    int type = 2;
    int quality = 3;
    float length = 0.25f;
    float mix = 1.0f;
    float tone = 0.5f;
};

// A processor set up as a host would (layout, rate, parameters, prepare),
// driven block by block.
class ReverbRig
{
public:
    explicit ReverbRig (const RigSetup& settings);

    // Sets a parameter in its own units through the host-notifying path.
    void set (ReverbParameter parameter, float value);

    // Processes the input in blocks of the given sizes (cycled), returning every output channel.
    Channels render (const Channels& input, const std::vector<int>& blockSizes);
    Channels render (const Channels& input) { return render (input, { settings.block }); }

    EmberHollowReverbAudioProcessor& processor() { return *plugin; }

    // Stages the processor's worker built since the rig was set up.
    int buildsSinceStart() const { return plugin->getEngineStatus().buildCount - buildsAtStart; }

    RigSetup settings;

private:
    int buildsAtStart = 0;
    std::unique_ptr<EmberHollowReverbAudioProcessor> plugin = std::make_unique<EmberHollowReverbAudioProcessor>();
};

// Test signals.
Channels impulseInput (int channels, int length, float amplitude = 1.0f);
Channels noiseInput (int channels, int length, unsigned seed);
Channels sineInput (int channels, int length, double rate, double frequency, float amplitude = 0.25f);
