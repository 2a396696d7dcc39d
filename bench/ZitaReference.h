#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <zita-convolver.h>

// zita-convolver's non-uniform engine (Debian's libzita-convolver) on one
// channel, the baseline the benchmarks measure the project's engine against:
// partitions from the block size up to its largest, the larger ones computed
// by its helper threads, run synchronously (each call waits for the levels it
// needs), as for offline rendering. Blocks are of one fixed size.
class ZitaReference
{
public:
    ZitaReference (const std::vector<float>& h, int blockSize) : b (blockSize)
    {
        const auto minPart = static_cast<uint32_t> (std::max (b, static_cast<int> (Convproc::MINPART)));
        convproc.set_options (Convproc::OPT_VECTOR_MODE);
        ok = convproc.configure (1, 1, static_cast<uint32_t> (h.size()), static_cast<uint32_t> (b), minPart, Convproc::MAXPART, 1.0f) == 0
             && convproc.impdata_create (0, 0, 1, const_cast<float*> (h.data()), 0, static_cast<int32_t> (h.size())) == 0
             && convproc.start_process (0, SCHED_OTHER) == 0;
        description = "parts " + std::to_string (minPart) + ".." + std::to_string (Convproc::MAXPART);
        // Let the helper threads reach their wait points: a cycle triggered
        // before that loses the levels' first contribution.
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    ~ZitaReference()
    {
        convproc.stop_process();
        while (! convproc.check_stop())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        convproc.cleanup();
    }

    ZitaReference (const ZitaReference&) = delete;
    ZitaReference& operator= (const ZitaReference&) = delete;

    // One block of blockSize samples, in place.
    void process (float* block)
    {
        std::copy (block, block + b, convproc.inpdata (0));
        convproc.process (true);
        std::copy (convproc.outdata (0), convproc.outdata (0) + b, block);
    }

    bool isRunning() const { return ok; }
    const std::string& details() const { return description; }

private:
    Convproc convproc;
    int b;
    bool ok = false;
    std::string description;
};
