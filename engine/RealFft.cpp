#include "engine/RealFft.h"

#include <fftw3.h>

#include <dlfcn.h>

#include <cmath>
#include <mutex>
#include <new>

#include "engine/VectorKernels.h"

namespace emberhollow
{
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

// FFTW's planner keeps tables it made for the process's lifetime, reachable
// only from its own globals. When a host unloads this module and nothing else
// holds FFTW, the library would go with it and those tables would be lost
// (leak checkers report them). Marking it never to be unloaded keeps them with
// the library, which other plug-ins in the host may share anyway; calling
// fftwf_cleanup instead would break the plans of any other FFTW user.
void keepFftwLoaded() noexcept
{
    static const bool kept = []
    {
        Dl_info info {};
        if (dladdr (reinterpret_cast<void*> (&fftwf_execute_dft), &info) == 0 || info.dli_fname == nullptr)
            return false;
        return dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }();
    static_cast<void> (kept);
}
} // namespace

RealFft::RealFft (int sizeToUse) : size (sizeToUse)
{
    const int half = size / 2;
    cosines.allocate (static_cast<std::size_t> (half));
    sines.allocate (static_cast<std::size_t> (half));
    for (int k = 0; k < half; ++k)
    {
        const double angle = 2.0 * 3.14159265358979323846 * k / size;
        cosines.data()[k] = static_cast<float> (std::cos (angle));
        sines.data()[k] = static_cast<float> (std::sin (angle));
    }

    AlignedFloats time, spectrum;
    time.allocate (static_cast<std::size_t> (size));
    spectrum.allocate (static_cast<std::size_t> (getScratchSize()));
    auto* complexTime = reinterpret_cast<fftwf_complex*> (time.data());
    auto* complexSpectrum = reinterpret_cast<fftwf_complex*> (spectrum.data());

    // FFTW_ESTIMATE: planning takes microseconds, where FFTW_MEASURE would
    // take about a second for the larger sizes on a first load.
    const unsigned flags = FFTW_ESTIMATE;

    const std::lock_guard<std::mutex> guard (plannerLock());
    keepFftwLoaded();
    forwardPlan = fftwf_plan_dft_1d (half, complexTime, complexSpectrum, FFTW_FORWARD, flags);
    inversePlan = fftwf_plan_dft_1d (half, complexSpectrum, complexTime, FFTW_BACKWARD, flags | FFTW_DESTROY_INPUT);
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
    // Out-of-place complex transforms leave their input intact.
    fftwf_execute_dft (asPlan (forwardPlan), reinterpret_cast<fftwf_complex*> (const_cast<float*> (input)),
                       reinterpret_cast<fftwf_complex*> (scratch));
    separateHalfSpectra (scratch, cosines.data(), sines.data(), real, imag, size / 2);
}

void RealFft::inverse (const float* real, const float* imag, float* output, float* scratch) const noexcept
{
    joinHalfSpectra (real, imag, cosines.data(), sines.data(), scratch, size / 2);
    fftwf_execute_dft (asPlan (inversePlan), reinterpret_cast<fftwf_complex*> (scratch), reinterpret_cast<fftwf_complex*> (output));
}
} // namespace emberhollow
