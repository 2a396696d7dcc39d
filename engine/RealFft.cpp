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

void deinterleave (const float* __restrict complexValues, float* __restrict real, float* __restrict imag, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        real[i] = complexValues[2 * i];
        imag[i] = complexValues[2 * i + 1];
    }
}

void interleave (const float* __restrict real, const float* __restrict imag, float* __restrict complexValues, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        complexValues[2 * i] = real[i];
        complexValues[2 * i + 1] = imag[i];
    }
}
} // namespace

RealFft::RealFft (int sizeToUse) : size (sizeToUse)
{
    AlignedFloats time, spectrum;
    time.allocate (static_cast<std::size_t> (size));
    spectrum.allocate (static_cast<std::size_t> (getScratchSize()));
    auto* complexSpectrum = reinterpret_cast<fftwf_complex*> (spectrum.data());

    // FFTW_ESTIMATE: planning takes microseconds, where FFTW_MEASURE would
    // take about a second for the larger sizes on a first load.
    const unsigned flags = FFTW_ESTIMATE;

    const std::lock_guard<std::mutex> guard (plannerLock());
    forwardPlan = fftwf_plan_dft_r2c_1d (size, time.data(), complexSpectrum, flags);
    inversePlan = fftwf_plan_dft_c2r_1d (size, complexSpectrum, time.data(), flags | FFTW_DESTROY_INPUT);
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

void RealFft::forward (const float* input, float* real, float* imag, float* scratch) const noexcept
{
    // FFTW's out-of-place real-to-complex transforms leave their input intact.
    fftwf_execute_dft_r2c (asPlan (forwardPlan), const_cast<float*> (input), reinterpret_cast<fftwf_complex*> (scratch));
    deinterleave (scratch, real, imag, size / 2 + 1);
}

void RealFft::inverse (const float* real, const float* imag, float* output, float* scratch) const noexcept
{
    interleave (real, imag, scratch, size / 2 + 1);
    fftwf_execute_dft_c2r (asPlan (inversePlan), reinterpret_cast<fftwf_complex*> (scratch), output);
}
