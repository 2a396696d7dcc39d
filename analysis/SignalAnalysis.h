#pragma once

#include <complex>
#include <cstdint>
#include <limits>
#include <vector>

// Measurements that tell a spring's impulse response from decaying noise.
// Every time is in seconds, every frequency in hertz.
namespace analysis
{
using Signal = std::vector<double>;
using Spectrum = std::vector<std::complex<double>>;

Signal toSignal (const float* samples, int length);

// Spectrum of the signal zero-padded to `size` points (a power of two).
Spectrum spectrumOf (const Signal& signal, size_t size);

// Magnitude of the analytic signal of a band: Gaussian band weight centred on
// `centre` with the given -3 dB width, zero phase.
Signal bandEnvelope (const Signal& signal, double rate, double centre, double width);

// The signal with every frequency above `cutoff` removed (zero phase).
Signal lowPassed (const Signal& signal, double rate, double cutoff);

// Energy of the octave band around `centre` relative to the octave around `reference`, in dB.
double octaveLevel (const Signal& signal, double rate, double centre, double reference);

// Highest frequency at which the spectrum, smoothed over a third of an octave,
// is still within `dropDb` of its maximum.
double upperEdge (const Signal& signal, double rate, double dropDb);

// Time of the first sample at or above `levelDb` relative to the peak.
double onsetTime (const Signal& signal, double rate, double levelDb = -30.0);

// Time of the first arrival of a band (Gaussian weight of the given -3 dB
// width) before `window` s: the crossing of a fifth of the band's highest
// level there, plus the band's own rise time to its peak.
double firstArrival (const Signal& signal, double rate, double centre, double width, double window);

// Highest level of a band's envelope before `time` s, relative to its highest
// level before `window` s, in dB: what arrives ahead of the band's first arrival.
double levelBefore (const Signal& signal, double rate, double centre, double width, double time, double window);

// Spread of the envelope below 1.5 kHz over [from, to) s: the 90th minus the
// 10th percentile of its level in 2 ms steps, in dB, after the straight-line
// decay trend is taken out. Discrete echoes with quiet gaps spread widely; a
// dense wash does not.
double envelopeSpread (const Signal& signal, double rate, double from, double to);

struct Dispersion
{
    std::vector<double> times; // first envelope peak of each band
    int risingSteps = 0;       // steps where the time grows
    double spread = 0.0;       // time at 0.85 fC minus time at 0.3 fC
};

// First envelope peaks of 1/12-octave bands at 0.3, 0.5, 0.7, 0.8, 0.85 and 0.9 fC,
// looked for before `window` s.
Dispersion dispersion (const Signal& signal, double rate, double transition, double window);

struct EchoPeriod
{
    double lag = 0.0;
    double height = 0.0;
};

// Strongest repetition of the envelope below 1.5 kHz for lags in [minLag, maxLag],
// from the normalised autocorrelation of the decay-flattened envelope.
EchoPeriod echoPeriod (const Signal& signal, double rate, double minLag = 0.015, double maxLag = 0.120);

// Crest-factor gain over [0, window) after undoing the dispersion of `sections`
// stretched allpass sections (coefficient a1, transition frequency fC) by
// filtering the time-reversed signal, in the band above fC / 4 that they disperse.
double dechirpGain (const Signal& signal, double rate, double transition, double coefficient, int sections, double window);

// Mean normalised echo density (20 ms windows) for window centres in [from, to).
double echoDensity (const Signal& signal, double rate, double from, double to);

// T60 in the octave band around `centre` from Schroeder's backward integral,
// fitted between -10 and -30 dB over the samples before `end` s.
double decayTime (const Signal& signal, double rate, double centre, double end);

// T60 in the octave band around `centre` of an echo that repeats every `period`
// s: a line through the band's energy in each period from the first repeat on,
// over the periods that end before `end` s and lie within 30 dB of the first.
// The backward integral of discrete repeats is a staircase; where one step
// spans -10 to -30 dB its fit measures the flat between two repeats.
double decayPerRepeat (const Signal& signal, double rate, double centre, double period, double end);

// Share of the energy between two frequencies.
double bandEnergyFraction (const Signal& signal, double rate, double low, double high);

// Power-weighted mean frequency of the samples in [from, to) s.
double spectralCentroid (const Signal& signal, double rate, double from = 0.0, double to = 1.0e9);

// Largest normalised cross-correlation over all lags of the first `span` seconds.
double peakCrossCorrelation (const Signal& a, const Signal& b, double rate, double span);

// Energy above `split` Hz (up to 8 kHz) relative to the octave around 500 Hz
// of the samples in [from, to) s, in dB: how bright one stretch of a response is.
double brightnessBetween (const Signal& signal, double rate, double split, double from, double to);

// The same over several stretches of one length together, each from one of `starts` (s).
double brightnessOver (const Signal& signal, double rate, double split, const std::vector<double>& starts, double length);

// Seeded pink noise of a power-of-two length, one period of a periodic signal:
// equal energy per octave from 20 Hz to 20 kHz (or half the rate), unit RMS.
Signal periodicPinkNoise (size_t length, double rate, std::uint64_t seed);

// Circular convolution of a periodic signal with a response no longer than it:
// the steady state a stream of that signal reaches.
Signal circularConvolution (const Signal& periodic, const Signal& response);

// Linear convolution, as long as both together.
Signal convolution (const Signal& a, const Signal& b);

// A sung phrase: three vowels on a glottal pulse train with vibrato, each
// with its own formants and pitch, peaking at `peak`.
Signal vocalPhrase (double rate, double peak);

double rmsOf (const Signal& signal);
// Sum of squares of the samples in [from, to) (to clipped to the end).
double energyOf (const Signal& signal, size_t from = 0, size_t to = std::numeric_limits<size_t>::max());
double peakOf (const Signal& signal);

// Keeps only the content between low and high (Hz); an ideal FFT brick wall.
Signal bandLimited (const Signal& signal, double rate, double low, double high);

// Energy of the signal's content between low and high (Hz).
double bandEnergy (const Signal& signal, double rate, double low, double high);

struct Alignment
{
    int lag = 0;              // b is a delayed by lag samples
    double correlation = 0.0; // normalised, at that lag
};

// The lag in [0, maxLag] at which b best matches a delayed copy of a.
Alignment bestAlignment (const Signal& a, const Signal& b, int maxLag);

// Level of a sine of the given frequency in the signal (amplitude), by projection.
double sineAmplitude (const Signal& signal, double rate, double frequency, size_t from);

// Seeded white Gaussian noise with an exponential decay of the given T60.
Signal decayingNoise (size_t length, double rate, double t60, std::uint64_t seed);
} // namespace analysis
