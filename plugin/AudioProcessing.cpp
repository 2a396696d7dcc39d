#include "plugin/PluginProcessor.h"

#include "plugin/ToneLaw.h"

void EmberHollowReverbAudioProcessor::prepareToPlay (double sampleRate, int)
{
    const int base = impulseSetRateFor (sampleRate);

    toneLowPassLeft.init (true, base, 21100);
    toneHighPassLeft.init (false, base, 10);
    toneLowPassRight.init (true, base, 21100);
    toneHighPassRight.init (false, base, 10);
    applyToneLaw (toneParameter->get());

    lastLength = lengthParameter->get();
    lastType = juce::roundToInt (typeParameter->get());
    lastQuality = juce::roundToInt (qualityParameter->get());
    lastTone = toneParameter->get();

    reloadPending.store (false);
    reloadImpulseResponse (stereoEngines);
}

void EmberHollowReverbAudioProcessor::reloadImpulseResponse (bool)
{
    if (blockSize == 0)
        return;

    irSetRate = impulseSetRateFor (static_cast<double> (static_cast<int> (getSampleRate())));
    ++reloadCount;
}

void EmberHollowReverbAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // A host buffer holds at least as many channels as the layout declares;
    // never trust that blindly.
    const int ins = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());
    const int outs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
    const int n = buffer.getNumSamples();

    for (int channel = ins; channel < outs; ++channel)
        buffer.clear (channel, 0, n);

    // An empty block carries only parameter changes: it must not restart the tail.
    if (n == 0)
        return;

    blockSize = n;
    const bool stereoInput = ins == 2;
    const bool reloadRequested = reloadPending.exchange (false);

    if (n != previousBlockSize || stereoEngines != stereoInput || reloadRequested)
    {
        reloadImpulseResponse (stereoInput);
        stereoEngines = stereoInput;
    }

    previousBlockSize = n;
}
