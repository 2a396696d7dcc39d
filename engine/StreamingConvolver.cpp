/*
 * Cuts each call into pieces, appends every piece to a sliding input history, and builds the
 * output in pieceOutput from that history. The direct head is convolved first, then the levels
 * contribute block by block, and only then is the result copied to the caller. Time is counted in
 * samples: position is the start of the current piece, and historyStart ties a time to a place in
 * the buffer. Preparation goes through release() and then start(), whose last act is reset().
 * zeroRun and silenceSpan let process() skip the work when nothing is held and nothing new
 * arrives.
 */
#include "engine/StreamingConvolver.h"

#include <cstring>
#include <new>
#include <utility>

#include "engine/VectorKernels.h"

namespace
{
// getLayout() returns a reference, so the case without a response needs an object that outlives
// the call.
const ConvolutionLayout emptyLayout {};
} // namespace

template <typename MakeResponse>
EngineResult StreamingConvolver::startCatchingAllocation (MakeResponse&& makeResponse)
{
    // makeResponse() is called inside the try, so that building the response and the allocations
    // in start() share one failure path. A throw can leave start() half done, with some levels and
    // buffers in place; release() then drops them all.
    try
    {
        start (makeResponse());
        return {};
    }
    catch (const std::bad_alloc&)
    {
        release();
        return EngineFailure::outOfMemory;
    }
}

EngineResult StreamingConvolver::prepare (const float* impulse, int impulseLength, int plannedCallSize)
{
    if (impulseLength < 0 || impulseLength > maximumImpulseLength)
    {
        release();
        return EngineFailure::badArgument;
    }
    const int lead = ConvolutionResponse::leadingZeros (impulse, impulseLength);
    return prepare (impulse, ConvolutionLayout::forResponse (impulseLength, plannedCallSize, lead), plannedCallSize);
}

EngineResult StreamingConvolver::prepare (const float* impulse, const ConvolutionLayout& layout, int plannedCallSize)
{
    release();
    const int impulseLength = layout.impulseLength;
    // The engine is already released here, so each rejection leaves it not ready. A null impulse
    // passes only with length 0.
    if (! layout.isValid() || impulseLength > maximumImpulseLength || plannedCallSize < 1 || (impulse == nullptr && impulseLength > 0))
        return EngineFailure::badArgument;

    return startCatchingAllocation ([&] { return std::make_shared<const ConvolutionResponse> (impulse, layout); });
}

EngineResult StreamingConvolver::prepareSharing (const StreamingConvolver& other, int plannedCallSize)
{
    if (plannedCallSize < 1)
    {
        if (&other != this)
            release();
        return EngineFailure::badArgument;
    }

    // This case must return before release(), which would clear the very ready flag tested below.
    // The stream runs on without a reset.
    if (&other == this)
        return ready ? EngineResult() : EngineFailure::notReady;

    // Holding a reference of its own keeps the response alive whatever happens to the other engine
    // later.
    auto shared = other.response;
    release();
    if (! other.ready)
        return EngineFailure::notReady;

    return startCatchingAllocation ([&] { return std::move (shared); });
}

void StreamingConvolver::start (std::shared_ptr<const ConvolutionResponse> responseToUse)
{
    response = std::move (responseToUse);
    const auto& layout = response->getLayout();

    hasImmediateLevel = ! layout.levels.empty() && layout.levels.front().offset == 0;
    // Ends up as the longest memory among the head and the levels. With a shorter span, process()
    // could start skipping calls while some level still had output to give.
    silenceSpan = layout.headLength;
    if (hasImmediateLevel)
    {
        immediateLevel.prepare (*response, 0);
        silenceSpan = std::max (silenceSpan, immediateLevel.getMemorySpan());
    }
    // An immediate level takes layout level 0, so levels[i] is then layout level i + 1; without
    // one the indices agree.
    const size_t firstPartitionLevel = hasImmediateLevel ? 1 : 0;
    levels.resize (layout.levels.size() - firstPartitionLevel);
    for (size_t i = 0; i < levels.size(); ++i)
    {
        levels[i].prepare (*response, i + firstPartitionLevel);
        levels[i].setEarly (earlyStages);
        silenceSpan = std::max (silenceSpan, levels[i].getMemorySpan());
    }
    smallestPartition = layout.smallestPartition();
    // A smallest partition of 64 gives pieces of 1024 samples, one of 2048 gives pieces of 2048.
    pieceSize = std::max (1024, smallestPartition);

    // The history holds what the head and the largest level's frames look back
    // on, plus room for at least a piece, so it moves back rarely.
    historyKept = std::max (layout.headLength, 2 * layout.largestPartition());
    history.allocate (static_cast<size_t> (historyKept + std::max (historyKept, pieceSize)));
    pieceOutput.allocate (static_cast<size_t> (pieceSize));

    // Must be set before reset(), which returns at once while the engine is not ready. An
    // allocation that throws above leaves it false.
    ready = true;
    reset();
}

void StreamingConvolver::release() noexcept
{
    ready = false;
    hasImmediateLevel = false;
    immediateLevel = ImmediateLevel();
    levels.clear();
    // clear() alone would keep the vector's capacity, which getMemoryBytes() counts.
    levels.shrink_to_fit();
    response.reset();
    history = AlignedFloats();
    pieceOutput = AlignedFloats();
    smallestPartition = 0;
    historyKept = 0;
    silenceSpan = 0;
}

void StreamingConvolver::reset() noexcept
{
    if (! ready)
        return;
    if (hasImmediateLevel)
        immediateLevel.reset();
    for (auto& level : levels)
        level.reset();
    history.clear();
    // Time 0 sits after historyKept zeros: the head and the first frames see
    // silence before the stream.
    historyStart = -historyKept;
    // With historyKept at 4096, index 4096 is time 0 and index 0 is time -4096.
    historyEnd = historyKept;
    position = 0;
    // Everything held has just been cleared, so the engine counts as silent at once.
    zeroRun = silenceSpan;
}

void StreamingConvolver::process (const float* input, float* output, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;
    if (! ready)
    {
        std::fill (output, output + numSamples, 0.0f);
        return;
    }

    // A call whose input ends in zeros enough to leave it silent still holds
    // that input: only a call of nothing but zeros may be skipped.
    const bool wasSilent = isSilent();
    // noteInput() stands first in the condition so that zeroRun is updated on every call, whether
    // or not the engine was silent.
    if (! noteInput (input, numSamples) && wasSilent)
    {
        // Nothing held and nothing new: the stream may as well not advance.
        std::fill (output, output + numSamples, 0.0f);
        return;
    }

    for (int done = 0; done < numSamples;)
    {
        const int piece = std::min (numSamples - done, pieceSize);
        processPiece (input + done, output + done, piece);
        done += piece;
    }
}

bool StreamingConvolver::noteInput (const float* input, int numSamples) noexcept
{
    // Scanning from the end stops at the last non-zero sample, so ordinary signal costs about one
    // comparison. A call of 256 samples with its last non-zero at index 215 sets zeroRun to 40. An
    // all-zero call adds its length, capped at silenceSpan: 4000 + 200 becomes 4096 when the span
    // is 4096.
    int last = numSamples - 1;
    while (last >= 0 && input[last] == 0.0f)
        --last;
    if (last < 0)
        zeroRun = std::min (zeroRun + numSamples, silenceSpan);
    else
        zeroRun = numSamples - 1 - last;
    return last >= 0;
}

void StreamingConvolver::processPiece (const float* input, float* output, int numSamples) noexcept
{
    // The order matters: room is made before the copy, the input is stored before the head and
    // levels read it, and position moves on last because both take it as the time of the piece's
    // first sample.
    makeRoomInHistory (numSamples);
    std::memcpy (history.data() + historyEnd, input, sizeof (float) * static_cast<size_t> (numSamples));
    historyEnd += numSamples;

    convolveHead (numSamples);
    advanceLevels (numSamples);
    position += numSamples;

    // Input and output may be the same array: the input is in the history now.
    std::memcpy (output, pieceOutput.data(), sizeof (float) * static_cast<size_t> (numSamples));
}

void StreamingConvolver::makeRoomInHistory (int numSamples) noexcept
{
    if (historyEnd + numSamples <= static_cast<int> (history.size()))
        return;
    // Keeps the newest historyKept samples and moves them to the front. With 2048 kept, a buffer
    // of 4096 and historyEnd at 4000, a piece of 200 does not fit: 1952 samples are dropped and
    // writing resumes at 2048. The piece then fits, as the buffer has at least pieceSize beyond
    // historyKept.
    const int dropped = historyEnd - historyKept;
    std::memmove (history.data(), history.data() + dropped, sizeof (float) * static_cast<size_t> (historyKept));
    historyStart += dropped;
    historyEnd = historyKept;
}

const float* StreamingConvolver::historyAt (int64_t time) const noexcept
{
    // The pointer holds only until makeRoomInHistory() next moves the samples.
    return history.data() + (time - historyStart);
}

void StreamingConvolver::convolveHead (int numSamples) noexcept
{
    // The first lead taps are skipped, and the input is read that many samples earlier to make up
    // for it. With 64 head taps and a lead of 10, 54 taps are applied from time position - 10.
    const int lead = response->getHeadLead();
    convolveDirect (response->getHeadTaps() + lead, response->getLayout().headLength - lead, historyAt (position) - lead,
                    pieceOutput.data(), numSamples);
}

void StreamingConvolver::advanceLevels (int numSamples) noexcept
{
    // Without levels there are no blocks to follow, and the divisions below would be by zero.
    if (smallestPartition == 0)
        return;

    // Segments end where the smallest level's blocks end (every level's block
    // size is a multiple of it), so blocks are taken right where they end.
    // Before a segment's output is read, each level runs the stages due by the
    // segment's end (a block's output is due when its last stage is).
    const int64_t end = position + numSamples;
    for (int64_t time = position; time < end;)
    {
        // With a smallest partition of 64, a piece of 200 samples at time 100 is cut into 100-128,
        // 128-192, 192-256 and 256-300.
        const int64_t segmentEnd = std::min (end, (time / smallestPartition + 1) * smallestPartition);
        const auto segmentLength = static_cast<int> (segmentEnd - time);
        float* y = pieceOutput.data() + (time - position);
        if (hasImmediateLevel)
        {
            // The immediate level is given the previous block followed by the current one, and the
            // range within the current block to output. At time 100 with blocks of 64, the window
            // starts at time 0 and the range is 36 to 64.
            const int64_t blockStart = time / smallestPartition * smallestPartition;
            immediateLevel.process (historyAt (blockStart - smallestPartition), static_cast<int> (time - blockStart),
                                    static_cast<int> (segmentEnd - blockStart), y);
        }
        for (auto& level : levels)
        {
            level.runDueStages (segmentEnd);
            level.addOutput (y, time, segmentLength);
        }

        time = segmentEnd;
        for (auto& level : levels)
        {
            const int p = level.getPartitionSize();
            // With partitions of 64 and 256, time 128 completes a block of the first only, time
            // 256 one of both. The frame is the finished block and the one before it, hence 2 * p
            // samples; historyKept covers this for the largest partition.
            if (time % p == 0)
                level.completeBlock (historyAt (time - 2 * p), time);
            level.runDueStages (time);
        }
    }
}

std::size_t StreamingConvolver::getMemoryBytes() const noexcept
{
    std::size_t bytes = history.bytes() + pieceOutput.bytes() + levels.capacity() * sizeof (PartitionLevel) + getResponseBytes();
    if (hasImmediateLevel)
        bytes += immediateLevel.getMemoryBytes();
    for (const auto& level : levels)
        bytes += level.getMemoryBytes();
    return bytes;
}

std::size_t StreamingConvolver::getResponseBytes() const noexcept
{
    return response != nullptr ? response->getMemoryBytes() : 0;
}

const ConvolutionLayout& StreamingConvolver::getLayout() const noexcept
{
    return response != nullptr ? response->getLayout() : emptyLayout;
}

void StreamingConvolver::setEarlyStages (bool early) noexcept
{
    // Stored as well as applied, because start() sets up new levels and hands them this value.
    earlyStages = early;
    for (auto& level : levels)
        level.setEarly (early);
}
