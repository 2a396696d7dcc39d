#pragma once

#include <array>
#include <memory>
#include <vector>

#include "engine/EngineResult.h"
#include "engine/ImpulsePreparation.h"
#include "engine/RateConverter.h"
#include "engine/StreamingConvolver.h"
#include "engine/UserImpulse.h"

// The part of the wet path that one impulse response decides, for one or two
// channels at the impulse-response set's rate: down by the quality's factor f,
// convolve, up by f.
//
// Built whole on a worker thread from a Settings value by build() (this
// allocates every buffer and plans the engines), then handed to the audio
// thread, which only calls process(). A new response means a new stage; the old
// one is faded out by the chain and freed off the audio thread. A stage keeps
// the user's response it was built from (Settings::file) until it is freed.
class ConvolutionStage
{
public:
    static constexpr int maxChannels = 2;

    struct Settings
    {
        int setRate = 44100;       // 44100 or 48000
        int quality = 2;           // 1..3
        int type = 1;              // 1..38, the built-in response when there is no file
        float length = 0.5f;       // 0.01..1
        int channels = 1;          // 1 or 2
        int maximumBlockSize = 0;  // most samples per process() call, at the set rate
        std::shared_ptr<const UserImpulse> file; // the user's response, used instead of type when set

        // Whether a stage can be built for these settings at all.
        bool isValid() const noexcept;

        // The response these settings convolve with, at their set rate (the
        // user's is converted to it on the first call: see UserImpulse::at).
        StoredResponse response() const noexcept;
        // The lengths response() would give, known without converting or
        // waiting (UserImpulse::lengthsAt): what "length" keeps of it.
        StoredResponse responseLengths() const noexcept;

        bool operator== (const Settings& other) const noexcept;
        bool operator!= (const Settings& other) const noexcept { return ! (*this == other); }
    };

    struct BuildResult
    {
        std::unique_ptr<ConvolutionStage> stage; // null when the build failed
        EngineResult result;
    };

    // A stage for these settings, or why there is none: badArgument for
    // settings that are not valid, outOfMemory when an allocation failed.
    // requestNumber: which request to the loader the stage answers (0 for none).
    // Any thread; allocates.
    static BuildResult build (const Settings& settings, unsigned requestNumber = 0) noexcept;

    // In place: count samples (at most maximumBlockSize) of each of the first
    // numChannels channels at the set rate become the convolved signal at the
    // same rate. Two channels are converted side by side. A channel the stage
    // was not built for, or an engine that could not be planned, gives silence.
    void process (float* const* samples, int numChannels, int count) noexcept;

    // Advances the converters' phases by count set-rate samples while everything
    // is silent (see isSilent), so a stream stays aligned as if zeros had passed.
    void skip (int count) noexcept;

    // Nothing held anywhere but zeros: fed zeros, the stage would output zeros.
    bool isSilent() const noexcept;

    const Settings& getSettings() const noexcept { return settings; }
    unsigned getRequestNumber() const noexcept { return requestNumber; }
    int getImpulseLength() const noexcept { return impulseLength; }
    // RMS of the response over its loudest stretch of burstSeconds, as a
    // response at the set rate: how loud a short burst comes out of it.
    float getBurstLevel() const noexcept { return burstLevel; }
    static constexpr double burstSeconds = 0.02;
    std::size_t getMemoryBytes() const noexcept;

    // Seconds from an input sample to the end of its response, filters
    // included, for a stage of these settings (without building it).
    static double responseSecondsFor (const Settings& settings) noexcept;

private:
    ConvolutionStage (const Settings& settings, unsigned requestNumber);
    EngineResult plan();

    struct Channel
    {
        RateConverter down, up;
        StreamingConvolver convolver;
    };

    Settings settings;
    unsigned requestNumber = 0;
    int factor = 1;
    int impulseLength = 0;
    float burstLevel = 0.0f;
    bool channelsShareResponse = false;
    std::array<std::unique_ptr<Channel>, maxChannels> channels;
    std::array<std::vector<float>, maxChannels> lowRate; // one call's samples at the processing rate
};
