#include "engine/RealFft.h"

#include <fftw3.h>

#include <mutex>
#include <new>

#include "engine/AlignedFloats.h"

namespace
{
// FFTW's planner (and plan destruction) keeps global state: one lock for every
// plan this process makes.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

fftwf_plan asPlan (void* plan) noexcept { return static_cast<fftwf_plan> (plan); }
} // namespace

RealFft::RealFft (int sizeToUse) : size (sizeToUse)
{
    AlignedFloats time, real, imag;
    time.allocate (static_cast<std::size_t> (size));
    real.allocate (static_cast<std::size_t> (size / 2 + 1));
    imag.allocate (static_cast<std::size_t> (size / 2 + 1));

    fftwf_iodim dimension { size, 1, 1 };
    // Planning overwrites the arrays (they are scratch here). FFTW_ESTIMATE
    // keeps a reload fast; the sizes used are powers of two, where its guess is
    // close to the measured optimum.
    const unsigned flags = FFTW_ESTIMATE;

    const std::lock_guard<std::mutex> guard (plannerLock());
    forwardPlan = fftwf_plan_guru_split_dft_r2c (1, &dimension, 0, nullptr, time.data(), real.data(), imag.data(), flags);
    inversePlan = fftwf_plan_guru_split_dft_c2r (1, &dimension, 0, nullptr, real.data(), imag.data(), time.data(), flags);
    if (forwardPlan == nullptr || inversePlan == nullptr)
    {
        if (forwardPlan != nullptr)
            fftwf_destroy_plan (asPlan (forwardPlan));
        if (inversePlan != nullptr)
            fftwf_destroy_plan (asPlan (inversePlan));
        throw std::bad_alloc();
    }
}

RealFft::~RealFft()
{
    const std::lock_guard<std::mutex> guard (plannerLock());
    fftwf_destroy_plan (asPlan (forwardPlan));
    fftwf_destroy_plan (asPlan (inversePlan));
}

void RealFft::forward (const float* input, float* real, float* imag) const noexcept
{
    // FFTW's out-of-place real-to-complex transforms leave their input intact.
    fftwf_execute_split_dft_r2c (asPlan (forwardPlan), const_cast<float*> (input), real, imag);
}

void RealFft::inverse (float* real, float* imag, float* output) const noexcept
{
    fftwf_execute_split_dft_c2r (asPlan (inversePlan), real, imag, output);
}
