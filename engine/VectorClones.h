#pragma once

namespace emberhollow
{
// EMBERHOLLOW_VECTOR_CLONES before a function compiles it three times, for
// x86-64-v4 (AVX-512: 32 vector registers, where the converters' pipelines
// keep their state without spilling), for AVX2 and for the baseline
// instruction set, and the loader picks the one the processor runs (GCC's
// target_clones). The clones may round differently (the x86-64-v4 one may fuse
// a multiply and an add): within float rounding, and on one machine always
// the same.
//
// Clones with GCC on x86-64 only: clang 14 leaves the cloned functions
// without a symbol other files can call, and in GCC's sanitizer builds the
// loader runs the clones' resolver before the sanitizer's runtime is ready
// (the program crashes before main).
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__) && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
#define EMBERHOLLOW_VECTOR_CLONES __attribute__ ((target_clones ("arch=x86-64-v4", "avx2", "default")))
#else
#define EMBERHOLLOW_VECTOR_CLONES
#endif
} // namespace emberhollow
