#pragma once

// In-place single-precision complex FFT on power-of-two sizes (radix 4, with
// one radix-2 stage for odd powers of two).
//
// Data: n floats = N = n/2 complex values, interleaved (re, im), natural order
// in and out. Neither direction scales its result:
//   forward:  A[k] = sum_j a[j] exp(+2 pi i jk / N)
//   backward: A[k] = sum_j a[j] exp(-2 pi i jk / N)
// so backward (forward (x)) = N x.
//
// Tables are owned by the caller:
//   indexTable[0]   floats nw of the twiddle table currently built (0 = none)
//   indexTable[1]   1 once a table is built
//   indexTable[2..] scratch for the bit-reversal permutation: a power of two
//                   near sqrt(n / 8) entries (256 for n = 262,144)
//   twiddleTable    nw = N/2 floats: the first quadrant of the unit circle,
//                   (cos t, sin t) with t = 2 pi rev(p) / N, in bit-reversed
//                   order. The table for N begins with the table for N/2, so a
//                   table built for the largest size serves every smaller one.

// Builds the tables for a transform of nw * 2 complex points.
void fftMakeTables (int nw, int* indexTable, float* twiddleTable);

// Permutes the n/2 complex values into bit-reversed order; scratch is the index
// table from its entry 2 on.
void fftBitReverse (int n, int* scratch, float* data);

// The same permutation, also conjugating every value.
void fftBitReverseConjugate (int n, int* scratch, float* data);

// The radix-4 stage of span 2 floats.
void fftFirstStage (int n, float* data, const float* twiddleTable);

// One radix-4 stage of span l floats.
void fftMiddleStage (int n, int l, float* data, const float* twiddleTable);

// All butterfly stages of a transform whose input is already bit-reversed.
void fftForwardStages (int n, float* data, const float* twiddleTable);

// The same, with the last stage writing conjugated outputs.
void fftBackwardStages (int n, float* data, const float* twiddleTable);

// Full transforms for n > 4 (n = 4 needs the stages alone). The tables must
// already hold a twiddle table for at least n/2 complex points.
void fftForward (int n, float* data, int* indexTable, const float* twiddleTable);
void fftBackward (int n, float* data, int* indexTable, const float* twiddleTable);

// Forward transform of any size n >= 2 (floats), first building the tables when
// the ones present are too small for it.
void fftForwardWithTables (int n, float* data, int* indexTable, float* twiddleTable);
