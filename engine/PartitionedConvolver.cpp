/*
 * Streams one channel through FFT convolution by overlap-add. init checks its arguments, lets a
 * cost search choose the transform size, stores the spectra of the impulse response's partitions
 * and raises ready last; until then process leaves the samples untouched. process adds partition
 * products to the accumulator, whose front is the next output, and shifts it down after each
 * frame. With several blocks per frame, the call that completes a frame must accumulate with the
 * old input spectrum before loading the new one.
 */
#include "engine/PartitionedConvolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Fft.h"

// 131,072 points is admissible too. Its weight continues the table with the
// measured growth of this FFT (about 2.1 times the time of 65,536 points), so
// it wins only where it saves enough partitions, not whenever it fits.
const float PartitionedConvolver::fftCostWeights[numFftSizes] = {
    0.0f, 1.0f, 1.0f, 2.0f, 3.0f, 8.0f, 15.0f, 35.0f, 69.0f,
    181.0f, 330.0f, 743.0f, 1519.0f, 3509.0f, 7121.0f, 15000.0f, 40000.0f, 85000.0f,
};

PartitionedConvolver::~PartitionedConvolver()
{
    reset();
}

// Only the accumulator is wiped; the gather, frame and spectrum buffers keep old samples. Dropping
// ready keeps those out of the output, because only an init that clears them can raise it again.
void PartitionedConvolver::reset() noexcept
{
    std::fill (accumulator, accumulator + accumulatorCapacity, 0.0f);
    ready = 0;
}

void PartitionedConvolver::init (const float* newImpulse, int newImpulseLength, int newBlockSize, int newBlocksPerFrame) noexcept
{
    ready = 0;
    numPartitions = 0;
    partitionLength = 0;
    partitionsPerCall = 0;

    // Dividing the limit avoids overflow in blockSize * blocksPerFrame: with 128 blocks per frame
    // a block may hold at most 8192 samples.
    if (newImpulseLength < 0 || newImpulse == nullptr || newBlockSize < 1
        || newBlocksPerFrame < 1 || newBlocksPerFrame > maxBlocksPerFrame
        || newBlockSize > maxFrameSize / newBlocksPerFrame)
        return;

    impulse = newImpulse;
    impulseLength = newImpulseLength;
    blockSize = newBlockSize;
    blocksPerFrame = newBlocksPerFrame;
    frameSize = blockSize * blocksPerFrame;
    outputBlockIndex = 0;
    inputBlockIndex = 0;
    std::fill (gatherBuffer, gatherBuffer + frameSize, 0.0f);
    std::fill (frameBuffer, frameBuffer + frameSize, 0.0f);
    std::fill (outputFrame, outputFrame + frameSize, 0.0f);

    if (! selectFftSize())
        return;

    // The chosen size guarantees K >= blocksPerFrame, so partitionsPerCall is at least 1. For L =
    // 1000 and P = 193, K is 6 and the last partition holds 35 samples.
    numPartitions = impulseLength / partitionLength + 1;
    partitionsPerCall = numPartitions / blocksPerFrame;
    inverseFftSize = 1.0f / static_cast<float> (fftSize);

    transformPartitions();

    // With several blocks per frame the first calls multiply by this spectrum before a frame has
    // been loaded, so it has to be zero.
    std::fill (inputSpectrum, inputSpectrum + 2 * fftSize, 0.0f);
    std::fill (accumulator, accumulator + impulseLength + 2 * fftSize, 0.0f);
    ready = 1;
}

// Picks the N that minimises weight(N) * ceil(L / P). A candidate must leave a
// partition length 1 < P < L, give at least m partitions and fit the stores:
// K * N complex values of partition spectra and L + 2N accumulator values.
bool PartitionedConvolver::selectFftSize() noexcept
{
    const int length = impulseLength;
    float best = 7583333376.0f;
    int chosenP = 1;
    fftSize = frameSize;

    for (int log2N = 1; log2N < numFftSizes; ++log2N)
    {
        const int n = 1 << log2N;
        // B samples convolved with P samples give B + P - 1 = N samples, so the circular product
        // never wraps.
        const int p = n - frameSize + 1;

        if (p <= 0 || p >= length)
            continue;

        const int64_t partitions = length / p + int64_t { 1 };
        if (partitions / blocksPerFrame < 1
            || partitions * n > spectraCapacity
            || length + int64_t { 2 } * n > accumulatorCapacity)
            continue;

        const double parts = std::ceil (static_cast<double> (static_cast<float> (length) / static_cast<float> (p)));
        const double cost = static_cast<double> (fftCostWeights[log2N]) * parts;

        // Strictly less, so a tie keeps the smaller N. For B = 64 and L = 1000, N = 128 costs 35 *
        // 16 = 560, N = 256 costs 69 * 6 = 414 and N = 512 costs 181 * 3 = 543, so 256 wins with P
        // = 193.
        if (cost < static_cast<double> (best))
        {
            best = fftCostWeights[log2N] * static_cast<float> (parts);
            fftSize = n;
            chosenP = p;
        }
    }

    partitionLength = chosenP;
    return chosenP != 1;
}

void PartitionedConvolver::transformPartitions() noexcept
{
    const int n = fftSize;
    std::fill (workSpectrum, workSpectrum + 2 * n, 0.0f);

    for (int k = 0; k < numPartitions; ++k)
    {
        const int start = k * partitionLength;
        const int count = std::min (partitionLength, impulseLength - start);

        for (int j = 0; j < count; ++j)
        {
            workSpectrum[2 * j] = impulse[start + j];
            workSpectrum[2 * j + 1] = 0.0f;
        }
        std::fill (workSpectrum + 2 * count, workSpectrum + 2 * n, 0.0f);

        if (k == 0)
        {
            std::fill (fftIndexTable, fftIndexTable + 2 * n, 0);
            std::fill (fftTwiddleTable, fftTwiddleTable + 2 * n, 0.0f);
            fftMakeTables (n / 2, fftIndexTable, fftTwiddleTable);
        }

        if (2 * n > 4)
            fftForward (2 * n, workSpectrum, fftIndexTable, fftTwiddleTable);
        else if (2 * n == 4)
            fftForwardStages (2 * n, workSpectrum, fftTwiddleTable);

        std::copy (workSpectrum, workSpectrum + 2 * n, partitionSpectra + 2 * k * n);
    }
}

void PartitionedConvolver::loadInputSpectrum (const float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        inputSpectrum[2 * i] = samples[i];
        inputSpectrum[2 * i + 1] = 0.0f;
    }
    std::fill (inputSpectrum + 2 * count, inputSpectrum + 2 * fftSize, 0.0f);
    fftForward (2 * fftSize, inputSpectrum, fftIndexTable, fftTwiddleTable);
}

// Partitions [first, end): multiply by the current input spectrum, transform
// back and add into the accumulator at k * P.
void PartitionedConvolver::accumulatePartitions (int first, int end) noexcept
{
    const int n = fftSize;

    for (int k = first; k < end; ++k)
    {
        const float* h = partitionSpectra + 2 * k * n;

        for (int j = 0; j < n; ++j)
        {
            const float xr = inputSpectrum[2 * j], xi = inputSpectrum[2 * j + 1];
            const float hr = h[2 * j], hi = h[2 * j + 1];
            productSpectrum[2 * j] = xr * hr - xi * hi;
            productSpectrum[2 * j + 1] = xi * hr + xr * hi;
        }

        fftBackward (2 * n, productSpectrum, fftIndexTable, fftTwiddleTable);

        // Results start P apart but are N long, so neighbours overlap by B - 1 samples and must be
        // added, not stored.
        float* out = accumulator + k * partitionLength;
        for (int j = 0; j < n; ++j)
            out[j] += productSpectrum[2 * j] * inverseFftSize;
    }
}

// Drops the first `amount` values: index 0 becomes the next sample to output.
void PartitionedConvolver::shiftAccumulator (int amount) noexcept
{
    // The signal ends at L + B - 1, so once a frame of B samples is dropped only rounding residue
    // lies beyond L, and moving L values is enough. The ranges can overlap, hence memmove.
    std::memmove (accumulator, accumulator + amount, sizeof (float) * static_cast<size_t> (impulseLength));
    std::fill (accumulator + impulseLength, accumulator + impulseLength + 2 * fftSize, 0.0f);
}

void PartitionedConvolver::flushAccumulator (int begin, int end) noexcept
{
    if (flushWholeAccumulator)
    {
        begin = 0;
        end = accumulatorCapacity;
    }

    // Adding 1 rounds away whatever is too small next to it: 1e-9 becomes exactly 0, so decaying
    // tails do not linger as slow denormals. A compiler allowed to reorder float arithmetic could
    // cancel the pair.
    for (int i = begin; i < end; ++i)
        accumulator[i] = (accumulator[i] + 1.0f) - 1.0f;
}

void PartitionedConvolver::process (BlockView view) noexcept
{
    if (ready == 0)
        return;

    float* samples = view.data;
    const int b = blockSize;
    const int m = blocksPerFrame;

    if (m == 1)
    {
        inputBlockIndex = 0;
        loadInputSpectrum (samples, b);
        accumulatePartitions (0, numPartitions);
        std::copy (accumulator, accumulator + b, samples);
        shiftAccumulator (b);
        // Every partition was added; after the shift the changed values lie below L.
        flushAccumulator (0, impulseLength);
        return;
    }

    std::copy (samples, samples + b, gatherBuffer + inputBlockIndex * b);
    ++inputBlockIndex;

    const bool completesFrame = inputBlockIndex == m;
    if (completesFrame)
        inputBlockIndex = 0;

    // The last phase still uses the previous frame's spectrum, like the other
    // phases of its cycle, so that every partition lands at k * P.
    const int phase = (inputBlockIndex > 0 ? inputBlockIndex : m) - 1;
    // The last phase takes the remainder: K = 6 with 4 blocks per frame gives phases 0 to 2 one
    // partition each and phase 3 partitions 3 to 5.
    const int first = phase * partitionsPerCall;
    const int end = phase < m - 1 ? first + partitionsPerCall : numPartitions;
    accumulatePartitions (first, end);

    int touchedBegin = first * partitionLength;
    int touchedEnd = (end - 1) * partitionLength + fftSize;

    // The previous frame's last partitions are in by now, so the first B accumulator values are
    // final. frameBuffer serves twice: for the input until it is transformed, then for the output.
    if (completesFrame)
    {
        std::copy (gatherBuffer, gatherBuffer + frameSize, frameBuffer);
        loadInputSpectrum (frameBuffer, frameSize);

        std::copy (accumulator, accumulator + frameSize, frameBuffer);
        shiftAccumulator (frameSize);
        std::copy (frameBuffer, frameBuffer + frameSize, outputFrame);
        outputBlockIndex = 0;

        touchedBegin = std::max (touchedBegin - frameSize, 0);
        touchedEnd = std::min (touchedEnd - frameSize, impulseLength);
    }

    flushAccumulator (touchedBegin, touchedEnd);

    // With 2 blocks per frame, the block from call 1 enters the spectrum in call 2, is multiplied
    // in calls 3 and 4 and comes out in call 4, three blocks late.
    std::copy (outputFrame + outputBlockIndex * b, outputFrame + (outputBlockIndex + 1) * b, samples);
    ++outputBlockIndex;
}
