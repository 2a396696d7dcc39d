#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Physical description of the 38 units whose impulse responses the library
// holds: spring tanks and tape echoes. Every quantity is in seconds, hertz or
// decibels, so one design renders alike at any sample rate. The designs are
// drawn from a seeded generator, so they are the same on every run.
namespace irmodel
{
inline constexpr int unitCount = 38;
inline constexpr int rateCount = 2;
inline constexpr int rates[rateCount] = { 44100, 48000 };

// The 64-bit generator the designs, noise and smearing draw from.
class SplitMix64
{
public:
    explicit SplitMix64 (std::uint64_t seed) : state (seed) {}
    std::uint64_t next();
    double uniform();                       // [0, 1)
    double uniform (double low, double high);
    double logUniform (double low, double high);

private:
    std::uint64_t state;
};

std::uint64_t hashName (const std::string& text);

enum class Family
{
    ampTank,
    standaloneTank,
    dubTank,
    tapeWithSpring,
    tapeMachine
};

struct SpringDesign
{
    double roundTrip = 0.05;        // s, drive to pickup and back
    double allpassCoefficient = 0.75;
    int sections = 100;             // dispersion sections, both halves together
    double decayTime = 2.0;         // T60 in the middle of the band (500 Hz to 1 kHz), s
    double bassRatio = 1.5;         // T60 at 125 Hz over decayTime: the bass hangs
    double highRatio = 0.55;        // T60 at 4 kHz over decayTime: the highs die
    double modulationDepth = 0.0002; // s, RMS of the return-delay wobble
    double modulationRate = 6.0;    // Hz, corner of the wobble noise
    int diffusionSections = 4;      // low-frequency allpasses on the way back
    double diffusionCorner = 150.0; // Hz
    // Small reflections along the helix: second-order allpasses on the way back,
    // at seeded frequencies below 1.5 kHz, that blur each round trip a little more.
    int scatterSections = 8;
    double scatterBandwidth = 150.0; // Hz
    double gain = 1.0;
    std::uint64_t noiseSeed = 0;
};

struct TapeDesign
{
    std::vector<double> headDelays;  // s, the selected playback heads
    std::vector<double> headGains;
    double feedbackDelay = 0.0;      // s, the head that feeds the record head
    double intensity = 0.0;          // feedback gain at DC
    double lowPass = 5000.0;         // Hz, gap and thickness losses per pass (second-order)
    double spacingCorner = 7000.0;   // Hz, head-to-tape spacing loss per pass (first-order)
    double highPass = 90.0;          // Hz, per pass
    double wowDepth = 0.0015;        // relative speed deviation
    double wowRate = 0.8;            // Hz
    double flutterDepth = 0.0005;
    double flutterRate = 9.0;
    double wowPhase = 0.0;
    double flutterPhase = 0.0;
    std::uint64_t noiseSeed = 0;
};

struct UnitDesign
{
    int number = 0;                  // 1..38
    std::string name;
    Family family = Family::standaloneTank;
    bool hasSpring = true;
    bool hasTape = false;
    double transition = 4300.0;      // fC, Hz
    double inputHighPass = 60.0;     // Hz
    // The transducers are coils: the drive current, and so the torque on the
    // spring, falls above the drive's corner; the pickup rolls off above its own.
    double driveCorner = 600.0;      // Hz, first-order
    double pickupCorner = 2000.0;    // Hz, first-order
    std::vector<SpringDesign> springs;
    double chirpLevel = -35.0;       // dB, energy of the high chirp branch against the springs
    TapeDesign tape;
    double springShare = 1.0;        // energy fraction of the spring in a tape unit's output
    double shelfGain = 0.0;          // dB, high shelf at shelfFrequency
    double shelfFrequency = 2500.0;
    std::uint64_t smearSeed = 0;
    int lengths[rateCount] = { 0, 0 };

    double shortestRoundTrip() const;
    double designDecayTime() const;  // the tank's T60 in the middle of the band, s
};

UnitDesign designUnit (int number);

// Sample count of a unit at a rate of `rates`.
int storedLength (int number, int rate);

// Stretch of the dispersion sections at a rate.
struct DispersionStretch
{
    int wholeDelay;
    double fractionCoefficient;
    double stretch;
};
DispersionStretch dispersionStretch (double transition, int rate);

// What a spring loses on each round trip: a broadband gain, a first-order low
// shelf that loses less in the bass, and a one-pole low-pass that loses more
// in the highs, solved so that the T60s at 125 Hz, in the middle of the band
// and at 4 kHz are the design's.
struct RoundTripLoss
{
    double gain = 1.0;
    double shelf[3] = { 1.0, 0.0, 0.0 }; // b0, b1, a1 of the low shelf
    double pole = 0.0;                   // of the low-pass (1 - pole) / (1 - pole z^-1)

    double magnitudeAt (double frequency, int rate) const;
};
RoundTripLoss roundTripLoss (const SpringDesign& spring, double transition, int rate);

// Time of one round trip of a spring at a frequency, s: its length and the
// delays of its dispersion, diffusion and scattering there.
double roundTripAt (const SpringDesign& spring, double transition, int rate, double frequency);

// T60 of a spring at a frequency, from its round-trip loss and the time a round trip takes there.
double springDecayTimeAt (const SpringDesign& spring, double transition, int rate, double frequency);

struct RenderedUnit
{
    std::vector<float> samples;
    int smearSections = 0;
};

// The unit's impulse response at a rate, finished: faded, DC-free, unit
// energy, smeared by at least `minimumSmear` allpass sections and by as many
// as its peak needs. Rendering both rates with the larger of their counts
// keeps the two sets alike.
RenderedUnit renderUnit (const UnitDesign& design, int rate, int minimumSmear = 0);
} // namespace irmodel
