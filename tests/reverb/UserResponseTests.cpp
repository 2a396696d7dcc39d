#include "ReverbRig.h"
#include "analysis/SignalAnalysis.h"

#include <cmath>

#include "engine/ImpulsePreparation.h"
#include "engine/RateFactors.h"
#include "engine/ResponseResampler.h"
#include "testsupport/DirectConvolution.h"
#include "testsupport/ResponseFiles.h"
#include "analysis/TestSignals.h"

using namespace emberhollow;

namespace
{
// The file's response as the reverb should hear it at setRate: converted,
// cut and faded to "length", as one channel (the mean) for a mono instance,
// at the pink-noise level of the built-in responses.
Channels expectedResponse (const Channels& file, double fileRate, int setRate, float length, int instanceChannels)
{
    const auto fileLength = static_cast<double> (file[0].size());
    const auto fullLength = static_cast<int> (std::llround (fileLength * setRate / fileRate));
    const float keep = length * static_cast<float> (maxImpulseSeconds) * static_cast<float> (setRate);
    const bool cut = static_cast<float> (fullLength) > keep;
    const int kept = cut ? 4 * (static_cast<int> (keep) / 4) : fullLength;

    Channels response;
    for (const auto& channel : file)
    {
        const auto converted = ResponseResampler::convert (channel.data(), static_cast<int> (channel.size()), fileRate, setRate);
        std::vector<float> h (static_cast<size_t> (kept));
        for (int i = 0; i < kept; ++i)
            h[static_cast<size_t> (i)] = converted[static_cast<size_t> (i)] * (cut ? 1.0f - static_cast<float> (i) / keep : 1.0f);
        response.push_back (std::move (h));
    }

    if (response.size() == 2 && instanceChannels == 1)
    {
        for (size_t i = 0; i < response[0].size(); ++i)
            response[0][i] = 0.5f * (response[0][i] + response[1][i]);
        response.pop_back();
    }

    std::vector<const float*> pointers;
    for (const auto& h : response)
        pointers.push_back (h.data());
    const float gain = pinkNoiseLevelGain (pointers, kept, setRate);
    for (auto& h : response)
        for (auto& v : h)
            v *= gain;
    return response;
}

struct FileCase
{
    double fileRate;
    int fileChannels;
    double hostRate;
    int instanceChannels; // inputs
    float length;         // of 4 s
    int outs = 0;         // outputs, when not as many as the inputs
};
} // namespace

// Fully wet at quality High with the tone flat, the reverb is a plain
// convolution with the file as converted, scaled and cut: the output matches a
// direct double-precision convolution to within -90 dB of its peak, for mono
// and stereo files at the set rates, above them and below, at host rates below
// 44.1 kHz too, whatever the blocks. One input into two outputs hears a stereo
// file as a stereo input would: the left output through the left channel, the
// right through the right.
TEST (UserResponse, ConvolvesWithTheConvertedScaledAndCutFile)
{
    const FileCase cases[] = {
        { 44100, 1, 48000, 1, 0.25f }, // converted up, whole
        { 48000, 2, 48000, 2, 0.25f }, // as it is, true stereo
        { 96000, 2, 48000, 2, 0.1f },  // converted down (kept at 48 kHz), cut to 0.4 s and faded
        { 22050, 1, 48000, 2, 0.25f }, // neither rate; one response for both channels
        { 22050, 2, 44100, 1, 0.25f }, // stereo file in a mono instance: the mean
        { 48000, 1, 44100, 1, 0.25f }, // converted down to the 44.1 kHz set
        { 48000, 2, 48000, 1, 0.25f, 2 }, // stereo file, one input, two outputs: each output its own channel
        { 44100, 1, 44100, 1, 0.25f, 2 }, // mono file, one input, two outputs: the same wet in both
        { 44100, 2, 8000, 2, 0.25f },  // host rates below the stored sets: the set rate is the host's
        { 48000, 1, 32000, 1, 0.1f },
        { 11025, 1, 22050, 1, 0.25f },
    };

    responsefiles::ScratchFolder scratch;

    for (const auto& c : cases)
    {
        const int outs = c.outs > 0 ? c.outs : c.instanceChannels;
        SCOPED_TRACE (testing::Message() << c.fileChannels << " ch at " << c.fileRate << " Hz into " << c.instanceChannels << " in / " << outs << " out at " << c.hostRate << " Hz");

        const auto samples = responsefiles::decayingNoise (c.fileChannels, static_cast<int> (0.6 * c.fileRate), c.fileRate, 0.3, 7);
        const auto file = responsefiles::write (scratch / "response.wav", samples, c.fileRate, 32);

        RigSetup setup;
        setup.rate = c.hostRate;
        setup.ins = c.instanceChannels;
        setup.outs = outs;
        setup.quality = 3;
        setup.length = c.length;
        setup.mix = 1.0f;
        setup.tone = 0.5f;
        ReverbRig rig (setup);
        rig.processor().loadImpulseFile (file);
        rig.processor().waitForImpulseFile();
        ASSERT_TRUE (rig.processor().getImpulseFileView().fileInUse) << rig.processor().getImpulseFileView().message;

        const auto input = noiseInput (c.instanceChannels, static_cast<int> (0.3 * c.hostRate), 11);
        const auto output = rig.render (input, { 1, 256, 17, 999, 64, 0, 4096 });
        const auto expected = expectedResponse (samples, c.fileRate, static_cast<int> (c.hostRate), c.length, outs);

        for (int channel = 0; channel < outs; ++channel)
        {
            const auto& h = expected[std::min<size_t> (static_cast<size_t> (channel), expected.size() - 1)];
            const auto reference = directConvolution (input[static_cast<size_t> (std::min (channel, c.instanceChannels - 1))], h);
            double peak = 0.0, error = 0.0;
            for (size_t i = 0; i < reference.size(); ++i)
            {
                peak = std::max (peak, std::abs (reference[i]));
                error = std::max (error, std::abs (reference[i] - output[static_cast<size_t> (channel)][i]));
            }
            ASSERT_GT (peak, 0.05) << "channel " << channel;
            EXPECT_LT (20.0 * std::log10 (error / peak), -90.0) << "channel " << channel;
        }

        // True stereo: each channel its own response, not a shared one; one
        // input through a mono file gives both outputs the same.
        if (c.fileChannels == 2 && outs == 2)
        {
            EXPECT_NE (output[0], output[1]);
        }
        if (c.fileChannels == 1 && c.instanceChannels == 1 && outs == 2)
        {
            EXPECT_EQ (output[0], output[1]);
        }
    }
}

// The user's file reverberates at every common host rate and quality: in the
// band every one of them carries (200 Hz to 3 kHz), the wet signal of noise
// comes out at about the level it went in (the file is scaled like the
// built-in responses), never dry or silent.
TEST (UserResponse, ReverberatesAtEveryRateAndQuality)
{
    responsefiles::ScratchFolder scratch;
    const auto file = responsefiles::write (scratch / "response.wav", responsefiles::decayingNoise (2, 24000, 48000, 0.3, 3), 48000, 24);

    for (double rate : commonHostRates)
    {
        for (int quality : { 1, 2, 3 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, quality " << quality);
            RigSetup setup;
            setup.rate = rate;
            setup.ins = setup.outs = 2;
            setup.quality = quality;
            setup.mix = 1.0f;
            ReverbRig rig (setup);
            rig.processor().loadImpulseFile (file);
            rig.processor().waitForImpulseFile();
            ASSERT_TRUE (rig.processor().getImpulseFileView().fileInUse);

            const auto input = noiseInput (2, static_cast<int> (0.5 * rate), 5);
            const auto output = rig.render (input);
            for (size_t c = 0; c < 2; ++c)
            {
                const auto from = static_cast<long> (0.25 * rate);
                const analysis::Signal in (input[c].begin() + from, input[c].end()), out (output[c].begin() + from, output[c].end());
                const double levelDb = 10.0 * std::log10 (analysis::bandEnergy (out, rate, 200.0, 3000.0) / analysis::bandEnergy (in, rate, 200.0, 3000.0));
                EXPECT_NEAR (levelDb, 0.0, 4.0) << "channel " << c;
            }
        }
    }
}
