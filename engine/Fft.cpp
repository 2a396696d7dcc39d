/*
 * Runs the in-place complex transform in two steps: the values are permuted into bit-reversed
 * order, then butterfly stages of growing span combine them, the last stage needing no twiddles.
 * The backward direction reuses the forward butterflies by conjugating the values on the way in,
 * during the permutation, and on the way out, in the last stage. The twiddle table is only read by
 * a transform, but the index table from entry 2 on is rewritten by each permutation, so transforms
 * running at the same time need separate index tables.
 */
#include "engine/Fft.h"

#include <cmath>

namespace
{
struct Complex
{
    float re;
    float im;
};

inline Complex multiply (Complex u, Complex w) noexcept
{
    return { u.re * w.re - u.im * w.im, u.re * w.im + u.im * w.re };
}

inline Complex load (const float* a, int j) noexcept { return { a[j], a[j + 1] }; }

inline void store (float* a, int j, Complex v) noexcept
{
    a[j] = v.re;
    a[j + 1] = v.im;
}

// The sums and differences shared by every radix-4 butterfly on (j, j+l, j+2l, j+3l).
struct Radix4
{
    Complex s0, d0, s1, d1;

    // All four points are copied before a caller stores anything, which is what lets the
    // butterflies write their results over their inputs.
    Radix4 (const float* a, int j, int l) noexcept
    {
        const Complex a0 = load (a, j), a1 = load (a, j + l), a2 = load (a, j + 2 * l), a3 = load (a, j + 3 * l);
        s0 = { a0.re + a1.re, a0.im + a1.im };
        d0 = { a0.re - a1.re, a0.im - a1.im };
        s1 = { a2.re + a3.re, a2.im + a3.im };
        d1 = { a2.re - a3.re, a2.im - a3.im };
    }

    Complex sum() const noexcept { return { s0.re + s1.re, s0.im + s1.im }; }         // s0 + s1
    Complex difference() const noexcept { return { s0.re - s1.re, s0.im - s1.im }; }  // s0 - s1
    Complex plusI() const noexcept { return { d0.re - d1.im, d0.im + d1.re }; }       // d0 + i d1
    Complex minusI() const noexcept { return { d0.re + d1.im, d0.im - d1.re }; }      // d0 - i d1
};

inline Complex conj (Complex v) noexcept { return { v.re, -v.im }; }

// Butterfly without twiddles (block 0 of a stage, and the last radix-4 stage).
inline void butterflyPlain (float* a, int j, int l) noexcept
{
    const Radix4 x (a, j, l);
    store (a, j, x.sum());
    store (a, j + l, x.plusI());
    store (a, j + 2 * l, x.difference());
    store (a, j + 3 * l, x.minusI());
}

// Block 1: W1 = e^{i pi/4}, W2 = i, W3 = e^{i 3pi/4}, all from q = cos(pi/4).
inline void butterflyEighth (float* a, int j, int l, float q) noexcept
{
    const Radix4 x (a, j, l);
    const Complex t = x.difference();
    const Complex v = x.plusI();
    const Complex u = x.minusI();
    store (a, j, x.sum());
    store (a, j + 2 * l, { -t.im, t.re });
    store (a, j + l, { q * (v.re - v.im), q * (v.re + v.im) });
    store (a, j + 3 * l, { q * (-u.re - u.im), q * (u.re - u.im) });
}

// The twiddles multiply the outputs, not the inputs, so the sum at j needs none.
inline void butterflyTwiddled (float* a, int j, int l, Complex w1, Complex w2, Complex w3) noexcept
{
    const Radix4 x (a, j, l);
    store (a, j, x.sum());
    store (a, j + 2 * l, multiply (x.difference(), w2));
    store (a, j + l, multiply (x.plusI(), w1));
    store (a, j + 3 * l, multiply (x.minusI(), w3));
}

// Twiddles of the block pair (2p, 2p+1); W3 comes from W1 and W2 = W1^2.
struct BlockPairTwiddles
{
    Complex w1, w2, w3;     // block 2p
    Complex w1b, w2b, w3b;  // block 2p + 1

    BlockPairTwiddles (const float* w, int p) noexcept
    {
        w2 = load (w, 2 * p);
        w1 = load (w, 4 * p);
        // With W1 = e^{it} and W2 = e^{2it}, this is cos 3t = cos t - 2 sin 2t sin t and sin 3t =
        // 2 sin 2t cos t - sin t.
        w3 = { w1.re - 2 * w2.im * w1.im, 2 * w2.im * w1.re - w1.im };
        // The next entry in bit-reversed order lies pi/4 further round than W1, so its square is i
        // times W2 and w2b needs no load of its own.
        w1b = load (w, 4 * p + 2);
        w2b = { -w2.im, w2.re };
        w3b = { w1b.re - 2 * w2.re * w1b.im, 2 * w2.re * w1b.re - w1b.im };
    }
};

// Makes the bit-reversal offsets s[0 .. m-1] and returns m; l receives the
// length at which the doubling stopped.
inline int makeReversalOffsets (int n, int* s, int& l) noexcept
{
    // Each pass halves l and appends a copy of the list shifted by l. For n = 32 it gives s = {0,
    // 16}, m = 2, l = 16; for n = 64, s = {0, 32, 16, 48}, m = 4, l = 16.
    s[0] = 0;
    l = n;
    int m = 1;
    while ((m << 3) < l)
    {
        l >>= 1;
        for (int j = 0; j < m; ++j)
            s[m + j] = s[j] + l;
        m <<= 1;
    }
    return m;
}

template <bool conjugate>
inline void exchange (float* a, int j1, int k1) noexcept
{
    const float xr = a[j1], xi = a[j1 + 1];
    const float yr = a[k1], yi = a[k1 + 1];
    a[j1] = yr;
    a[j1 + 1] = conjugate ? -yi : yi;
    a[k1] = xr;
    a[k1 + 1] = conjugate ? -xi : xi;
}

inline void negateImaginary (float* a, int j) noexcept { a[j + 1] = -a[j + 1]; }

template <bool conjugate>
void bitReverse (int n, int* s, float* a) noexcept
{
    int l = 0;
    const int m = makeReversalOffsets (n, s, l);
    const int m2 = 2 * m;

    // True when n/2 is a power of four, as for n = 8 or 32. Each pair j < k then stands for four
    // swaps and each k for one more; otherwise a pair stands for two swaps.
    if ((m << 3) == l)
    {
        for (int k = 0; k < m; ++k)
        {
            for (int j = 0; j < k; ++j)
            {
                // For n = 32, k = 1 and j = 0, the four swaps exchange complex values 8 and 1, 10
                // and 5, 12 and 3, 14 and 7.
                int j1 = 2 * j + s[k];
                int k1 = 2 * k + s[j];
                exchange<conjugate> (a, j1, k1);
                j1 += m2;
                k1 += 2 * m2;
                exchange<conjugate> (a, j1, k1);
                j1 += m2;
                k1 -= m2;
                exchange<conjugate> (a, j1, k1);
                j1 += m2;
                k1 += 2 * m2;
                exchange<conjugate> (a, j1, k1);
            }
            const int j1 = 2 * k + m2 + s[k];
            const int k1 = j1 + m2;
            exchange<conjugate> (a, j1, k1);

            if (conjugate)
            {
                // These two values are their own bit reversal, so no exchange reaches them and
                // they must be conjugated here.
                negateImaginary (a, 2 * k + s[k]);
                negateImaginary (a, 2 * k + s[k] + 3 * m2);
            }
        }
    }
    else
    {
        if (conjugate)
        {
            // The fixed points of k = 0, which the loop below skips because it has no j < k to
            // pair with.
            negateImaginary (a, 0);
            negateImaginary (a, m2);
        }

        for (int k = 1; k < m; ++k)
        {
            for (int j = 0; j < k; ++j)
            {
                int j1 = 2 * j + s[k];
                int k1 = 2 * k + s[j];
                exchange<conjugate> (a, j1, k1);
                j1 += m2;
                k1 += m2;
                exchange<conjugate> (a, j1, k1);
            }

            if (conjugate)
            {
                negateImaginary (a, 2 * k + s[k]);
                negateImaginary (a, 2 * k + s[k] + m2);
            }
        }
    }
}

template <bool backward>
void stages (int n, float* a, const float* w) noexcept
{
    int l = 2;
    if (n > 8)
    {
        fftFirstStage (n, a, w);
        l = 8;
        // Spans go 2, 8, 32 and so on. Since n is a power of two, 4l < n means at least 8l <= n,
        // so a middle stage has both of its first two blocks.
        while ((l << 2) < n)
        {
            fftMiddleStage (n, l, a, w);
            l <<= 2;
        }
    }

    // Conjugating while storing saves the backward transform a separate pass over the data.
    const auto put = [a] (int j, Complex v) { store (a, j, backward ? conj (v) : v); };

    // One radix-4 block covers everything that is left, as for n = 32 with l = 8. For n = 16 only
    // a factor of two remains, and the radix-2 branch finishes it.
    if ((l << 2) == n)
    {
        for (int j = 0; j < l; j += 2)
        {
            const Radix4 x (a, j, l);
            put (j, x.sum());
            put (j + l, x.plusI());
            put (j + 2 * l, x.difference());
            put (j + 3 * l, x.minusI());
        }
    }
    else
    {
        for (int j = 0; j < l; j += 2)
        {
            const Complex a0 = load (a, j), a1 = load (a, j + l);
            put (j, { a0.re + a1.re, a0.im + a1.im });
            put (j + l, { a0.re - a1.re, a0.im - a1.im });
        }
    }
}
} // namespace

void fftMakeTables (int nw, int* indexTable, float* twiddleTable)
{
    indexTable[0] = nw;
    indexTable[1] = 1;

    // Transforms of up to 8 floats run only the last stage, which reads no twiddles, so the table
    // stays unwritten.
    if (nw <= 2)
        return;

    const int nwh = nw >> 1;
    const float delta = static_cast<float> (std::atan (1.0)) / static_cast<float> (nwh);
    const auto angle = [delta] (int j) { return static_cast<double> (static_cast<float> (j) * delta); };

    twiddleTable[0] = 1.0f;
    twiddleTable[1] = 0.0f;
    // The middle entry is at pi/4, where cosine and sine are equal; storing one value twice keeps
    // them identical.
    twiddleTable[nwh] = static_cast<float> (std::cos (angle (nwh)));
    twiddleTable[nwh + 1] = twiddleTable[nwh];

    if (nwh > 2)
    {
        for (int j = 2; j < nwh; j += 2)
        {
            const float x = static_cast<float> (std::cos (angle (j)));
            const float y = static_cast<float> (std::sin (angle (j)));
            twiddleTable[j] = x;
            twiddleTable[j + 1] = y;
            // Swapping cosine and sine gives the point at pi/2 minus the angle, so one octant
            // fills the quadrant. For nw = 8, j = 2 gives pi/8 in entries 2 and 3, and 3pi/8 in 6
            // and 7.
            twiddleTable[nw - j] = y;
            twiddleTable[nw - j + 1] = x;
        }
        // The permutation moves cos(pi/4) to entry 2, where the stages read q. With nw = 4 it is
        // already there.
        fftBitReverse (nw, indexTable + 2, twiddleTable);
    }
}

void fftBitReverse (int n, int* scratch, float* data)
{
    bitReverse<false> (n, scratch, data);
}

void fftBitReverseConjugate (int n, int* scratch, float* data)
{
    bitReverse<true> (n, scratch, data);
}

// Needs n of at least 16, because blocks 0 and 1 alone cover 16 floats. The last pair reads the
// twiddle table up to entry n/4 - 1.
void fftFirstStage (int n, float* data, const float* twiddleTable)
{
    butterflyPlain (data, 0, 2);
    butterflyEighth (data, 8, 2, twiddleTable[2]);

    for (int j = 16, p = 1; j < n; j += 16, ++p)
    {
        const BlockPairTwiddles t (twiddleTable, p);
        butterflyTwiddled (data, j, 2, t.w1, t.w2, t.w3);
        butterflyTwiddled (data, j + 8, 2, t.w1b, t.w2b, t.w3b);
    }
}

void fftMiddleStage (int n, int l, float* data, const float* twiddleTable)
{
    const int m = l << 2;

    // A block is m = 4l floats long, and its l/2 butterflies share one set of twiddles.
    for (int j = 0; j < l; j += 2)
        butterflyPlain (data, j, l);

    const float q = twiddleTable[2];
    for (int j = m; j < l + m; j += 2)
        butterflyEighth (data, j, l, q);

    const int m2 = 2 * m;
    for (int k = m2, p = 1; k < n; k += m2, ++p)
    {
        const BlockPairTwiddles t (twiddleTable, p);
        for (int j = k; j < l + k; j += 2)
            butterflyTwiddled (data, j, l, t.w1, t.w2, t.w3);
        for (int j = k + m; j < l + k + m; j += 2)
            butterflyTwiddled (data, j, l, t.w1b, t.w2b, t.w3b);
    }
}

void fftForwardStages (int n, float* data, const float* twiddleTable)
{
    stages<false> (n, data, twiddleTable);
}

void fftBackwardStages (int n, float* data, const float* twiddleTable)
{
    stages<true> (n, data, twiddleTable);
}

void fftForward (int n, float* data, int* indexTable, const float* twiddleTable)
{
    fftBitReverse (n, indexTable + 2, data);
    fftForwardStages (n, data, twiddleTable);
}

void fftBackward (int n, float* data, int* indexTable, const float* twiddleTable)
{
    fftBitReverseConjugate (n, indexTable + 2, data);
    fftBackwardStages (n, data, twiddleTable);
}

void fftForwardWithTables (int n, float* data, int* indexTable, float* twiddleTable)
{
    // A table of nw floats serves n up to 4 nw, so a smaller transform after a larger one rebuilds
    // nothing.
    if (4 * indexTable[0] < n)
        fftMakeTables (n / 4, indexTable, twiddleTable);

    // Two complex values are already in bit-reversed order, so n = 4 skips the permutation. For n
    // = 2 the transform of a single value is that value, and the data stays untouched.
    if (n > 4)
        fftForward (n, data, indexTable, twiddleTable);
    else if (n == 4)
        fftForwardStages (n, data, twiddleTable);
}
