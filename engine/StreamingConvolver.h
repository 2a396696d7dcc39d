#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/AlignedFloats.h"
#include "engine/ConvolutionResponse.h"
#include "engine/EngineResult.h"
#include "engine/ImmediateLevel.h"
#include "engine/PartitionLevel.h"

// Zero-delay convolution of one channel with a fixed response, for calls of
// any size: output sample n = sum_k h[k] x[n - k], starting in the same call as
// the input. Any sequence of call sizes gives the same output to within float
// rounding (about 1e-7 of the peak).
//
// The response is cut by a ConvolutionLayout chosen for the expected call
// size. Its start is either convolved directly, sample by sample, followed by
// a level of partitions computed where each of its blocks ends, or (for calls
// of tens of samples and more) by one level computed at the end of every call
// (ImmediateLevel). The rest goes to levels of larger partitions, each with one
// forward and one inverse real transform per block of its size and its work
// spread over the calls of its block period (PartitionLevel).
//
// Threads: prepare() and prepareSharing() allocate and plan transforms under a
// process-wide lock; call them while no other thread uses this object. reset(),
// process(), isSilent() and the getters never allocate, lock or wait (the
// audio thread's calls). Distinct objects may run on distinct threads, also
// when they share a response.
class StreamingConvolver
{
public:
    // Longest response accepted: about 21.8 s at 48 kHz.
    static constexpr int maximumImpulseLength = 1 << 20;

    StreamingConvolver() = default;
    StreamingConvolver (const StreamingConvolver&) = delete;
    StreamingConvolver& operator= (const StreamingConvolver&) = delete;

    // Plans the partitioning for this response, allocates every buffer and
    // transforms the response; the impulse is read only during the call. The
    // stream starts afresh (silent). Succeeds exactly when isReady() is true
    // afterwards. Not ready (and holding nothing) after
    //   badArgument: a null impulse with a length above 0, a length below 0 or
    //                above maximumImpulseLength, plannedCallSize < 1;
    //   outOfMemory: an allocation failed.
    // Length 0 is valid: the engine is ready and outputs silence.
    // plannedCallSize: the call size to plan for (calls are expected to be
    // about this long, up to 1024 samples). Calls of any size work whatever it
    // is; calls much shorter than it cost more per sample. Memory depends on it
    // only through the layout chosen.
    EngineResult prepare (const float* impulse, int impulseLength, int plannedCallSize);

    // The same with a layout of the caller's choice (layout.impulseLength
    // taps; see ConvolutionLayout::build), for comparing layouts. A layout
    // that is not valid (ConvolutionLayout::isValid) is a badArgument.
    EngineResult prepare (const float* impulse, const ConvolutionLayout& layout, int plannedCallSize);

    // Prepares with the response `other` was prepared with, sharing its
    // partition spectra, transform plans and layout (one copy for two channels
    // of a stereo pair). Fails with notReady when `other` is not ready, with
    // badArgument when plannedCallSize < 1; this one is then left not ready.
    // `other` may be re-prepared or destroyed afterwards.
    EngineResult prepareSharing (const StreamingConvolver& other, int plannedCallSize);

    // Clears the streaming state (input history, pending output): the tail
    // stops. Real-time safe (clears memory of about getMemoryBytes()).
    void reset() noexcept;

    // Any numSamples >= 0; input may equal output (in place), otherwise the
    // two must not overlap. Not ready: writes zeros. Silent (see isSilent) with
    // an input of zeros: writes zeros and does nothing else.
    void process (const float* input, float* output, int numSamples) noexcept;

    // Runs the larger levels' work half a stage earlier than usual: the
    // engines of a stereo pair, one set this way, then never compute the
    // transforms of a level in the same call, which halves the longest calls.
    // The output is the same. Any time; kept when prepared again.
    void setEarlyStages (bool early) noexcept;

    bool isReady() const noexcept { return ready; }

    // True when everything the engine holds is zero: it would output only
    // zeros until non-zero input arrives, and the caller may skip calls while
    // its input stays zero (the engine then resumes as if those calls had been
    // made). O(1). Always true when not ready.
    bool isSilent() const noexcept { return ! ready || zeroRun >= silenceSpan; }

    int getImpulseLength() const noexcept { return ready ? response->getLayout().impulseLength : 0; }

    // Heap bytes this channel holds: its streaming state plus the response
    // (counted in full also when shared).
    std::size_t getMemoryBytes() const noexcept;
    // The part of getMemoryBytes() that is the (possibly shared) response.
    std::size_t getResponseBytes() const noexcept;

    // The layout in use (empty when not ready).
    const ConvolutionLayout& getLayout() const noexcept;

private:
    template <typename MakeResponse>
    EngineResult startCatchingAllocation (MakeResponse&& makeResponse);
    void start (std::shared_ptr<const ConvolutionResponse> responseToUse);
    void release() noexcept;
    void processPiece (const float* input, float* output, int numSamples) noexcept;
    void convolveHead (int numSamples) noexcept;
    void advanceLevels (int numSamples) noexcept;
    void makeRoomInHistory (int numSamples) noexcept;
    const float* historyAt (int64_t time) const noexcept;
    // Counts the zeros the input ends with; whether it holds anything else.
    bool noteInput (const float* input, int numSamples) noexcept;

    bool ready = false;
    std::shared_ptr<const ConvolutionResponse> response;
    bool hasImmediateLevel = false;  // the first level starts at tap 0 (no direct head)
    ImmediateLevel immediateLevel;
    std::vector<PartitionLevel> levels;
    int smallestPartition = 0;
    int pieceSize = 0;               // samples a piece holds at most: longer calls are cut

    AlignedFloats history;      // input by time: history[i] is time historyStart + i
    int64_t historyStart = 0;
    int historyEnd = 0;         // index after the newest sample
    int historyKept = 0;        // samples kept when the history moves back to its start
    AlignedFloats pieceOutput;

    int64_t position = 0;       // time of the next input sample
    int64_t zeroRun = 0;        // zeros since the last non-zero input
    int64_t silenceSpan = 0;    // zeros after which nothing of an input remains
    bool earlyStages = false;
};
