#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "engine/BuiltInResponse.h"
#include "engine/EngineResult.h"
#include "engine/ImpulsePreparation.h"
#include "engine/RateConverter.h"
#include "engine/StreamingConvolver.h"
#include "engine/UserImpulse.h"

namespace emberhollow
{
// The part of the wet path that one impulse response decides, for one or two
// channels at the set rate: down by the quality's factor f,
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

    // A response at a set rate with what holds its samples while this lives:
    // the user's file keeps its own conversion (UserImpulse::at); a built-in
    // response at a rate no stored set has is converted for this holder alone.
    struct HeldResponse
    {
        std::optional<BuiltInResponse> builtIn;
        StoredResponse response;
    };

    struct Settings
    {
        int setRate = 44100;       // 8000 to 48000 (see RateFactors.h)
        int quality = 2;           // 1..3
        int type = 1;              // 1..38, the built-in response when there is no file
        float length = 0.5f;       // 0.01..1
        int channels = 1;          // 1 or 2
        int maximumBlockSize = 0;  // most samples per process() call, at the set rate
        std::shared_ptr<const UserImpulse> file; // the user's response, used instead of type when set

        // Whether a stage can be built for these settings at all.
        bool isValid() const noexcept;

        // The response these settings convolve with, at their set rate
        // (converting it when it has to be: off the audio thread).
        HeldResponse response() const;
        // Its lengths (no samples, no conversion).
        StoredResponse lengths() const noexcept;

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

    // Where in the chain's set-rate input stream (InputHistory) a primed stage
    // stands: the position of the next sample it expects, in the history's
    // epoch. Position -1: the stage has heard nothing and starts wherever it is
    // installed.
    struct StreamPosition
    {
        long long position = -1;
        unsigned epoch = 0;
    };
    void setStreamPosition (StreamPosition p) noexcept { streamPosition = p; }
    StreamPosition getStreamPosition() const noexcept { return streamPosition; }

    // Set-rate samples of past input that decide the stage's output: its
    // response and the quality converters' ring-out.
    int getHistoryNeeded() const noexcept;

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
    StreamPosition streamPosition;
    int factor = 1;
    int impulseLength = 0;
    float burstLevel = 0.0f;
    bool channelsShareResponse = false;
    std::array<std::unique_ptr<Channel>, maxChannels> channels;
    std::array<std::vector<float>, maxChannels> lowRate; // one call's samples at the processing rate
};
} // namespace emberhollow
