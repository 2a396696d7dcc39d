/*
 * Checks a whole audio file and keeps its head for the reverb. After the rate and length pass,
 * read() goes through the file in stretches that share one buffer, testing each sample for being
 * finite and copying the first part into the head. Only when the loop has ended is silence judged,
 * and the head is then encoded by EmbeddedImpulse::fromSamples(). Each refusal returns at once
 * with its message.
 */
#include "state/ImpulseFileReader.h"

#include <cmath>

#include "audiofiles/InputAudioFile.h"

using namespace emberhollow;

namespace
{
constexpr int stretchSamples = 1 << 16;

juce::String seconds (double value) { return juce::String (value, 1) + " s"; }

juce::String kiloHertz (double rate) { return juce::String (rate / 1000.0, rate < 10000.0 ? 2 : 1) + " kHz"; }

// Looks at the first count samples only: after a short last stretch, the rest of the buffer is not
// part of the file's current data.
bool allFinite (const juce::AudioBuffer<float>& buffer, int count)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const float* samples = buffer.getReadPointer (c);
        for (int i = 0; i < count; ++i)
            if (! std::isfinite (samples[i]))
                return false;
    }
    return true;
}

// A channel is silent when its lowest and highest samples are both zero, which is what an empty
// range stands for.
bool anySound (const juce::AudioBuffer<float>& buffer, int count)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        if (buffer.findMinMax (c, 0, count) != juce::Range<float>())
            return true;
    return false;
}
} // namespace

ImpulseFileReader::Result ImpulseFileReader::read (const juce::File& file, const std::atomic<bool>* stop)
{
    const auto name = file.getFileName();
    juce::String problem;
    auto input = InputAudioFile::open (file, problem, InputAudioFile::Naming::fileName);

    if (input == nullptr)
        return { std::nullopt, problem };

    const double rate = input->sampleRate();
    // Negated so that a NaN rate is refused too.
    if (! (rate >= lowestRate && rate <= highestRate))
        return { std::nullopt, name + " runs at " + kiloHertz (rate) + "; responses from 8 to 384 kHz load" };

    const double fileSeconds = static_cast<double> (input->length()) / rate;
    if (fileSeconds > longestSeconds)
        return { std::nullopt, name + " is " + seconds (fileSeconds) + " long; responses up to " + seconds (longestSeconds) + " load" };

    // The reverb hears at most the head; the rest is read only to be checked.
    const auto headLength = static_cast<int> (juce::jmin<juce::int64> (input->length(), static_cast<juce::int64> (std::ceil (EmbeddedImpulse::keptSeconds * rate))));
    juce::AudioBuffer<float> head (input->channels(), headLength);
    juce::AudioBuffer<float> stretch (input->channels(), stretchSamples);
    bool sounds = false, headSounds = false;

    for (juce::int64 start = 0; start < input->length(); start += stretchSamples)
    {
        if (stop != nullptr && stop->load())
            return {};

        const auto count = static_cast<int> (juce::jmin<juce::int64> (stretchSamples, input->length() - start));
        if (! input->read (stretch, start, count, problem))
            return { std::nullopt, problem };

        if (! allFinite (stretch, count))
            return { std::nullopt, name + " holds samples that are not numbers (NaN or infinite)" };

        // Once a sound is found the scan is skipped for later stretches, while the check for
        // finite samples above runs on all of them.
        sounds = sounds || anySound (stretch, count);

        // With a head of 100000 samples, the first stretch fills 65536 and the second the
        // remaining 34464; later ones are only checked.
        if (start < headLength)
        {
            const auto inHead = static_cast<int> (juce::jmin<juce::int64> (count, headLength - start));
            for (int c = 0; c < input->channels(); ++c)
                head.copyFrom (c, static_cast<int> (start), stretch, c, 0, inHead);
            headSounds = headSounds || anySound (stretch, inHead);
        }
    }

    // Comes before the test of the head, since a wholly silent file would fail both and this
    // message describes it better.
    if (! sounds)
        return { std::nullopt, name + " holds only silence" };

    if (! headSounds)
        return { std::nullopt, name + " is silent in its first " + seconds (maxImpulseSeconds) + ", the part the reverb uses" };

    juce::String whyNot;
    auto embedded = EmbeddedImpulse::fromSamples (name, head, rate, fileSeconds, whyNot);
    // No channels is how fromSamples() reports failure, with a reason worded to follow the name.
    if (embedded.channels == 0)
        return { std::nullopt, name + " " + whyNot };

    return { std::move (embedded), {} };
}
