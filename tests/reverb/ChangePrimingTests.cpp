#include "ReverbRig.h"

#include <cmath>
#include <functional>

#include "testsupport/ResponseFiles.h"
#include "analysis/TestSignals.h"

// A change of response is heard as if the new one had been running all
// along: the new stage is primed with the input heard so far, so from the
// fade's end on the output is that of a reverb that had the new setting from
// the start.
namespace
{
using testsignals::largestDifference;
using testsignals::peak;
using testsignals::rms;

constexpr double rate = 44100.0;
constexpr int changeAt = 2 * 44100;      // two seconds of noise first, longer than the responses reach back
constexpr int total = changeAt + 22050;  // and half a second after the change
constexpr int fadeSamples = 882;      // 20 ms

// Each setting a rig can be given, before or after the change.
using Setting = std::function<void (ReverbRig&)>;

Setting type (int number) { return [number] (ReverbRig& r) { r.set (ReverbParameter::type, static_cast<float> (number)); }; }
Setting length (float value) { return [value] (ReverbRig& r) { r.set (ReverbParameter::length, value); }; }
Setting quality (int value) { return [value] (ReverbRig& r) { r.set (ReverbParameter::quality, static_cast<float> (value)); }; }

struct Change
{
    const char* what;
    Setting from, to;
};

// The output of a rig that starts at `from` and switches to `to` at changeAt,
// rendered in blocks cycling through `blocks`.
Channels renderChange (const RigSetup& setup, const Change& change, const Channels& input, const std::vector<int>& blocks)
{
    ReverbRig rig (setup);
    change.from (rig);
    rig.render (Channels (input.size(), std::vector<float> (0)));
    Channels head, tail;
    for (const auto& channel : input)
    {
        head.emplace_back (channel.begin(), channel.begin() + changeAt);
        tail.emplace_back (channel.begin() + changeAt, channel.end());
    }

    auto out = rig.render (head, blocks);
    change.to (rig);
    const auto after = rig.render (tail, blocks);
    for (size_t c = 0; c < out.size(); ++c)
        out[c].insert (out[c].end(), after[c].begin(), after[c].end());
    return out;
}

Channels renderSteady (const RigSetup& setup, const Setting& setting, const Channels& input)
{
    ReverbRig rig (setup);
    setting (rig);
    rig.render (Channels (input.size(), std::vector<float> (0)));
    return rig.render (input);
}

// The largest gap, in dB, between the 10 ms RMS envelopes of two outputs from
// `from` on.
double largestEnvelopeGapDb (const std::vector<float>& a, const std::vector<float>& b, size_t from)
{
    constexpr size_t window = 441;
    double worst = 0.0;
    for (size_t start = from; start + window <= a.size(); start += window)
        worst = std::max (worst, std::abs (20.0 * std::log10 (rms (a, start, start + window) / rms (b, start, start + window))));
    return worst;
}
} // namespace

// Type, length and quality changes between kinds of response (spring to tape
// echo and back, short to long, full to quarter rate) and to and from the
// user's file, wet only: from 20 ms after the change the envelope stays
// within 1.5 dB of the new setting's own render, and the output is that
// render's but for float rounding and the converters' start. Offline, the
// same stream cut into other blocks gives the same output.
TEST (ChangePriming, TheNewResponseTakesOverWithTheTailItWouldHaveHad)
{
    responsefiles::ScratchFolder scratch;
    const auto file = responsefiles::write (scratch / "mine.wav", responsefiles::decayingNoise (2, 96000, 48000.0, 1.2, 5), 48000.0, 24);
    const Setting useFile = [file] (ReverbRig& r)
    {
        r.processor().loadImpulseFile (file);
        r.processor().waitForImpulseFile();
    };

    const Change changes[] = {
        { "spring to tape echo (first echo at 153 ms)", type (7), type (20) },
        { "tape echo to spring", type (20), type (1) },
        { "spring to spring", type (1), type (16) },
        { "length 0.1 to 0.4", length (0.1f), length (0.4f) },
        { "quality High to Low", quality (3), quality (1) },
        { "quality Low to Mid", quality (1), quality (2) },
        { "type to the user's file", type (7), useFile },
        { "the user's file to a type", useFile, type (16) },
    };

    RigSetup setup;
    setup.rate = rate;
    setup.ins = setup.outs = 2;
    setup.type = 7;
    setup.length = 0.25f; // 1 s
    setup.quality = 3;
    setup.mix = 1.0f;
    const auto input = noiseInput (2, total, 21);

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        const auto changed = renderChange (setup, change, input, { 512 });
        const auto reference = renderSteady (setup, [&] (ReverbRig& r) { change.from (r); change.to (r); }, input);

        for (size_t c = 0; c < 2; ++c)
        {
            const double gap = largestEnvelopeGapDb (changed[c], reference[c], changeAt + fadeSamples);
            EXPECT_LT (gap, 1.5) << "channel " << c;

            const auto after = [] (const std::vector<float>& x) { return std::vector<float> (x.begin() + changeAt + 2 * fadeSamples, x.end()); };
            const double differenceDb = 20.0 * std::log10 (largestDifference (after (changed[c]), after (reference[c])) / peak (after (reference[c])));
            EXPECT_LT (differenceDb, -100.0) << "channel " << c << ", from 40 ms after the change";
            std::printf ("  %-45s channel %zu: envelope within %.3f dB, difference %.1f dB of the peak\n", change.what, c, gap, differenceDb);
        }

        const auto varied = renderChange (setup, change, input, { 1, 64, 17, 300, 0, 512, 100 });
        for (size_t c = 0; c < 2; ++c)
            EXPECT_LE (largestDifference (changed[c], varied[c]), 1e-6 * peak (changed[c])) << "another cut of the same stream, channel " << c;
    }
}
