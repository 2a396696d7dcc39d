#pragma once

#include <vector>

// "Pre-delay" for one channel of the wet path: a delay of 0 to maxSeconds in
// whole samples, in front of the tank.
//
// While a delay is set, every sample passes through a ring buffer, so a new
// delay can be read at once from the history; a change cross-fades from the
// old read position to the new one over changeFadeSeconds (a moving read head
// would sweep the pitch). A change that arrives during a cross-fade starts
// when it ends. At a delay of 0, steady, the samples pass untouched and the
// buffer is left alone (streaming through it would cost the convolution its
// cache): a delay set again then hears silence before the first sample after
// the change, and the history it records starts with a fade-in.
//
// prepare() allocates; everything else is for the audio thread and does not.
class PreDelayLine
{
public:
    static constexpr double maxSeconds = 0.25;

    // Sizes the buffer for maxSeconds at `rate` and calls of up to
    // maximumBlockSize samples, clears it and takes the delay at once.
    void prepare (int rate, int maximumBlockSize, double seconds);

    // The delay to move to (clamped to 0..maxSeconds); once per block.
    void setTarget (double seconds) noexcept;

    // count: at most the maximumBlockSize prepared for.
    void process (float* samples, int count) noexcept
    {
        if (delay == 0 && target == 0 && fadePosition == 0)
            stopRecording();
        else
            delayOrFade (samples, count);
    }

    // Moves the stream on by count samples of silence.
    void skip (int count) noexcept;

    // Fed zeros, the output would be zeros: the history the read positions
    // reach holds nothing else, and nothing is moving.
    bool isSilent() const noexcept;

    // The delay in samples now, and the one it is moving to.
    int getDelaySamples() const noexcept { return delay; }
    int getTargetSamples() const noexcept { return target; }

    std::size_t getMemoryBytes() const noexcept { return buffer.capacity() * sizeof (float); }

private:
    int samplesFor (double seconds) const noexcept;
    void delayOrFade (float* samples, int count) noexcept;
    void processSteady (float* samples, int count) noexcept;
    void processFading (float* samples, int count) noexcept;
    void write (const float* samples, int count) noexcept;
    void store (const float* samples, int count) noexcept;
    // The sample written `age` samples before the latest one (0 outside the history).
    float read (int age) const noexcept;
    // The history is all zeros (after silence), or unknown (after a delay of 0).
    void forgetHistory() noexcept;
    void stopRecording() noexcept;

    std::vector<float> buffer;
    int rate = 44100;
    int maximumBlock = 1;
    int size = 1;           // buffer.size(): the longest delay and one call
    int writeIndex = 0;     // where the next sample goes
    int recorded = 0;       // the latest samples written that are history (at most size); older ones count as zeros
    int zerosWritten = 0;   // the latest samples written that were zero
    int fadingIn = -1;      // samples into the fade-in of a history that started while sound played; -1: none
    int delay = 0, target = 0, next = 0; // read now, asked for, faded to
    double targetSeconds = 0.0;          // what target was set from
    int fadeSamples = 882, fadePosition = 0; // position 0: no fade running
};
