#pragma once

#include <vector>

// "Pre-delay" for one channel of the wet path: a delay of 0 to maxSeconds in
// whole samples, in front of the tank.
//
// Every sample passes through a ring buffer, so a new delay can be read at
// once from the history; a change cross-fades from the old read position to
// the new one over changeFadeSeconds (a moving read head would sweep the
// pitch). A change that arrives during a cross-fade starts when it ends. At a
// delay of 0, steady, the output is the input itself.
//
// prepare() allocates; everything else is for the audio thread and does not.
class PreDelayLine
{
public:
    static constexpr double maxSeconds = 0.25;

    // Sizes the buffer for maxSeconds at `rate`, clears it and takes the delay at once.
    void prepare (int rate, double seconds);

    // The delay to move to (clamped to 0..maxSeconds); once per block.
    void setTarget (double seconds) noexcept;

    void process (float* samples, int count) noexcept;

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
    void write (float x) noexcept;
    float read (int samplesAgo) const noexcept;

    std::vector<float> buffer;
    int rate = 44100;
    int size = 1;           // buffer.size(): one more than the longest delay
    int writeIndex = 0;     // where the next sample goes
    int zerosWritten = 0;   // the latest samples written that were zero (at most size)
    int delay = 0, target = 0, next = 0; // read now, asked for, faded to
    int fadeSamples = 882, fadePosition = 0; // position 0: no fade running
};
