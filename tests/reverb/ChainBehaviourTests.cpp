/*
 * Renders noise, sines, impulses and silence through the reverb processor and checks the resulting
 * samples against the dry input, a formula or a second render. A test fills a RigSetup, builds a
 * ReverbRig from it and calls render. Where two settings are compared, a temporary rig per render
 * keeps the tail of one out of the other. A named rig keeps its engine and tail, so later renders
 * carry on from earlier ones and the engine status and build count can be read between them.
 * Checks that a silent output would also pass are often paired with a lower bound on the level.
 */
#include "ReverbRig.h"
#include "analysis/SignalAnalysis.h"
#include "engine/RateFactors.h"
#include "analysis/TestSignals.h"

#include <cmath>
#include <complex>

using namespace emberhollow;

namespace
{
using testsignals::pi;
using testsignals::rms;

// One NaN or infinity anywhere makes this false. An empty or silent vector passes, so callers
// check the level as well.
bool allFinite (const std::vector<float>& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
}
} // namespace

TEST (ChainMix, ZeroIsTheDryInputAndOneTheWetAlone)
{
    const auto input = noiseInput (2, 20000, 7);
    RigSetup s;
    s.ins = s.outs = 2;
    s.quality = 2;

    s.mix = 0.0f;
    // Compared exactly, not within a tolerance: at mix 0 the samples must come through bit for bit
    // and without delay.
    EXPECT_EQ (ReverbRig (s).render (input), input);

    s.mix = 1.0f;
    const auto wet = ReverbRig (s).render (input);
    s.mix = 0.5f;
    const auto half = ReverbRig (s).render (input);

    // Mix 1 has no trace of the dry signal: the response starts tens of
    // milliseconds late, so the first samples are the wet path's near-silence.
    EXPECT_LT (rms (wet[0], 0, 256), 1e-3);
    // The limit on the first samples would also hold for a muted wet path, so the later part must
    // be loud.
    EXPECT_GT (rms (wet[0], 5000), 0.05);

    // The half mix is predicted from the dry input and the fully wet render, which shows that the
    // mix is linear. Every 97th sample is enough: 207 checks per channel out of 20000 samples.
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < input[c].size(); i += 97)
            EXPECT_NEAR (half[c][i], 0.5f * input[c][i] + 0.5f * wet[c][i], 1e-5f);
}

TEST (ChainTone, LowAndHighPassFollowTheirCutoffs)
{
    // The one-pole filters as designed, evaluated at frequency fr.
    auto designed = [] (bool lowPass, double cutoff, double fr, double rate)
    {
        // With z as a one-sample delay at frequency fr, h is the transfer function of the one-pole
        // filter. For cutoff 4248 at 44100 Hz, w is about 0.605 and the low-pass a about 0.377. At
        // the cutoff itself the gain is then about 0.625, or -4.1 dB, which is why the check near
        // -3 dB further down allows 1.2 dB.
        const double w = cutoff * 2.0 * pi / rate;
        const double a = lowPass ? w / (w + 1.0) : 1.0 / (w + 1.0);
        const std::complex<double> z = std::polar (1.0, -2.0 * pi * fr / rate);
        const auto h = lowPass ? a / (1.0 - (1.0 - a) * z) : a * (1.0 - z) / (1.0 - a * z);
        return std::abs (h);
    };

    struct ToneCase { float tone; bool lowPass; double cutoff; };
    // These cutoffs are written out, not read from the engine, so a change to how tone maps to
    // cutoff must be repeated here. The highest probe, 4 * 4248 = 16992 Hz, stays below half the
    // 44100 Hz rate.
    const ToneCase cases[] = { { 0.3f, true, 4248 }, { 0.0f, true, 100 }, { 0.9f, false, 1839 }, { 0.7f, false, 71 } };

    for (const auto& c : cases)
    {
        // The middle probe is the cutoff value itself, not a computed one, so the exact comparison
        // with c.cutoff below holds for it.
        for (double fr : { c.cutoff / 4, c.cutoff, c.cutoff * 4 })
        {
            RigSetup s;
            s.length = 0.01f; // a short response settles quickly
            const auto input = sineInput (1, 88200, 44100, fr);

            const auto neutralOutput = ReverbRig (s).render (input)[0];
            const auto neutral = analysis::toSignal (neutralOutput.data(), static_cast<int> (neutralOutput.size()));
            s.tone = c.tone;
            const auto tonedOutput = ReverbRig (s).render (input)[0];
            const auto toned = analysis::toSignal (tonedOutput.data(), static_cast<int> (tonedOutput.size()));

            // Dividing by the render made before the tone was set cancels the response's own gain
            // at this frequency and leaves the tone filter's gain alone.
            const double measured = analysis::sineAmplitude (toned, 44100, fr, 8000) / analysis::sineAmplitude (neutral, 44100, fr, 8000);
            const double measuredDb = 20 * std::log10 (measured);
            const double expectedDb = 20 * std::log10 (designed (c.lowPass, c.cutoff, fr, 44100));
            EXPECT_NEAR (measuredDb, expectedDb, 0.25) << "tone " << c.tone << " at " << fr << " Hz";

            // At the cutoff the filter is down by about 3 dB (the one-pole's warping adds a little).
            if (fr == c.cutoff)
            {
                EXPECT_NEAR (measuredDb, -3.0, 1.2) << "tone " << c.tone;
            }
        }
    }
}

TEST (ChainLayouts, MonoToStereoCopiesAndStereoToMonoAverages)
{
    const auto input = noiseInput (2, 16384, 3);
    RigSetup s;
    s.quality = 1;

    s.ins = 1;
    s.outs = 2;
    const auto spread = ReverbRig (s).render (input);
    EXPECT_EQ (spread[0], spread[1]);
    EXPECT_GT (rms (spread[0]), 0.05);

    // The outputs are still 2 here, so this is the plain stereo render whose average the folded
    // one must match.
    s.ins = 2;
    const auto stereo = ReverbRig (s).render (input);
    s.outs = 1;
    const auto folded = ReverbRig (s).render (input);

    // ASSERT stops at the first wrong sample instead of reporting thousands of them.
    for (size_t i = 0; i < folded[0].size(); ++i)
        ASSERT_NEAR (folded[0][i], 0.5f * (stereo[0][i] + stereo[1][i]), 1e-6f) << i;
}

TEST (ChainRates, UnsupportedRatePassesThroughDry)
{
    const auto input = noiseInput (1, 8000, 11);
    RigSetup s;
    s.rate = 768000; // above the highest supported rate
    s.outs = 2;
    const auto output = ReverbRig (s).render (input);

    EXPECT_EQ (output[0], input[0]);
    // Unlike the mono-to-stereo case with a running engine, the dry input is not copied to the
    // second output, which stays silent.
    EXPECT_EQ (rms (output[1]), 0.0);
}

TEST (ChainBlocks, AnySplitOfTheStreamGivesTheSameOutput)
{
    // Every host rate and quality, mono and stereo: steady blocks of the prepared
    // maximum against patterns a host may send, 1-sample and 0-sample calls
    // included. Nothing is rebuilt and the output is the same to float rounding.
    const std::vector<std::vector<int>> patterns = {
        { 256, 255 }, { 1, 3, 64, 0, 17, 512 }, { 100, 256, 256, 256 }, { 511, 7, 2, 333 },
    };

    for (double rate : commonHostRates)
    {
        for (int quality : { 1, 2, 3 })
        {
            for (int channels : { 1, 2 })
            {
                RigSetup s;
                s.rate = rate;
                s.quality = quality;
                s.type = 7;
                s.length = 0.1f;
                s.ins = s.outs = channels;
                s.block = 512;
                const auto input = noiseInput (channels, static_cast<int> (rate / 4), 3);
                const auto steady = ReverbRig (s).render (input);
                // Varies the pattern with the case: quality 1, 2, 3 in mono take patterns 2, 3, 0
                // and in stereo 3, 0, 1, so all four are used at each rate.
                const auto pattern = patterns[static_cast<size_t> (quality + channels) % patterns.size()];
                ReverbRig rig (s);
                const auto varied = rig.render (input, pattern);

                double peak = 0.0, worst = 0.0;
                for (size_t c = 0; c < steady.size(); ++c)
                    for (size_t i = 0; i < steady[c].size(); ++i)
                    {
                        peak = std::max (peak, std::abs (static_cast<double> (steady[c][i])));
                        worst = std::max (worst, std::abs (static_cast<double> (steady[c][i]) - varied[c][i]));
                    }

                // The bound scales with the peak, so it would also hold for two silent outputs;
                // the next check rules that out.
                EXPECT_LE (worst, 1e-6 * peak) << rate << " q" << quality << " ch" << channels;
                EXPECT_GT (peak, 0.05);
                EXPECT_EQ (rig.buildsSinceStart(), 0) << "block sizes never rebuild";
            }
        }
    }
}

TEST (ChainBlocks, TheTailRingsOnAcrossBlockSizeChanges)
{
    RigSetup s;
    s.ins = s.outs = 2;
    s.block = 512;
    s.length = 1.0f;
    s.type = 6;
    const auto input = impulseInput (2, 44100);

    const auto steady = ReverbRig (s).render (input, { 256 });
    const auto resized = ReverbRig (s).render (input, { 256, 256, 256, 256, 512, 100, 1, 333 });

    // Checked first because two dead tails would also agree. The tolerance below is 1/300 of this
    // level.
    EXPECT_GT (rms (steady[0], 20000), 3e-4);
    EXPECT_NEAR (rms (resized[0], 20000), rms (steady[0], 20000), 1e-6);
}

TEST (ChainReload, ChannelChangesBuildForTheNewLayout)
{
    RigSetup s;
    s.ins = s.outs = 2;
    ReverbRig rig (s);
    ASSERT_EQ (rig.processor().getEngineStatus().settings.channels, 2);

    rig.processor().setPlayConfigDetails (1, 2, s.rate, s.block);
    // The rig's own settings must follow the processor's layout, since the next renders pass one
    // input channel.
    rig.settings.ins = 1;
    // A silent block goes first and its output is dropped, so the processor has met the new layout
    // before the impulse arrives.
    rig.render (Channels (1, std::vector<float> (512)));
    const auto mono = rig.render (impulseInput (1, 8192));

    EXPECT_EQ (rig.processor().getEngineStatus().settings.channels, 1);
    EXPECT_GT (rms (mono[0], 1000), 1e-4) << "the reverb sounds in the new layout";
}

TEST (ChainReload, LengthDeadBandKeepsTheEngineAndTail)
{
    RigSetup s;
    s.type = 1; // long enough that every length setting here cuts it
    s.length = 0.5f;
    ReverbRig rig (s);
    auto& p = rig.processor();
    rig.render (impulseInput (1, 4096));
    const int length = p.getEngineStatus().impulseLength;

    rig.set (ReverbParameter::length, 0.54f);
    // The input is silent from here on, so whatever sounds is the tail of the impulse rendered
    // above.
    const auto kept = rig.render (Channels (1, std::vector<float> (4096)));
    EXPECT_EQ (p.getEngineStatus().impulseLength, length);
    EXPECT_EQ (rig.buildsSinceStart(), 0);
    EXPECT_GT (rms (kept[0], 2048), 1e-3) << "the tail goes on";

    // A reload is primed with what the reverb heard, so the tail goes on
    // through the fade (20 ms, 882 samples) in the new response.
    rig.set (ReverbParameter::length, 0.56f);
    const auto reloaded = rig.render (Channels (1, std::vector<float> (4096)));
    EXPECT_GT (p.getEngineStatus().impulseLength, length);
    EXPECT_EQ (rig.buildsSinceStart(), 1);
    EXPECT_GT (rms (reloaded[0], 0, 256), 1e-3) << "fading, not cut";
    EXPECT_GT (rms (reloaded[0], 1024), 1e-3) << "the new response rings on";
}

TEST (ChainBlocks, LongAndOddBlocksStayFinite)
{
    for (auto [rate, block] : { std::pair { 44100.0, 10007 }, { 192000.0, 3 }, { 96000.0, 1 }, { 192000.0, 8193 }, { 48000.0, 65536 } })
    {
        RigSetup odd;
        odd.rate = rate;
        odd.block = block;
        odd.quality = 1;
        ReverbRig rig (odd);
        // At least 48000 samples, and three full blocks when those are longer: 196608 samples for
        // the 65536 block.
        const auto out = rig.render (noiseInput (1, std::max (3 * block, 48000), 4))[0];
        EXPECT_TRUE (allFinite (out)) << rate << " " << block;
        EXPECT_GT (rms (out, out.size() / 2), 0.01) << rate << " " << block;
    }
}

TEST (ChainRobustness, NonFiniteInputDoesNotPoisonTheReverb)
{
    RigSetup s;
    s.rate = 96000;
    s.quality = 1;
    s.length = 0.1f;
    ReverbRig rig (s);

    auto input = noiseInput (1, 96000, 2);
    input[0][1000] = std::numeric_limits<float>::quiet_NaN();
    input[0][1001] = std::numeric_limits<float>::infinity();
    input[0][1002] = -std::numeric_limits<float>::infinity();
    // Finite, but close to the largest float (about 3.4e38), so scaling or summing it can overflow
    // to infinity.
    input[0][1003] = 3.0e38f;
    const auto output = rig.render (input)[0];

    // The dry path passes what the host sent; the wet path treats it as silence.
    EXPECT_TRUE (std::isnan (output[1000]));
    EXPECT_FALSE (std::isfinite (output[1001]));
    // Starts right after the four bad samples. A NaN that got into a recursive filter or the
    // convolution history would go on sounding here.
    const std::vector<float> after (output.begin() + 1004, output.end());
    EXPECT_TRUE (allFinite (after));
    EXPECT_GT (rms (after, 48000), 0.05);
}

TEST (ChainRobustness, EmptyBlocksChangeNothing)
{
    RigSetup s;
    ReverbRig rig (s);
    rig.render (impulseInput (1, 2048));
    auto& p = rig.processor();
    juce::AudioBuffer<float> empty (1, 0);
    juce::MidiBuffer midi;
    // Calls the processor directly, so that a block with one channel and no samples reaches it
    // between two ordinary renders.
    p.processBlock (empty, midi);

    EXPECT_EQ (rig.buildsSinceStart(), 0);
    EXPECT_GT (rms (rig.render (Channels (1, std::vector<float> (2048)))[0]), 1e-4) << "the tail goes on";
}

TEST (ChainSilence, LongSilenceIsSkippedAndTheReverbResumesUnchanged)
{
    // 0.2 s of sound, 2 s of digital silence (far past the 0.4 s response and
    // the filters' ring-out), then sound again.
    RigSetup s;
    s.length = 0.1f;
    s.block = 256;
    const int sound = 8820, silence = 88200;
    auto input = noiseInput (1, sound + silence + sound, 8);
    std::fill (input[0].begin() + sound, input[0].begin() + sound + silence, 0.0f);

    ReverbRig rig (s);
    const auto output = rig.render (input, { 256, 100, 1, 511 })[0];
    EXPECT_GT (rig.processor().getEngineStatus().silentSamplesSkipped, silence / 2);

    // The first second of the silence is left for the response and filters to die away; after that
    // the output must be exactly zero, not just quiet.
    for (int i = sound + 44100; i < sound + silence; ++i)
        ASSERT_EQ (output[static_cast<size_t> (i)], 0.0f) << i;

    // After the silence the reverb hears only the new sound: the same as a
    // fresh plug-in given that sound alone.
    const Channels second (1, std::vector<float> (input[0].begin() + sound + silence, input[0].end()));
    // This render uses the rig's default blocks while the long one used a mixed pattern, so the
    // match also relies on block sizes not changing the output.
    const auto fresh = ReverbRig (s).render (second)[0];
    double peak = 0.0, worst = 0.0;
    for (size_t i = 0; i < fresh.size(); ++i)
    {
        peak = std::max (peak, std::abs (static_cast<double> (fresh[i])));
        worst = std::max (worst, std::abs (static_cast<double> (fresh[i]) - output[static_cast<size_t> (sound + silence) + i]));
    }
    EXPECT_LE (worst, 1e-6 * peak);
}

TEST (ChainTone, SwitchesAndRetuningDoNotClick)
{
    // A low sine through the wet path: any jump of the tone filters shows as a
    // step larger than the sine's own from one sample to the next.
    RigSetup s;
    s.length = 0.05f;
    s.quality = 3;
    const auto input = sineInput (1, 44100, 44100, 150.0, 0.5f);

    auto largestStep = [] (const std::vector<float>& x, size_t from, size_t to)
    {
        double step = 0.0;
        for (size_t i = from + 1; i < to; ++i)
            step = std::max (step, std::abs (static_cast<double> (x[i]) - x[i - 1]));
        return step;
    };

    // 0.1 to 0.95 crosses from low pass to high pass, while 0.3 to 0.0 stays a low pass and only
    // moves its cutoff.
    for (auto [from, to] : { std::pair { 0.5f, 0.1f }, { 0.5f, 0.95f }, { 0.1f, 0.95f }, { 0.3f, 0.0f } })
    {
        s.tone = from;
        ReverbRig rig (s);
        // Rendering in two halves places the tone change at sample 22050, with half a second
        // before it for the output to settle.
        auto first = rig.render (Channels (1, std::vector<float> (input[0].begin(), input[0].begin() + 22050)));
        rig.set (ReverbParameter::tone, to);
        const auto second = rig.render (Channels (1, std::vector<float> (input[0].begin() + 22050, input[0].end())));
        first[0].insert (first[0].end(), second[0].begin(), second[0].end());
        const auto& y = first[0];

        // The sine's own step depends on how far each tone setting turns it down, so it is
        // measured over the last 0.1 s (4410 samples) before the change and the last 0.1 s of the
        // output. The larger one counts, because the fade starts or ends at that level.
        const double own = std::max (largestStep (y, 17640, 22050), largestStep (y, 39690, 44100));
        // The cross-fade itself adds its slope times the difference of the two outputs.
        EXPECT_LE (largestStep (y, 22050, 22050 + 2205), 1.1 * own) << from << " -> " << to;
    }
}
