#pragma once

#include "engine/BlockView.h"
#include "engine/IirCascade.h"

// Integer-factor rate change of one channel: down by D (low-pass, then keep the
// first sample of every group of D) or up by D (repeat every sample D times,
// then low-pass). The filter always runs at the higher rate and carries its
// state from block to block; the output lives in the converter's own buffer.
class RateConverter
{
public:
    static constexpr int bufferSize = 8192;
    enum Direction { up = 0, down = 1 };

    // Stores direction and factor; for a factor of 2 or 4 also selects that
    // factor's filter and clears its state. The buffer is left as it is.
    void init (int newDirection, int newFactor) noexcept;

    // Converts the view's samples and redirects the view to the output:
    // {buffer, n / D or n * D, rate / D or rate * D}. Down conversion filters the
    // caller's samples in place before picking every D-th one; when n is not a
    // multiple of D the last n mod D samples only advance the filter.
    //
    // Capacity: the output never exceeds bufferSize samples. A longer request is
    // clamped: down conversion uses only the first bufferSize * D input samples,
    // up conversion only the first bufferSize / D; callers keep blocks within
    // these limits. A negative count counts as 0. A converter whose factor is not
    // 2 or 4 copies the samples unchanged (count and rate kept).
    void process (BlockView& view) noexcept;

    int getFactor() const noexcept { return factor; }
    int getDirection() const noexcept { return direction; }
    const float* getOutputData() const noexcept { return outputData; }
    int getOutputCount() const noexcept { return outputCount; }
    int getOutputRate() const noexcept { return outputRate; }

private:
    int factor = 0;
    int direction = down;
    float* outputData = buffer;
    int outputCount = 0;
    int outputRate = 0;
    float buffer[bufferSize] {};
    IirCascade filter;
};
