#include "engine/StagePriming.h"

#include <algorithm>
#include <vector>

namespace emberhollow
{
namespace
{
// Catching up is a chase: each round runs what arrived during the round
// before. A few rounds bring the gap down to what one audio call writes.
constexpr int chaseRounds = 8;
// Where the history starts, so that the quality converters (by 1, 2 or 4) keep
// the decimation phase of a stage that ran from the stream's start.
constexpr long long phaseAlignment = 4;
} // namespace

void StagePriming::primeFromHistory (ConvolutionStage& stage, const InputHistory& history)
{
    const unsigned epoch = history.getEpoch();
    long long end = history.getWritten();
    const auto need = static_cast<long long> (std::min (stage.getHistoryNeeded(), InputHistory::historySamples));
    long long position = std::max (0LL, end - need);
    position -= position % phaseAlignment;

    const int channels = stage.getSettings().channels;
    const int block = std::max (1, stage.getSettings().maximumBlockSize);
    std::vector<float> buffers[ConvolutionStage::maxChannels];
    float* pointers[ConvolutionStage::maxChannels] {};
    for (int c = 0; c < channels; ++c)
    {
        buffers[c].resize (static_cast<size_t> (block));
        pointers[c] = buffers[c].data();
    }

    for (int round = 0; round < chaseRounds && position < end; ++round)
    {
        if (! feed (stage, history, epoch, position, end, pointers, channels, block))
            return;

        end = history.getWritten();
    }

    stage.setStreamPosition ({ position, epoch });
}

bool StagePriming::feed (ConvolutionStage& stage, const InputHistory& history, unsigned epoch, long long& position, long long end,
                         float* const* buffers, int channels, int bufferLength) noexcept
{
    while (position < end)
    {
        const auto n = static_cast<int> (std::min<long long> (bufferLength, end - position));

        for (int c = 0; c < channels; ++c)
            if (! history.read (c, position, n, buffers[c], epoch))
                return false;

        stage.process (buffers, channels, n);
        position += n;
    }

    return true;
}
} // namespace emberhollow
