#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "engine/RateFactors.h"
#include "engine/Reverb.h"
#include "engine/UserImpulse.h"

// A Reverb driven as the processor drives it, for the engine's own tests:
// a fixed response (a built-in type, or a response of the user's own), a host
// rate, and the stream cut into calls of the sizes given (in turn), each told
// what Block the caller's function returns for the call's first sample.
class ReverbHarness
{
public:
    using Signal = std::vector<float>;
    using Channels = std::vector<Signal>;
    // The Block for the call that starts at stream sample `start` and holds `count` samples.
    using BlockFor = std::function<emberhollow::Reverb::Block (long start, int count)>;

    ReverbHarness (double hostRate, int channels, emberhollow::Reverb::Response response, const emberhollow::Reverb::Block& start = {}, int maximumBlock = 512)
        : responseInUse (std::move (response)), reverb ([this] { return responseInUse; })
    {
        reverb.prepare (hostRate, maximumBlock, channels, channels, start);
    }

    // Every output channel of the input (one channel per input channel, in and out alike).
    Channels render (Channels input, const std::vector<int>& sizes, const BlockFor& blockFor)
    {
        const auto length = static_cast<long> (input[0].size());
        size_t call = 0;

        for (long start = 0; start < length;)
        {
            const int n = static_cast<int> (std::min<long> (sizes[call++ % sizes.size()], length - start));
            float* channels[emberhollow::Reverb::maxChannels] {};
            for (size_t c = 0; c < input.size(); ++c)
                channels[c] = input[c].data() + start;

            const auto ins = static_cast<int> (input.size());
            reverb.process (channels, ins, ins, n, blockFor (start, n));
            start += n;
        }

        return input;
    }

    // One channel in steady calls of one Block.
    Signal render (const Signal& input, const emberhollow::Reverb::Block& block, int size = 512)
    {
        return render (Channels { input }, { size }, [&] (long, int) { return block; })[0];
    }

    emberhollow::Reverb& engine() { return reverb; }

    // The response the next build reads; asks for it. Call it while no build
    // is under way (after an offline call, which waits for its build).
    void change (emberhollow::Reverb::Response response)
    {
        responseInUse = std::move (response);
        reverb.requestResponse();
    }

    // A response of one sample (at the set rate of a host rate): the wet
    // signal is the wet path's own, with no tank.
    static emberhollow::Reverb::Response oneSampleResponse (double hostRate)
    {
        const double rate = emberhollow::impulseSetRateFor (hostRate);
        static const float one = 1.0f;
        emberhollow::UserImpulse::Source source;
        source.channels[0] = &one;
        source.channelCount = 1;
        source.length = 1;
        source.rate = rate;
        source.fileSeconds = 1.0 / rate;
        emberhollow::Reverb::Response response;
        response.quality = 3;
        response.file = emberhollow::UserImpulse::make (source);
        return response;
    }

    static emberhollow::Reverb::Response builtIn (int type, int quality = 3, float length = 0.25f)
    {
        emberhollow::Reverb::Response response;
        response.type = type;
        response.quality = quality;
        response.length = length;
        return response;
    }

private:
    emberhollow::Reverb::Response responseInUse;
    emberhollow::Reverb reverb;
};
