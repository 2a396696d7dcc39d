#pragma once

// Block-size and rate sweeps as hosts produce them, shared by the tests that
// drive the built module and those that drive the processor directly. Works on
// any juce::AudioProcessor, so it includes only JUCE's headers and the
// parameter table.

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "engine/RateFactors.h"
#include "testsupport/ParameterAccess.h"

namespace sweep
{
inline constexpr int supportedRates = static_cast<int> (std::size (emberhollow::commonHostRates));

// The common host rates from 8 to 384 kHz, then one above them all (passed through dry).
inline constexpr auto rates = []
{
    std::array<double, supportedRates + 1> all {};
    for (int r = 0; r < supportedRates; ++r)
        all[static_cast<size_t> (r)] = emberhollow::commonHostRates[r];
    all[static_cast<size_t> (supportedRates)] = 768000.0;
    return all;
}();
inline constexpr int largestBlock = 65536;
inline constexpr int smallestSkipped = 65; // sizes up to 64 are always swept one by one
inline constexpr int largerBlocks[] = { 4097, 5000, 8191, 8192, 8193, 10007, 16383, 16384, 16385, 20000, 32768, 44100, 65535, 65536 };

// Sizes 0 ... 4096 are swept one by one in plain builds. Sanitizer builds,
// where every sample costs many times more, take every step-th size above 64
// plus the powers of two and their neighbours; EMBERHOLLOW_SWEEP_STEP overrides.
inline int sizeStep()
{
    if (const char* text = std::getenv ("EMBERHOLLOW_SWEEP_STEP"))
        return std::max (1, std::atoi (text));
    return EMBERHOLLOW_DEFAULT_SWEEP_STEP;
}

// Sanitizer builds run the heavier cases in rotation: of n choices, only the
// one whose index matches the turn (modulo n).
inline bool reduced()
{
    return sizeStep() > 1;
}

inline bool inTurn (size_t index, size_t turn, size_t n)
{
    return ! reduced() || index % n == turn % n;
}

inline std::vector<int> smallBlocks (int step)
{
    std::vector<int> sizes;
    for (int n = 0; n <= 4096; ++n)
    {
        const bool nearPowerOfTwo = juce::isPowerOfTwo (n) || juce::isPowerOfTwo (n + 1) || juce::isPowerOfTwo (n - 1);
        if (n < smallestSkipped || n % step == 0 || nearPowerOfTwo)
            sizes.push_back (n);
    }
    return sizes;
}

inline void setQuality (juce::AudioProcessor& processor, int quality)
{
    parameteraccess::setValue (processor, ReverbParameter::quality, quality);
}

// Stops processing, sets the layout (channels in = channels out) and prepares
// for the largest block of the sweep, as a host does. (A VST3 instance takes a
// new layout only while stopped.)
inline bool prepare (juce::AudioProcessor& processor, int channels, double rate, int maximumBlock = largestBlock)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));

    processor.releaseResources();
    if (! processor.setBusesLayout (layout))
        return false;

    processor.setRateAndBufferSizeDetails (rate, maximumBlock);
    processor.prepareToPlay (rate, maximumBlock);
    return true;
}

// One host block whose channels are separate allocations of exactly n samples,
// so that any access past the end lands in AddressSanitizer's red zone.
class ExactBlock
{
public:
    ExactBlock (int channels, int n, juce::Random& random)
        : storage (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (std::max (n, 1)))), numSamples (n)
    {
        for (auto& channel : storage)
        {
            for (auto& sample : channel)
                sample = random.nextFloat() - 0.5f;
            pointers.push_back (channel.data());
        }
    }

    juce::AudioBuffer<float> buffer() { return { pointers.data(), static_cast<int> (pointers.size()), numSamples }; }

    bool allFinite() const
    {
        for (const auto& channel : storage)
            if (! std::all_of (channel.begin(), channel.begin() + numSamples, [] (float x) { return std::isfinite (x); }))
                return false;
        return true;
    }

private:
    std::vector<std::vector<float>> storage;
    std::vector<float*> pointers;
    int numSamples;
};

// Processes one block of noise of n samples and tells whether the output is finite.
inline bool processNoise (juce::AudioProcessor& processor, int channels, int n, juce::Random& random)
{
    ExactBlock block (channels, n, random);
    auto buffer = block.buffer();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    return block.allFinite();
}
} // namespace sweep
