/*
 * Runs a linear filter with two state values over blocks of samples, four at a time, by
 * multiplying out its one-sample step in advance. prepareFourSteps() turns the one-step
 * coefficients into tables that give four outputs, and the state after them, straight from the
 * current state and four inputs. filter() and filterPair() fetch the tables, run whole groups of
 * four on local copies of the state, store it back and leave up to three last samples to
 * filterOneByOne().
 */
#include "engine/StateVariableFilter.h"

#include "engine/VectorClones.h"

namespace emberhollow
{
namespace
{
using Vector = std::array<double, 2>;
using Matrix = std::array<Vector, 2>;

Vector times (const Matrix& a, const Vector& v) noexcept
{
    return { a[0][0] * v[0] + a[0][1] * v[1], a[1][0] * v[0] + a[1][1] * v[1] };
}

// The row vector v times a.
Vector timesOnLeft (const Vector& v, const Matrix& a) noexcept
{
    return { v[0] * a[0][0] + v[1] * a[1][0], v[0] * a[0][1] + v[1] * a[1][1] };
}

Matrix times (const Matrix& a, const Matrix& b) noexcept
{
    // Row r of the product is row r of a times b.
    return { timesOnLeft (a[0], b), timesOnLeft (a[1], b) };
}

double dot (const Vector& a, const Vector& b) noexcept { return a[0] * b[0] + a[1] * b[1]; }
} // namespace

// With s' = A s + B x and y = C s + D x: y[j] = C A^j s + D x[j] + sum over
// m < j of C A^(j-1-m) B x[m], and s four on = A^4 s + sum over m of
// A^(3-m) B x[m].
void StateVariableFilter::prepareFourSteps() noexcept
{
    const Matrix a { Vector { next1.s1, next1.s2 }, Vector { next2.s1, next2.s2 } };
    const Vector b { next1.x, next2.x };

    Vector powerB[4]; // A^j B
    powerB[0] = b;
    for (int j = 1; j < 4; ++j)
        powerB[j] = times (a, powerB[j - 1]);

    const auto fill = [&] (const Row& c, FourOutputs& out)
    {
        const Vector row { c.s1, c.s2 };
        Vector rowPower = row; // C A^j
        for (int j = 0; j < 4; ++j)
        {
            out.start1[j] = rowPower[0];
            out.start2[j] = rowPower[1];
            rowPower = timesOnLeft (rowPower, a);
            // input[m][j] is the weight of x[m] in y[j]. For j = 2, x[2] enters through c.x, x[1]
            // through C B, x[0] through C A B, and x[3] gets 0 because it comes later.
            for (int m = 0; m < 4; ++m)
                out.input[m][j] = m == j ? c.x : (m < j ? dot (row, powerB[j - 1 - m]) : 0.0);
        }
    };
    fill (low, four.low);
    fill (high, four.high);

    Matrix power { Vector { 1.0, 0.0 }, Vector { 0.0, 1.0 } };
    for (int j = 0; j < 4; ++j)
        power = times (power, a);
    for (int r = 0; r < 2; ++r)
    {
        four.states.start1[r] = power[r][0];
        four.states.start2[r] = power[r][1];
        // The oldest sample has passed through the most steps: x[0] is weighted by A^3 B and x[3]
        // by B alone.
        for (int m = 0; m < 4; ++m)
            four.states.input[m][r] = powerB[3 - m][r];
    }

    fourStepsReady = true;
}

// Four samples from in to out, from the state (s1, s2), which moves on.
inline void StateVariableFilter::fourSamples (const float* in, float* out, double& s1, double& s2, const FourOutputs& o) const noexcept
{
    // Read without a check of fourStepsReady, so fourOutputsFor() must have run on this filter
    // first.
    const FourStates& f = four.states;
    double x[4], y[4], driven[2];
    for (int m = 0; m < 4; ++m)
        x[m] = in[m];

    for (int j = 0; j < 4; ++j)
        y[j] = o.start1[j] * s1 + o.start2[j] * s2 + (o.input[0][j] * x[0] + o.input[1][j] * x[1] + o.input[2][j] * x[2] + o.input[3][j] * x[3]);
    for (int r = 0; r < 2; ++r)
        driven[r] = f.input[0][r] * x[0] + f.input[1][r] * x[1] + f.input[2][r] * x[2] + f.input[3][r] * x[3];

    // Held back until s2 is computed, since both new states need the old s1.
    const double ahead1 = driven[0] + f.start1[0] * s1 + f.start2[0] * s2;
    s2 = driven[1] + f.start1[1] * s1 + f.start2[1] * s2;
    s1 = ahead1;

    for (int j = 0; j < 4; ++j)
        out[j] = static_cast<float> (y[j]);
}

const StateVariableFilter::FourOutputs& StateVariableFilter::fourOutputsFor (Output which) noexcept
{
    // The tables are kept while the flag is set, so a change to next1, next2, low or high must
    // clear it to take effect.
    if (! fourStepsReady)
        prepareFourSteps();

    return which == Output::low ? four.low : four.high;
}

void StateVariableFilter::filterOneByOne (const float* in, float* out, int count, Output which) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const auto y = process (in[i]);
        out[i] = static_cast<float> (which == Output::low ? y.low : y.high);
    }
}

EMBERHOLLOW_VECTOR_CLONES
void StateVariableFilter::filter (const float* in, float* out, int count, Output which) noexcept
{
    const FourOutputs& o = fourOutputsFor (which);
    double s1 = state1, s2 = state2;
    int i = 0;
    for (; i + 4 <= count; i += 4)
        fourSamples (in + i, out + i, s1, s2, o);

    // The state has to be back in the members before the tail runs, as process() carries on from
    // there. With count 10, two groups of four leave i at 8 and two samples for filterOneByOne().
    state1 = s1;
    state2 = s2;
    filterOneByOne (in + i, out + i, count - i, which);
}

EMBERHOLLOW_VECTOR_CLONES
void StateVariableFilter::filterPair (StateVariableFilter& first, const float* firstIn, float* firstOut,
                                      StateVariableFilter& second, const float* secondIn, float* secondOut, int count, Output which) noexcept
{
    const FourOutputs& firstOutputs = first.fourOutputsFor (which);
    const FourOutputs& secondOutputs = second.fourOutputsFor (which);
    double a1 = first.state1, a2 = first.state2, b1 = second.state1, b2 = second.state2;
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        // The two filters take turns group by group, each with its own tables and state. They must
        // be different objects, or the second state stored below would overwrite the first.
        first.fourSamples (firstIn + i, firstOut + i, a1, a2, firstOutputs);
        second.fourSamples (secondIn + i, secondOut + i, b1, b2, secondOutputs);
    }

    first.state1 = a1;
    first.state2 = a2;
    second.state1 = b1;
    second.state2 = b2;
    first.filterOneByOne (firstIn + i, firstOut + i, count - i, which);
    second.filterOneByOne (secondIn + i, secondOut + i, count - i, which);
}
} // namespace emberhollow
