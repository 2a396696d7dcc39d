#pragma once

#include "engine/ConvolutionStage.h"
#include "engine/InputHistory.h"

namespace emberhollow
{
// Brings a newly built stage to the state it would have had if it had been
// running all along: runs it over the recent input the chain kept (as much as
// its response and filters reach back), output discarded, then over what
// arrived meanwhile, until it has nearly caught up with the stream, and marks
// where it stands (ConvolutionStage::setStreamPosition). The chain feeds it
// the last few samples before it takes over.
//
// A convolution's state is nothing but its input history, so the stage's
// output from then on is that of one that heard the whole stream, but for
// float rounding and the quality converters' start (the history begins at a
// multiple of 4, so their decimation phase is that of the stream).
//
// primeFromHistory() is for the worker thread only: it allocates its scratch,
// and reads the history lock-free. A history that was reset, or written over
// faster than it could be read, leaves the stage unprimed (it then starts from
// silence, as an unprimed one does).
struct StagePriming
{
    static void primeFromHistory (ConvolutionStage& stage, const InputHistory& history);

    // Runs the stage over `channels` channels of the history from `position`
    // up to `end`, output discarded, at most bufferLength samples at a time
    // through `buffers`, and moves position on. False, with position where it
    // stopped, when the history no longer holds those samples or was reset
    // since `epoch`. Any thread (the chain catches stages up with it on the
    // audio thread): no allocation, no lock.
    static bool feed (ConvolutionStage& stage, const InputHistory& history, unsigned epoch, long long& position, long long end,
                      float* const* buffers, int channels, int bufferLength) noexcept;
};
} // namespace emberhollow
